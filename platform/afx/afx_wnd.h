// SPDX-License-Identifier: GPL-3.0-or-later
// Window objects, dialogs, data exchange and the application object.
#pragma once

#include "platform/afx/afx_gdi.h"

class CWnd;
class CDialog;
class CWinApp;

// ------------------------------------------------------------------ CWnd

// The window procedure of every window the library has subclassed.
LRESULT AfxWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

class CWnd : public CCmdTarget {
  DECLARE_DYNAMIC(CWnd)

 public:
  CWnd();
  ~CWnd() override;

  HWND m_hWnd = nullptr;
  HWND GetSafeHwnd() const { return m_hWnd; }
  operator HWND() const { return m_hWnd; }  // NOLINT

  // The object attached to a window: the permanent one, or a temporary one
  // that the library owns until the window goes.
  static CWnd* FromHandle(HWND window);
  static CWnd* FromHandlePermanent(HWND window);
  BOOL Attach(HWND window);
  HWND Detach();
  BOOL SubclassWindow(HWND window);
  BOOL SubclassDlgItem(UINT id, CWnd* parent);
  HWND UnsubclassWindow();

  // Messages.
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // The default handling of the message being handled now.
  LRESULT Default();
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
  // A parent hands a control's notification to the control first.
  virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  BOOL ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  virtual BOOL PreTranslateMessage(MSG* msg);
  static BOOL WalkPreTranslateTree(HWND stop, MSG* msg);

  // Window state.
  CWnd* GetParent() const;
  CWnd* GetDlgItem(int id) const;
  int GetDlgCtrlID() const;
  DWORD GetStyle() const;
  DWORD GetExStyle() const;
  BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
  void GetWindowText(CString& text) const;
  int GetWindowText(LPSTR buffer, int size) const;
  int GetWindowTextLength() const;
  void SetWindowText(LPCSTR text);
  CFont* GetFont() const;
  void SetFont(CFont* font, BOOL redraw = TRUE);
  HICON SetIcon(HICON icon, BOOL big);
  BOOL ShowWindow(int command);
  BOOL IsWindowVisible() const;
  BOOL IsWindowEnabled() const;
  BOOL EnableWindow(BOOL enable = TRUE);
  BOOL IsIconic() const;
  BOOL DestroyWindow();

  // Geometry and painting.
  void GetClientRect(LPRECT rect) const;
  void GetWindowRect(LPRECT rect) const;
  void ScreenToClient(LPPOINT point) const;
  void ScreenToClient(LPRECT rect) const;
  void ClientToScreen(LPPOINT point) const;
  void ClientToScreen(LPRECT rect) const;
  void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
  void MoveWindow(LPCRECT rect, BOOL repaint = TRUE);
  void Invalidate(BOOL erase = TRUE);
  void InvalidateRect(LPCRECT rect, BOOL erase = TRUE);
  void UpdateWindow();
  void CenterWindow(CWnd* alternateOwner = nullptr);
  CDC* GetDC();
  int ReleaseDC(CDC* dc);

  // Input.
  CWnd* SetFocus();
  static CWnd* GetFocus();
  CWnd* SetCapture();
  static CWnd* GetCapture();

  // Dialog helpers.
  void CheckRadioButton(int first, int last, int check);
  UINT IsDlgButtonChecked(int id) const;
  BOOL UpdateData(BOOL saveAndValidate = TRUE);
  virtual void DoDataExchange(class CDataExchange* dx);

  // Handlers whose default is the window's default handling.
  void OnPaint();
  void OnDestroy();
  void OnNcDestroy();
  void OnMouseMove(UINT flags, CPoint point);
  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  BOOL OnSetCursor(CWnd* window, UINT hitTest, UINT message);
  void OnSetFocus(CWnd* oldWindow);
  void OnKillFocus(CWnd* newWindow);
  void OnKeyDown(UINT ch, UINT repeat, UINT flags);
  LRESULT OnNcHitTest(CPoint point);
  HCURSOR OnQueryDragIcon();
  HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT ctlColor);

 protected:
  // Called when the object is attached to an existing window by subclassing,
  // before it receives the window's messages.
  virtual void PreSubclassWindow();
  // Called after the window's last message; the object may delete itself.
  virtual void PostNcDestroy();

  WNDPROC m_pfnSuper = nullptr;
  friend LRESULT AfxWndProc(HWND, UINT, WPARAM, LPARAM);
  friend class CDialog;
};

