// SPDX-License-Identifier: GPL-3.0-or-later
// CEdit: a field of text.

#include "platform/afx/afx.h"

IMPLEMENT_DYNAMIC(CEdit, CWnd)
