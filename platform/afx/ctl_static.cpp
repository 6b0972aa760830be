// CStatic: a label, a picture or a frame of a dialog.

#include "platform/afx/afx.h"

IMPLEMENT_DYNAMIC(CStatic, CWnd)
