// CEdit: a field of text.

#include "platform/afx/afx.h"

IMPLEMENT_DYNAMIC(CEdit, CWnd)
