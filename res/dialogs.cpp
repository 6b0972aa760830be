// SPDX-License-Identifier: GPL-3.0-or-later
// The dialog templates of the console and of the Service Info box.

#include "platform/win32/resources.h"
#include "res/resource.h"

namespace {

using tolvane::res::DialogItem;
using tolvane::res::DialogTemplate;

// Lays out the program's two dialogs as constant tables and registers them under their resource
// ids while static objects are set up. Each item gives a control's id, window class, text,
// position, size and styles. The class names must match registered window classes, though letter
// case does not matter to the look-up.
constexpr const char* kTree = "SysTreeView32";
constexpr const char* kList = "SysListView32";

// Order matters: CreateWindowEx puts each later sibling beneath the earlier ones. The tree spans 8
// to 115 across and 13 to 206 down, inside the NT Computers frame of 4 to 120 and 3 to 212, so the
// frame is listed after it.
const DialogTemplate kConsole = {
    true,
    0x0409,
    0x90CA00C4,
    WS_EX_APPWINDOW,
    0,
    0,
    0,
    523,
    231,
    nullptr,
    nullptr,
    "Tolvane",
    8,
    0,
    0,
    DEFAULT_CHARSET,
    "MS Sans Serif",
    {
        {IDC_COMPUTER_TREE, kTree, "Tree1", 8, 13, 107, 193, 0x50810027, WS_EX_CLIENTEDGE, 0},
        {IDC_RADIO_SERVICES, "Button", "Services", 130, 14, 53, 18, 0x50021009, WS_EX_CLIENTEDGE,
         0},
        {IDC_RADIO_DRIVERS, "Button", "Drivers", 185, 14, 53, 18, 0x50001009, WS_EX_CLIENTEDGE, 0},
        {IDC_RADIO_ACTIVE, "Button", "Active", 365, 13, 48, 18, 0x50021009, WS_EX_CLIENTEDGE, 0},
        {IDC_RADIO_INACTIVE, "Button", "Inactive", 414, 13, 48, 18, 0x50001009, WS_EX_CLIENTEDGE,
         0},
        {IDC_RADIO_ALL, "Button", "All", 463, 13, 48, 18, 0x50001009, WS_EX_CLIENTEDGE, 0},
        {IDC_SERVICE_LIST, kList, "List2", 129, 34, 382, 172, 0x5081001D, 0, 0},
        {IDC_MAIL_LINK, "Static", "Feel free to send your comments and suggestions", 8, 218, 156, 8,
         0x50020000, 0, 0},
        {IDC_HELP_LINK, "Static", "Online Help", 476, 218, 38, 8, 0x40020000, 0, 0},
        {IDC_COMPUTERS_GROUP, "Button", "NT Computers", 4, 3, 116, 209, 0x50000007, 0, 0},
        {IDC_STATIC, "Button", "Tolvane", 123, 3, 396, 209, 0x50000007, 0, 0},
        {IDC_START, "Button", "START", 257, 13, 20, 17, 0x5001008B, 0, 0},
        {IDC_PAUSE, "Button", "PAUSE", 277, 13, 20, 17, 0x5001008B, 0, 0},
        {IDC_STOP, "Button", "STOP", 297, 13, 20, 17, 0x5001008B, 0, 0},
        {IDC_INFO, "Button", "INFO", 326, 13, 20, 17, 0x5001008B, 0, 0},
        {IDC_STATIC, "Static", "", 4, 215, 514, 15, 0x50000012, WS_EX_DLGMODALFRAME, 0},
        {IDC_SITE_LINK, "Static", "Visit our site", 171, 218, 38, 8, 0x50020000, 0, 0},
    }};

// CServiceInfoDlg binds the three edits and the list box by id, so those ids and classes must
// agree with its DoDataExchange. Labels and frames share IDC_STATIC and cannot be told apart by
// id.
const DialogTemplate kServiceInfo = {
    false,
    0x0000,
    0x80C800C0,
    0,
    0,
    0,
    0,
    212,
    158,
    nullptr,
    nullptr,
    "Service Info",
    8,
    0,
    0,
    DEFAULT_CHARSET,
    "MS Sans Serif",
    {
        {IDC_DISPLAY_NAME, "Edit", "", 7, 22, 196, 12, 0x50810880, 0, 0},
        {IDC_ACCOUNT_NAME, "Edit", "", 7, 43, 196, 12, 0x50810880, 0, 0},
        {IDC_BINARY_PATH, "Edit", "", 7, 66, 196, 12, 0x50810880, 0, 0},
        {IDC_DEPENDENCIES, "ListBox", "", 7, 94, 196, 55, 0x50A10101, 0, 0},
        {IDC_STATIC, "Static", "Binary Path and Name ", 7, 57, 74, 8, 0x50020000, 0, 0},
        {IDC_STATIC, "Button", "Service Info", 3, 4, 205, 78, 0x50000007, 0, 0},
        {IDC_STATIC, "Static", "Account Name", 7, 35, 48, 8, 0x50020000, 0, 0},
        {IDC_STATIC, "Static", "Display Name", 7, 12, 44, 8, 0x50020000, 0, 0},
        {IDC_STATIC, "Button", "Dependencies", 3, 84, 205, 71, 0x50000007, 0, 0},
    }};

// The value itself is not read; initialising it runs the registration. It has to stay below both
// templates, because objects in one source file are initialised from top to bottom.
const bool kRegistered = [] {
  tolvane::res::Register(tolvane::res::Type::Dialog, MAKEINTRESOURCE(IDD_CONSOLE), &kConsole,
                         sizeof kConsole);
  tolvane::res::Register(tolvane::res::Type::Dialog, MAKEINTRESOURCE(IDD_SERVICE_INFO),
                         &kServiceInfo, sizeof kServiceInfo);
  return true;
}();

}  // namespace
