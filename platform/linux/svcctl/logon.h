// SPDX-License-Identifier: GPL-3.0-or-later
// A login as Samba's client libraries take it, and the client configuration
// they read it with. Only the files of this folder include it.
#pragma once

#include <string>

#include "platform/linux/svcctl/samba.h"
#include "platform/linux/svcctl/svcctl_services.h"

namespace tolvane::linux_be::svcctl {

// Samba's client configuration, read once per process: file, or the
// system's smb.conf when it is empty. Null when it cannot be had.
loadparm_context* ClientConfiguration(const std::string& file);

// The credentials of one attempt, made in mem: the user's Kerberos ticket
// (login null; nullptr when there is no ticket), or login itself, with
// Kerberos off for a password or no login at all.
cli_credentials* CredentialsOf(TALLOC_CTX* mem, loadparm_context* lp, const Login* login);

// Whether a computer is named by its IPv4 address; a ticket names it by its
// host name.
bool IsAddress(const std::string& host);

// What the trace says of a login: its kind and user, never its secret.
std::string DescriptionOf(const Login* login);

}  // namespace tolvane::linux_be::svcctl
