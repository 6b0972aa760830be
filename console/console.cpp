// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/console.h"

#include <cstring>

#include "console/link_targets.h"

// Routes the dialog's messages and button clicks to its handlers, and builds and tears down the
// window they work on. The constructor sets the type and state filters, and OnInitDialog then
// prepares links, columns, background and images before it fills the computer tree. From there a
// change of selection in the tree drives the service list, through OnSelchangedComputerTree.
// OnDestroy empties that list before the base class handles the message.
BEGIN_MESSAGE_MAP(CServiceConsoleDlg, CDialog)
ON_WM_PAINT()
ON_WM_QUERYDRAGICON()
ON_BN_CLICKED(IDC_START, OnStart)
ON_BN_CLICKED(IDC_STOP, OnStop)
ON_WM_DESTROY()
ON_NOTIFY(TVN_SELCHANGED, IDC_COMPUTER_TREE, OnSelchangedComputerTree)
ON_BN_CLICKED(IDC_RADIO_DRIVERS, OnRadioDrivers)
ON_BN_CLICKED(IDC_RADIO_SERVICES, OnRadioServices)
ON_BN_CLICKED(IDC_RADIO_ALL, OnRadioAll)
ON_BN_CLICKED(IDC_RADIO_ACTIVE, OnRadioActive)
ON_BN_CLICKED(IDC_RADIO_INACTIVE, OnRadioInactive)
ON_BN_CLICKED(IDC_PAUSE, OnPause)
ON_BN_CLICKED(IDC_INFO, OnInfo)
END_MESSAGE_MAP()

namespace {

// The service list's columns.
struct ColumnSpec {
  const char* heading;
  int width;
};
// A column's position here becomes its index in the list control, so reordering the entries moves
// the columns.
constexpr ColumnSpec kColumns[] = {
    {"Service Name", 110},
    {"Service Display Name", 243},
    {"Status", 100},
    {"Strartup", 100},
};

constexpr DWORD kListExtendedStyle =
    LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES | LVS_EX_FULLROWSELECT | LVS_EX_FLATSB;

constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kYellow = RGB(255, 255, 0);
constexpr COLORREF kTransparentWhite = RGB(255, 255, 255);

}  // namespace

CServiceConsoleDlg::CServiceConsoleDlg(CWnd* parent) : CDialog(IDD_CONSOLE, parent) {
  m_hIcon = ::LoadIcon(AfxGetInstanceHandle(), MAKEINTRESOURCE(IDI_APP));
  // These two starting values must agree with the radio buttons that OnInitDialog checks.
  m_dwServiceType = SERVICE_WIN32;
  m_nStateFilter = 0;
}

void CServiceConsoleDlg::DoDataExchange(CDataExchange* dx) {
  DDX_Control(dx, IDC_COMPUTER_TREE, m_treeComputers);
  DDX_Control(dx, IDC_SERVICE_LIST, m_listServices);
}

