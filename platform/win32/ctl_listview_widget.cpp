// SPDX-License-Identifier: GPL-3.0-or-later
// The list view's widget: how its rows, their selection and the background
// picture show, and the keys that move through the rows.

#include <QHeaderView>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <algorithm>

#include "platform/win32/ctl_listview.h"

namespace tolvane::win32::listview {
namespace {

// The record is looked up by handle at each call, so a change of LVS_EX_FULLROWSELECT counts from
// the next paint on, and a window without a record reads as false.
bool FullRowSelect(HWND window) {
  WindowRecord* record = Find(window);
  return record != nullptr && (DataOf(*record).extendedStyle & LVS_EX_FULLROWSELECT) != 0;
}

// How a cell is drawn. A row is always selected as a whole; without full-row
// selection only its first cell shows it. The table has already filled the
// selected row's panel when a cell is drawn: the other cells paint their
// ground again. A cell's text is fitted into the room the list font's named
// face gives it, as it is drawn, so that a refresh of many rows costs
// nothing for it.
class CellDelegate : public QStyledItemDelegate {
 public:
  CellDelegate(HWND window, QObject* parent) : QStyledItemDelegate(parent), m_window(window) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    // Column 0 keeps the selected look. For the other columns the order matters: the ground is
    // filled first, then the base class draws the cell from a copy of the option without
    // State_Selected, so that the highlight does not come back.
    if (index.column() > 0 && (option.state & QStyle::State_Selected) != 0 &&
        !FullRowSelect(m_window)) {
      QStyleOptionViewItem plain = option;
      plain.state &= ~QStyle::State_Selected;
      painter->fillRect(option.rect, option.palette.brush(QPalette::Base));
      QStyledItemDelegate::paint(painter, plain, index);
      return;
    }
    QStyledItemDelegate::paint(painter, option, index);
  }

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    // The base call comes first because it puts the cell's text into the option, and the font is
    // fitted to that text. The metrics must change along with the font, or the text would be
    // measured with another face than the one that draws it.
    QStyledItemDelegate::initStyleOption(option, index);
    if (WindowRecord* record = Find(m_window)) {
      option->font = FittedWindowFont(*record, option->text);
      option->fontMetrics = QFontMetrics(option->font);
    }
  }

 private:
  HWND m_window;
};

class ListViewWidget : public QTableWidget {
 public:
  ListViewWidget(HWND window, QWidget* parent) : QTableWidget(parent) {
    setItemDelegate(new CellDelegate(window, this));
  }

 protected:
  // Home and End go to the first and the last row, as Ctrl+Home and Ctrl+End
  // do (a table would move along the row).
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override {
    // With no current cell, currentIndex() is invalid and its column is -1; max() turns that into
    // column 0. A table without rows is left to the base class.
    if (action == MoveHome && rowCount() > 0)
      return model()->index(0, std::max(0, currentIndex().column()));
    if (action == MoveEnd && rowCount() > 0) {
      return model()->index(rowCount() - 1, std::max(0, currentIndex().column()));
    }
    return QTableWidget::moveCursor(action, modifiers);
  }
};

// Image numbers count from 0 in the small image list. No list, a negative number (-1 is a cell's
// default) or a number past the end gives an empty icon: with 3 images, 2 has a picture and 3 has
// none.
QIcon IconFor(ListViewData& data, int image) {
  if (data.smallImages == nullptr || image < 0 ||
      image >= static_cast<int>(data.smallImages->images.size())) {
    return QIcon();
  }
  return QIcon(data.smallImages->images[static_cast<std::size_t>(image)]);
}

