// SPDX-License-Identifier: GPL-3.0-or-later
// The numbers of the program's resources and of its dialogs' controls.
#pragma once

// Gives the ids by which the templates and the code name the same dialogs, pictures and controls.
// Control ids must differ within a dialog, as GetDlgItem stops at the first child that matches.
#define IDD_CONSOLE 102
#define IDI_APP 128
#define IDB_TREE_IMAGES 131
#define IDB_LIST_IMAGES 133
#define IDD_SERVICE_INFO 159

#define IDC_SERVICE_LIST 1001
#define IDC_STOP 1003
#define IDC_MAIL_LINK 1006
#define IDC_HELP_LINK 1007
#define IDC_COMPUTER_TREE 1008
#define IDC_COMPUTERS_GROUP 1009
#define IDC_RADIO_SERVICES 1010
#define IDC_RADIO_DRIVERS 1011
#define IDC_RADIO_ACTIVE 1012
#define IDC_RADIO_INACTIVE 1013
#define IDC_RADIO_ALL 1014
#define IDC_PAUSE 1015
#define IDC_START 1018
#define IDC_INFO 1019
#define IDC_BINARY_PATH 1020
#define IDC_ACCOUNT_NAME 1021
#define IDC_DISPLAY_NAME 1022
#define IDC_DEPENDENCIES 1023
#define IDC_SITE_LINK 1024