BOOL CServiceConsoleDlg::OnInitDialog() {
  // The base call runs DoDataExchange, which attaches the tree and the list; nothing may use
  // either control before it.
  CDialog::OnInitDialog();

  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);

  // Each target is stored before its static is attached: the link takes its
  // tooltip from it then. The colours are class-wide, so the last call wins.
  m_linkMail.SetTarget(tolvane::links::kMailTarget);
  m_linkMail.SubclassDlgItem(IDC_MAIL_LINK, this);
  CHyperLink::SetLinkColors(kBlue, kRed, kBlue, kGreen);
  m_linkMail.ChangeLinkStyle(0, CHyperLink::linkHoverColor, TRUE);

  m_linkHelp.SetTarget(tolvane::links::kHelpTarget);
  m_linkHelp.SubclassDlgItem(IDC_HELP_LINK, this);
  CHyperLink::SetLinkColors(kBlue, kRed, kBlue, kGreen);
  m_linkHelp.ChangeLinkStyle(0, CHyperLink::linkHoverColor, TRUE);

  m_linkSite.SetTarget(tolvane::links::kSiteTarget);
  m_linkSite.SubclassDlgItem(IDC_SITE_LINK, this);
  CHyperLink::SetLinkColors(kBlue, kRed, kBlue, kYellow);
  m_linkSite.ChangeLinkStyle(0, CHyperLink::linkHoverColor, TRUE);

  for (int i = 0; i < static_cast<int>(std::size(kColumns)); ++i) {
    m_listServices.InsertColumn(i, kColumns[i].heading, LVCFMT_LEFT, kColumns[i].width);
  }
  // A zero mask applies the whole style word, so extended styles missing from kListExtendedStyle
  // are switched off.
  m_listServices.SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, kListExtendedStyle);

  // The picture beside the executable, tiled behind the rows.
  char path[MAX_PATH] = {0};
  // A path that fills the buffer was cut; its folder is not the executable's.
  DWORD fullLength = GetModuleFileName(nullptr, path, MAX_PATH);
  if (fullLength == 0 || fullLength >= MAX_PATH) path[0] = '\0';
  int length = static_cast<int>(std::strlen(path));
  if (length > 0 && path[length - 1] != kPathSeparator) {
    // Cuts the file name but keeps the separator: with a backslash, "C:\App\x.exe" is erased from
    // its end back to index 7, leaving "C:\App\".
    for (int i = length - 1; i >= 0; --i) {
      path[i] = '\0';
      if (i == 0 || path[i - 1] == kPathSeparator) break;
    }
  }
  const char kPicture[] = "Back.bmp";
  // length still counts the untrimmed path, so here it only tells whether a path was found. The
  // strict comparison keeps a byte for the terminator: with MAX_PATH at 260, a folder of 251
  // characters plus the 8 of the name fits, and one of 252 does not.
  if (length > 0 && std::strlen(path) + std::strlen(kPicture) < MAX_PATH) {
    std::strcat(path, kPicture);
    LVBKIMAGE image{};
    image.ulFlags = LVBKIF_SOURCE_URL | LVBKIF_STYLE_TILE;
    image.hbm = nullptr;
    image.pszImage = path;
    image.cchImageMax = static_cast<UINT>(std::strlen(path));
    image.xOffsetPercent = 0;
    image.yOffsetPercent = 0;
    m_listServices.SendMessage(LVM_SETBKIMAGEA, 0, reinterpret_cast<LPARAM>(&image));
  }

  m_imlTree.Create(IDB_TREE_IMAGES, 16, 1, kTransparentWhite);
  m_imlList.Create(IDB_LIST_IMAGES, 16, 1, kTransparentWhite);
  m_treeComputers.SetImageList(&m_imlTree, TVSIL_NORMAL);
  m_listServices.SetImageList(&m_imlList, LVSIL_SMALL);

  // The result is ignored on purpose of nothing else depending on it: when the enumeration fails
  // the tree stays empty and the dialog still opens.
  FillComputerTree();

  // BM_SETCHECK sends no click notification, so the radio handlers don't run and the filters keep
  // the constructor's values.
  GetDlgItem(IDC_RADIO_SERVICES)->SendMessage(BM_SETCHECK, BST_CHECKED, 0);
  GetDlgItem(IDC_RADIO_ALL)->SendMessage(BM_SETCHECK, BST_CHECKED, 0);

  m_btnStart.AutoLoad(IDC_START, this);
  m_btnStop.AutoLoad(IDC_STOP, this);
  m_btnPause.AutoLoad(IDC_PAUSE, this);
  m_btnInfo.AutoLoad(IDC_INFO, this);

  return TRUE;
}

void CServiceConsoleDlg::OnPaint() {
  if (!IsIconic()) {
    CDialog::OnPaint();
    return;
  }
  // Constructed only when minimized, because CPaintDC validates the update region and the base
  // class needs it intact otherwise.
  CPaintDC dc(this);
  SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
  int iconWidth = GetSystemMetrics(SM_CXICON);
  int iconHeight = GetSystemMetrics(SM_CYICON);
  CRect rect;
  GetClientRect(&rect);
  // Adding 1 rounds an odd gap up: a width of 37 with a 32-pixel icon gives x = 3.
  int x = (rect.Width() - iconWidth + 1) / 2;
  int y = (rect.Height() - iconHeight + 1) / 2;
  dc.DrawIcon(x, y, m_hIcon);
}

HCURSOR CServiceConsoleDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }

void CServiceConsoleDlg::OnDestroy() {
  ClearServiceList();
  CDialog::OnDestroy();
}

void CServiceConsoleDlg::OnOK() { CDialog::OnOK(); }

void CServiceConsoleDlg::OnCancel() { CDialog::OnCancel(); }