// Carries the user's selection from the table back to the rows. LVIS_SELECTED is cleared on every
// row and then set on the selected ones; the other state bits stay. It does nothing while
// SyncSelectionToTable() is changing the table.
void SyncSelectionFromTable(HWND window) {
  WindowRecord* record = Find(window);
  if (record == nullptr) return;
  QTableWidget* table = TableOf(*record);
  ListViewData& data = DataOf(*record);
  if (table == nullptr || data.syncingSelection) return;
  for (auto& row : data.rows) row.state &= ~LVIS_SELECTED;
  for (const QModelIndex& index : table->selectionModel()->selectedRows()) {
    // The table counts its rows apart from data.rows, so an index the data does not hold is
    // skipped.
    if (index.row() >= 0 && index.row() < static_cast<int>(data.rows.size())) {
      data.rows[static_cast<std::size_t>(index.row())].state |= LVIS_SELECTED;
    }
  }
}

}  // namespace

// The list's data is made at the first call, so callers need no null check. The cast is unchecked:
// the record must belong to a list view.
ListViewData& DataOf(WindowRecord& record) {
  if (!record.classData) record.classData = std::make_shared<ListViewData>();
  return *static_cast<ListViewData*>(record.classData.get());
}

// Null while the record has no widget, or when the widget is not a table; the callers here test
// for it.
QTableWidget* TableOf(WindowRecord& record) {
  return qobject_cast<QTableWidget*>(record.widget.data());
}

// Brings one table item in line with its cell. A position outside the table is ignored, but only
// the table's bounds are tested: data.rows must already hold the row when this is called.
void ShowCell(WindowRecord& record, int row, int column) {
  QTableWidget* table = TableOf(record);
  ListViewData& data = DataOf(record);
  if (table == nullptr || row < 0 || row >= table->rowCount() || column < 0 ||
      column >= table->columnCount()) {
    return;
  }
  const Row& source = data.rows[static_cast<std::size_t>(row)];
  // A row may hold fewer cells than there are columns; a missing one shows as an empty cell
  // without a picture.
  Cell cell = static_cast<std::size_t>(column) < source.cells.size()
                  ? source.cells[static_cast<std::size_t>(column)]
                  : Cell{};
  QTableWidgetItem* item = table->item(row, column);
  // Items are made when a cell is first shown and reused afterwards. setItem() hands the new item
  // to the table, which then owns it.
  if (item == nullptr) {
    item = new QTableWidgetItem;
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    table->setItem(row, column, item);
  }
  item->setText(QString::fromUtf8(cell.text.c_str()));
  bool pictures = column == 0 || (data.extendedStyle & LVS_EX_SUBITEMIMAGES) != 0;
  // A cell whose picture is blank keeps the picture's room, as the list keeps
  // the space of an empty image.
  QIcon icon = pictures ? IconFor(data, cell.image) : QIcon();
  item->setIcon(icon);
  Qt::Alignment alignment = Qt::AlignVCenter;
  int format = static_cast<std::size_t>(column) < data.columns.size()
                   ? data.columns[static_cast<std::size_t>(column)].format
                   : LVCFMT_LEFT;
  alignment |= format == LVCFMT_RIGHT    ? Qt::AlignRight
               : format == LVCFMT_CENTER ? Qt::AlignHCenter
                                         : Qt::AlignLeft;
  item->setTextAlignment(alignment);
}

// Goes by the columns in the data; ShowCell() passes over those the table does not have yet.
void ShowRow(WindowRecord& record, int row) {
  for (int c = 0; c < static_cast<int>(DataOf(record).columns.size()); ++c)
    ShowCell(record, row, c);
}

void ApplyExtendedStyle(WindowRecord& record) {
  QTableWidget* table = TableOf(record);
  ListViewData& data = DataOf(record);
  if (table == nullptr) return;
  table->setShowGrid((data.extendedStyle & LVS_EX_GRIDLINES) != 0);
  // LVS_EX_SUBITEMIMAGES decides which cells carry an icon, and icons are stored in the items, so
  // every row is shown again.
  for (int r = 0; r < static_cast<int>(data.rows.size()); ++r) ShowRow(record, r);
}