// ------------------------------------------------------------------ data exchange

class CDataExchange {
 public:
  CDataExchange(CWnd* dialog, BOOL saveAndValidate)
      : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}
  BOOL m_bSaveAndValidate;
  CWnd* m_pDlgWnd;
  HWND PrepareCtrl(int id);
};

// Binds a member control object to the dialog's control (subclassing it once).
void DDX_Control(CDataExchange* dx, int id, CWnd& control);
// Moves a text between a control and a string member.
void DDX_Text(CDataExchange* dx, int id, CString& value);

// ------------------------------------------------------------------ CDialog

class CDialog : public CWnd {
  DECLARE_DYNAMIC(CDialog)

 public:
  explicit CDialog(UINT templateId, CWnd* parent = nullptr);
  CDialog(LPCSTR templateName, CWnd* parent);
  ~CDialog() override;

  // Creates the dialog from its template and runs it until it ends. -1 when
  // the dialog cannot be created.
  virtual INT_PTR DoModal();
  // Creates the dialog without a modal loop (it ends with DestroyWindow).
  BOOL Create(UINT templateId, CWnd* parent = nullptr);
  void EndDialog(int result);
  virtual BOOL OnInitDialog();
  BOOL PreTranslateMessage(MSG* msg) override;
  BOOL OnCmdMsg(UINT id, int code) override;
  BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  UINT m_nIDHelp = 0;

 protected:
  virtual void OnOK();
  virtual void OnCancel();

  LPCSTR m_lpszTemplateName = nullptr;
  CWnd* m_pParentWnd = nullptr;
  int m_nModalResult = -1;

  DECLARE_MESSAGE_MAP()

 private:
  static void AttachCreated(HWND window, void* context);
  BOOL CreateFromTemplate(HWND owner);
};

// ------------------------------------------------------------------ CWinApp

class CWinApp : public CCmdTarget {
  DECLARE_DYNAMIC(CWinApp)

 public:
  explicit CWinApp(LPCSTR appName = nullptr);
  ~CWinApp() override;

  virtual BOOL InitApplication();
  virtual BOOL InitInstance();
  virtual int Run();
  virtual int ExitInstance();
  virtual void DoWaitCursor(int code);

  HICON LoadIcon(UINT id) const;
  HICON LoadIcon(LPCSTR name) const;
  HCURSOR LoadStandardCursor(LPCSTR name) const;

  // Every dialog of the application paints its face, and the labels, group
  // boxes and read-only fields on it, in these colours.
  void SetDialogBkColor(COLORREF background = RGB(192, 192, 192), COLORREF text = RGB(0, 0, 0));
  BOOL Enable3dControlsStatic();

  // The Help command: the topic of the active dialog in the help file.
  void OnHelp();

  LPCSTR m_pszAppName = nullptr;
  LPCSTR m_pszExeName = nullptr;
  LPCSTR m_pszHelpFilePath = nullptr;
  LPCSTR m_pszRegistryKey = nullptr;
  LPCSTR m_pszProfileName = nullptr;
  HINSTANCE m_hInstance = nullptr;
  LPSTR m_lpCmdLine = nullptr;
  int m_nCmdShow = SW_SHOWNORMAL;
  CWnd* m_pMainWnd = nullptr;

  HBRUSH m_hDlgBkBrush = nullptr;
  COLORREF m_crDlgTextClr = RGB(0, 0, 0);
  COLORREF m_crDlgBkClr = RGB(192, 192, 192);

  // Sets the names from the executable's path (file name without extension,
  // and the help file beside it); the framework does this before
  // InitInstance.
  void SetNamesFromExecutable();

 private:
  CString m_appName;
  CString m_exeName;
  CString m_helpPath;
  bool m_appNameGiven = false;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
LPCSTR AfxGetAppName();
void AfxEnableControlContainer(void* occManager = nullptr);
// A message box titled with the application's name; the exclamation icon when
// the type names none.
int AfxMessageBox(LPCSTR text, UINT type = MB_OK, UINT helpId = 0);
// The framework's entry point: runs the application object.
int AfxWinMain(int argc, char** argv);

// Sets up what the framework needs of the window system (the message filter
// of the library); AfxWinMain does it, tests call it after starting the
// window system.
void AfxInitializeFramework();
