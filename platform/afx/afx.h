// SPDX-License-Identifier: GPL-3.0-or-later
// The class library: what a program of this platform includes.
#pragma once

#include "platform/afx/afx_core.h"
#include "platform/afx/afx_ctrl.h"
#include "platform/afx/afx_gdi.h"
#include "platform/afx/afx_wnd.h"
