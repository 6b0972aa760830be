// SPDX-License-Identifier: GPL-3.0-or-later
// Samba's public client headers, in the one order they compile in as C++.
// Only the files of this folder include it.
#pragma once

// The platform's names first: Samba defines a few of the same error names as
// macros of its own, which are taken back below.
#include "platform/base/win32types.h"

// credentials.h names these two enumerations without defining them, which
// C++ allows only with an underlying type.
enum smb_signing_setting : int;
enum smb_encryption_setting : int;

// clang-format off
extern "C" {
#include <talloc.h>
#include <tevent.h>
#include <util/time.h>
#include <core/ntstatus.h>
#include <core/werror.h>
#include <core/error.h>
#include <credentials.h>
#include <param.h>
#include <dcerpc.h>
#include <rpc_common.h>
#include <ndr.h>
#include <gen_ndr/svcctl.h>
#include <gen_ndr/ndr_svcctl.h>
}
// clang-format on

#undef ERROR_INSUFFICIENT_BUFFER
#undef ERROR_INVALID_PARAMETER
#undef ERROR_MORE_DATA
