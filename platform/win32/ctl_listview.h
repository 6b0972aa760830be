// SPDX-License-Identifier: GPL-3.0-or-later
// Inside the list view ("SysListView32"): the rows and columns it keeps, and
// the widget that shows them. ctl_listview.cpp answers the messages;
// ctl_listview_widget.cpp shows the rows.
#pragma once

#include <QTableWidget>
#include <string>
#include <vector>

#include "platform/win32/window_internal.h"

namespace tolvane::win32::listview {

struct Cell {
  std::string text;
  int image = -1;
};

struct Row {
  std::vector<Cell> cells;
  LPARAM param = 0;
  UINT state = 0;
};

struct Column {
  std::string heading;
  int format = LVCFMT_LEFT;
  int width = 0;
};

struct ListViewData {
  std::vector<Column> columns;
  std::vector<Row> rows;
  DWORD extendedStyle = 0;
  HIMAGELIST smallImages = nullptr;
  HIMAGELIST normalImages = nullptr;
  ULONG backgroundFlags = LVBKIF_SOURCE_NONE;
  std::string backgroundPath;
  QImage background;
  bool syncingSelection = false;
};

ListViewData& DataOf(WindowRecord& record);
QTableWidget* TableOf(WindowRecord& record);

// Makes the list's widget, and follows a change of the window's font.
QWidget* CreateWidget(WindowRecord& record, QWidget* parent);
void FontChanged(WindowRecord& record);

// Shows what the list holds: one cell, one row, the extended styles (over
// every row), the background picture.
void ShowCell(WindowRecord& record, int row, int column);
void ShowRow(WindowRecord& record, int row);
void ApplyExtendedStyle(WindowRecord& record);
void ApplyBackground(WindowRecord& record);
// Gives the rows' selected state to the widget.
void SyncSelectionToTable(WindowRecord& record);

}  // namespace tolvane::win32::listview
