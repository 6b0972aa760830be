// SPDX-License-Identifier: GPL-3.0-or-later
// A static text made into a hyperlink: link colours, underline, a hand
// cursor and a tooltip with its target, fitting itself to its text, and
// opening its target on a click or the space bar.
#pragma once

#include "platform/advapi/registry.h"
#include "platform/afx/afx.h"
#include "platform/shell/shell.h"

class CHyperLink : public CStatic {
  DECLARE_DYNAMIC(CHyperLink)

 public:
  // Link style bits.
  static constexpr DWORD linkUnderline = 0x01;
  static constexpr DWORD linkHoverColor = 0x02;
  static constexpr DWORD linkAutoSize = 0x04;
  static constexpr DWORD linkOpenOnPress = 0x08;
  static constexpr DWORD linkFocusOnClick = 0x10;
  static constexpr DWORD linkNoHandCursor = 0x20;
  static constexpr DWORD linkNoActiveColor = 0x40;

  CHyperLink();
  ~CHyperLink() override;

  // Stores the target. The tooltip takes it when the link is attached, so
  // set it before that.
  void SetTarget(LPCTSTR target);

  // The colours of every link of the process. A hover colour of 0xFFFFFFFF
  // stands for the system's highlight colour at the time of the call.
  static void SetLinkColors(COLORREF link, COLORREF active, COLORREF visited, COLORREF hover);

  // Removes and adds style bits; FALSE, changing nothing, when the two masks
  // share a bit. With apply set on an attached link the control follows.
  BOOL ChangeLinkStyle(DWORD remove, DWORD add, BOOL apply = TRUE);
  void SetLinkFont(CFont* font);
  void FitToText();
  static void LoadHandCursor();

  BOOL PreTranslateMessage(MSG* msg) override;

  // Opens the target; on success the link is visited, on failure the user
  // hears the warning and reads why.
  void ActivateLink();

  // Opening a target: the shell first, then the program registered for HTML
  // documents. Greater than 32 on success, otherwise the shell's error code.
  static int ShellOpen(LPCTSTR target, int showCommand);
  // The default value of a key into output (room for 260 bytes; it may be
  // the same buffer as subKey). ERROR_SUCCESS, or the error of opening or
  // reading the key with output untouched; a key whose default value is
  // missing or empty gives ERROR_FILE_NOT_FOUND.
  static LONG ReadRegDefault(HKEY root, LPCTSTR subKey, LPTSTR output);
  // Tells the user why a target could not be opened.
  static void ShowOpenError(int code);
  // The reason shown for a code.
  static CString OpenErrorReason(int code);

 protected:
  void PreSubclassWindow() override;

  HBRUSH CtlColor(CDC* dc, UINT ctlColor);
  LRESULT OnNcHitTest(CPoint point);
  void OnMouseMove(UINT flags, CPoint point);
  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  BOOL OnSetCursor(CWnd* window, UINT hitTest, UINT message);
  void OnSetFocus(CWnd* oldWindow);
  void OnKillFocus(CWnd* newWindow);
  void OnKeyDown(UINT ch, UINT repeat, UINT flags);

  BOOL m_bActive;
  BOOL m_bHover;
  BOOL m_bVisited;
  DWORD m_dwLinkStyle;
  CString m_strTarget;
  CFont m_fontLink;
  CToolTipCtrl m_wndTip;

  static COLORREF s_crLink;
  static COLORREF s_crActive;
  static COLORREF s_crVisited;
  static COLORREF s_crHover;
  static HCURSOR s_hHandCursor;

  DECLARE_MESSAGE_MAP()
};
