// SPDX-License-Identifier: GPL-3.0-or-later
// CStatic: a label, a picture or a frame of a dialog.

#include "platform/afx/afx.h"

IMPLEMENT_DYNAMIC(CStatic, CWnd)