void ApplyBackground(WindowRecord& record) {
  QTableWidget* table = TableOf(record);
  ListViewData& data = DataOf(record);
  if (table == nullptr) return;
  QPalette palette = table->viewport()->palette();
  // A picture becomes a pixmap brush, which repeats over the viewport. Without one the window
  // colour is set explicitly, so that an earlier picture does not stay behind.
  if (!data.background.isNull()) {
    palette.setBrush(QPalette::Base, QBrush(QPixmap::fromImage(data.background)));
  } else {
    palette.setBrush(QPalette::Base, ToQColor(GetSysColor(COLOR_WINDOW)));
  }
  table->viewport()->setPalette(palette);
  table->viewport()->setAutoFillBackground(true);
  table->viewport()->update();
}

void SyncSelectionToTable(WindowRecord& record) {
  QTableWidget* table = TableOf(record);
  ListViewData& data = DataOf(record);
  if (table == nullptr) return;
  // The flag must be up before clearSelection(): that call emits selectionChanged, and
  // SyncSelectionFromTable() would otherwise strip LVIS_SELECTED from the rows before the loop has
  // read it.
  data.syncingSelection = true;
  table->clearSelection();
  for (int r = 0; r < static_cast<int>(data.rows.size()); ++r) {
    if ((data.rows[static_cast<std::size_t>(r)].state & LVIS_SELECTED) != 0) table->selectRow(r);
  }
  data.syncingSelection = false;
}

QWidget* CreateWidget(WindowRecord& record, QWidget* parent) {
  auto* table = new ListViewWidget(record.handle, parent);
  table->setColumnCount(0);
  table->setRowCount(0);
  table->verticalHeader()->hide();
  table->horizontalHeader()->setSectionsClickable(false);
  table->horizontalHeader()->setHighlightSections(false);
  table->horizontalHeader()->setStretchLastSection(false);
  table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionMode((record.style & LVS_SINGLESEL) != 0
                              ? QAbstractItemView::SingleSelection
                              : QAbstractItemView::ExtendedSelection);
  // Selecting whole rows is what SyncSelectionFromTable() relies on, since selectedRows() reports
  // only rows selected in full.
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setShowGrid(false);
  table->setWordWrap(false);
  table->setTabKeyNavigation(false);
  table->setSortingEnabled(false);
  table->setFocusPolicy(Qt::ClickFocus);
  table->setIconSize(QSize(16, 16));
  table->setTextElideMode(Qt::ElideRight);
  table->setFrameShape(QFrame::StyledPanel);
  table->setFrameShadow(QFrame::Sunken);
  table->verticalHeader()->setDefaultSectionSize(17);
  table->verticalHeader()->setMinimumSectionSize(10);
  // The handler keeps the handle, not a reference to the record, and finds the record anew each
  // time. With the table as context object, the connection ends when the table is destroyed.
  HWND handle = record.handle;
  QObject::connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, table,
                   [handle]() { SyncSelectionFromTable(handle); });
  DataOf(record);
  ApplyBackground(record);
  return table;
}

void FontChanged(WindowRecord& record) {
  if (!record.widget) return;
  QFont font = WindowFont(record);
  record.widget->setFont(font);
  if (auto* table = qobject_cast<QTableWidget*>(record.widget.data())) {
    // Rows and headings as tall as the font's named face makes them,
    // whichever face draws.
    QFontMetrics metrics(WindowFontHandle(record)->measure);
    // Text height plus 4, but at least 17: a height of 12 gives 17, a height of 16 gives 20.
    table->verticalHeader()->setDefaultSectionSize(std::max(17, metrics.height() + 4));
    QHeaderView* headings = table->horizontalHeader();
    headings->setFont(font);
    // The style's margin counts above and below the text: a height of 16 with a margin of 4 makes
    // the headings at least 24 high.
    int margin = headings->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, headings);
    headings->setMinimumHeight(metrics.height() + 2 * margin);
    for (int column = 0; column < table->columnCount(); ++column) {
      // Each heading's font is fitted to its own text, so it has to be worked out again after a
      // font change. Columns without a header item are passed over.
      if (QTableWidgetItem* header = table->horizontalHeaderItem(column))
        header->setFont(FittedWindowFont(record, header->text()));
    }
  }
}

}  // namespace tolvane::win32::listview
