// SPDX-License-Identifier: GPL-3.0-or-later
// The report list view ("SysListView32"): rows of text and pictures in
// columns, item data, sorted insertion, extended styles and a tiled
// background picture, as the list's messages set and read them.

#include "platform/win32/ctl_listview.h"

#include <QImageReader>
#include <QScrollBar>
#include <algorithm>
#include <cstring>

#include "platform/base/text.h"
#include "platform/com/com.h"

namespace tolvane::win32 {
namespace {

using namespace listview;

// The list's own collation: without regard to letter case, then by bytes.
int Collate(const std::string& a, const std::string& b) {
  // Texts that differ only in case still get a fixed order: for "abc" and "ABC" this gives 0 and
  // the byte comparison below puts "ABC" first.
  if (int order = tolvane::text::CompareIgnoringCase(a, b); order != 0) return order;
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

void CopyText(const std::string& text, LPSTR buffer, int size) {
  // A size of 0 or less writes nothing; cast to size_t, a negative one would pass for a huge
  // buffer.
  if (size > 0) tolvane::text::CopyOut(text, buffer, static_cast<std::size_t>(size));
}

// Changes one cell, and for subitem 0 its row too, for LVM_SETITEMA and LVM_SETITEMTEXTA. Fields
// whose mask bit is clear keep their value, and an index out of range changes nothing and returns
// false.
bool SetItem(WindowRecord& record, const LVITEMA& item) {
  ListViewData& data = DataOf(record);
  if (item.iItem < 0 || item.iItem >= static_cast<int>(data.rows.size())) return false;
  // A list without columns still has one cell per row, so subitem 0 is accepted there; hence the
  // lower bound of 1.
  if (item.iSubItem < 0 ||
      item.iSubItem >= static_cast<int>(std::max<std::size_t>(1, data.columns.size()))) {
    return false;
  }
  Row& row = data.rows[static_cast<std::size_t>(item.iItem)];
  // A row can be shorter than the column count; it grows before the cell reference is taken, since
  // resize may move the cells.
  if (row.cells.size() < std::max<std::size_t>(1, data.columns.size())) {
    row.cells.resize(std::max<std::size_t>(1, data.columns.size()));
  }
  Cell& cell = row.cells[static_cast<std::size_t>(item.iSubItem)];
  if ((item.mask & LVIF_TEXT) != 0) cell.text = item.pszText != nullptr ? item.pszText : "";
  if ((item.mask & LVIF_IMAGE) != 0) cell.image = item.iImage;
  if (item.iSubItem == 0) {
    if ((item.mask & LVIF_PARAM) != 0) row.param = item.lParam;
    if ((item.mask & LVIF_STATE) != 0) {
      // Bits outside stateMask stay: a focused row (1) given state 2 with mask 3 becomes 2, with
      // mask 2 it becomes 3.
      row.state = (row.state & ~item.stateMask) | (item.state & item.stateMask);
      SyncSelectionToTable(record);
    }
  }
  ShowCell(record, item.iItem, item.iSubItem);
  return true;
}

// The rows and columns in ListViewData are what messages read and change; the QTableWidget shows
// them and is brought up to date after. Inserting or deleting a row needs the table and is refused
// without it, so that both keep the same number of rows; LVM_DELETEALLITEMS works with or without
// one.
LRESULT ListViewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowRecord* r = Find(window);
  if (r == nullptr) return 0;
  ListViewData& data = DataOf(*r);
  QTableWidget* table = TableOf(*r);
  switch (message) {
    case LVM_INSERTCOLUMNA: {
      auto* column = reinterpret_cast<const LVCOLUMNA*>(lParam);
      if (column == nullptr || table == nullptr) return -1;
      // Positions past the end append: 9 with 3 columns becomes 3, and that is the index returned.
      int index = std::clamp(static_cast<int>(wParam), 0, static_cast<int>(data.columns.size()));
      Column c;
      if ((column->mask & LVCF_TEXT) != 0 && column->pszText != nullptr)
        c.heading = column->pszText;
      if ((column->mask & LVCF_FMT) != 0) c.format = column->fmt;
      if ((column->mask & LVCF_WIDTH) != 0) c.width = column->cx;
      data.columns.insert(data.columns.begin() + index, c);
      for (auto& row : data.rows) {
        // An insertion needs a position within the row or right at its end; a shorter row is left
        // alone and SetItem grows it when needed.
        if (row.cells.size() >= static_cast<std::size_t>(index)) {
          row.cells.insert(row.cells.begin() + index, Cell{});
        }
      }
      table->insertColumn(index);
      auto* header = new QTableWidgetItem(QString::fromUtf8(c.heading.c_str()));
      header->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
      header->setFont(FittedWindowFont(*r, header->text()));
      table->setHorizontalHeaderItem(index, header);
      table->setColumnWidth(index, c.width);
      return index;
    }
    case LVM_GETCOLUMNA: {
      auto* column = reinterpret_cast<LVCOLUMNA*>(lParam);
      if (column == nullptr || wParam >= data.columns.size()) return FALSE;
      const Column& c = data.columns[wParam];
      if ((column->mask & LVCF_FMT) != 0) column->fmt = c.format;
      // The table's width is the current one; the stored width is what was given at insertion and
      // serves when there is no table.
      if ((column->mask & LVCF_WIDTH) != 0)
        column->cx = table != nullptr ? table->columnWidth(static_cast<int>(wParam)) : c.width;
      if ((column->mask & LVCF_TEXT) != 0) CopyText(c.heading, column->pszText, column->cchTextMax);
      return TRUE;
    }
    case LVM_GETCOLUMNWIDTH:
      if (table == nullptr || wParam >= data.columns.size()) return 0;
      return table->columnWidth(static_cast<int>(wParam));
    case LVM_INSERTITEMA: {
      auto* item = reinterpret_cast<const LVITEMA*>(lParam);
      if (item == nullptr || table == nullptr || item->iSubItem != 0) return -1;
      std::string text =
          (item->mask & LVIF_TEXT) != 0 && item->pszText != nullptr ? item->pszText : "";
      int index;
      if ((r->style & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) != 0) {
        // Sorted lists place the row by its text, whatever position was asked.
        bool ascending = (r->style & LVS_SORTASCENDING) != 0;
        index = 0;
        // Walks past rows that sort before the new text or equal it, so equal texts keep their
        // order of arrival. Ascending, "b" into "a", "b", "c" stops at "c" and returns 2.
        while (index < static_cast<int>(data.rows.size())) {
          int order = Collate(data.rows[static_cast<std::size_t>(index)].cells[0].text, text);
          if (ascending ? order > 0 : order < 0) break;
          ++index;
        }
      } else {
        index = std::clamp(item->iItem, 0, static_cast<int>(data.rows.size()));
      }
      Row row;
      row.cells.resize(std::max<std::size_t>(1, data.columns.size()));
      // At least one cell exists even before any column, which the sort above relies on when it
      // reads cells[0].
      row.cells[0].text = text;
      if ((item->mask & LVIF_IMAGE) != 0) row.cells[0].image = item->iImage;
      if ((item->mask & LVIF_PARAM) != 0) row.param = item->lParam;
      if ((item->mask & LVIF_STATE) != 0) row.state = item->state & item->stateMask;
      data.rows.insert(data.rows.begin() + index, row);
      // Raised just around the table's own row change, which may move its selection; lowered
      // before SyncSelectionToTable is called below.
      data.syncingSelection = true;
      table->insertRow(index);
      data.syncingSelection = false;
      ShowRow(*r, index);
      // The table moves its selection with the rows; only a row that comes
      // selected needs telling.
      if ((data.rows[static_cast<std::size_t>(index)].state & LVIS_SELECTED) != 0)
        SyncSelectionToTable(*r);
      return index;
    }
    case LVM_SETITEMA: {
      auto* item = reinterpret_cast<const LVITEMA*>(lParam);
      return item != nullptr && SetItem(*r, *item) ? TRUE : FALSE;
    }
    case LVM_SETITEMTEXTA: {
      auto* item = reinterpret_cast<const LVITEMA*>(lParam);
      if (item == nullptr) return FALSE;
      // Works on a copy: the row comes from wParam and the mask is forced to text, so the caller's
      // iItem and mask do not matter and stay as they were.
      LVITEMA copy = *item;
      copy.mask = LVIF_TEXT;
      copy.iItem = static_cast<int>(wParam);
      return SetItem(*r, copy) ? TRUE : FALSE;
    }
    case LVM_GETITEMA: {
      auto* item = reinterpret_cast<LVITEMA*>(lParam);
      if (item == nullptr || item->iItem < 0 || item->iItem >= static_cast<int>(data.rows.size()))
        return FALSE;
      const Row& row = data.rows[static_cast<std::size_t>(item->iItem)];
      if (item->iSubItem < 0 ||
          static_cast<std::size_t>(item->iSubItem) >= std::max<std::size_t>(1, row.cells.size()))
        return FALSE;
      const Cell& cell = row.cells[static_cast<std::size_t>(item->iSubItem)];
      if ((item->mask & LVIF_TEXT) != 0) CopyText(cell.text, item->pszText, item->cchTextMax);
      if ((item->mask & LVIF_IMAGE) != 0) item->iImage = cell.image;
      if ((item->mask & LVIF_PARAM) != 0) item->lParam = row.param;
      if ((item->mask & LVIF_STATE) != 0) item->state = row.state & item->stateMask;
      return TRUE;
    }
    case LVM_GETITEMTEXTA: {
      auto* item = reinterpret_cast<LVITEMA*>(lParam);
      int index = static_cast<int>(wParam);
      if (item == nullptr || index < 0 || index >= static_cast<int>(data.rows.size())) return 0;
      const Row& row = data.rows[static_cast<std::size_t>(index)];
      if (item->iSubItem < 0 || static_cast<std::size_t>(item->iSubItem) >= row.cells.size())
        return 0;
      const std::string& text = row.cells[static_cast<std::size_t>(item->iSubItem)].text;
      CopyText(text, item->pszText, item->cchTextMax);
      // Returns the length that fits beside the closing zero: a text of 10 with cchTextMax 5 gives
      // 4, and a cchTextMax of 0 gives 0.
      return static_cast<LRESULT>(std::min<std::size_t>(
          text.size(), item->cchTextMax > 0 ? static_cast<std::size_t>(item->cchTextMax - 1) : 0));
    }
    case LVM_GETITEMCOUNT:
      return static_cast<LRESULT>(data.rows.size());
    case LVM_DELETEITEM: {
      int index = static_cast<int>(wParam);
      if (table == nullptr || index < 0 || index >= static_cast<int>(data.rows.size()))
        return FALSE;
      // The data goes first and the table follows under the flag; later rows move up by one, so an
      // index held by the caller may now mean another row.
      data.rows.erase(data.rows.begin() + index);
      data.syncingSelection = true;
      table->removeRow(index);
      data.syncingSelection = false;
      return TRUE;
    }
    case LVM_DELETEALLITEMS:
      // Rows alone are dropped; columns, image lists, extended style and background stay.
      data.rows.clear();
      if (table != nullptr) {
        data.syncingSelection = true;
        table->setRowCount(0);
        data.syncingSelection = false;
        // An emptied list starts again at its top: the next rows would open
        // scrolled as far as the old ones were.
        table->verticalScrollBar()->setValue(0);
      }
      return TRUE;
    case LVM_GETNEXTITEM: {
      // The start itself is left out, so -1 begins at row 0. With rows 1 and 3 selected, asking
      // from -1, 1 and 3 for LVNI_SELECTED gives 1, 3 and -1.
      int start = static_cast<int>(static_cast<LONG>(wParam));
      UINT flags = static_cast<UINT>(lParam);
      for (int i = std::max(0, start + 1); i < static_cast<int>(data.rows.size()); ++i) {
        const Row& row = data.rows[static_cast<std::size_t>(i)];
        // The tests add up: with both flags a row must be selected and focused; with none the next
        // row is taken.
        if ((flags & LVNI_SELECTED) != 0 && (row.state & LVIS_SELECTED) == 0) continue;
        if ((flags & LVNI_FOCUSED) != 0 && (row.state & LVIS_FOCUSED) == 0) continue;
        return i;
      }
      return -1;
    }
    case LVM_SETITEMSTATE: {
      auto* item = reinterpret_cast<const LVITEMA*>(lParam);
      if (item == nullptr) return FALSE;
      int index = static_cast<int>(static_cast<LONG>(wParam));
      bool single = (r->style & LVS_SINGLESEL) != 0;
      bool selecting = (item->stateMask & LVIS_SELECTED) != 0 && (item->state & LVIS_SELECTED) != 0;
      for (int i = 0; i < static_cast<int>(data.rows.size()); ++i) {
        Row& row = data.rows[static_cast<std::size_t>(i)];
        if (index == -1 || i == index) {
          row.state = (row.state & ~item->stateMask) | (item->state & item->stateMask);
        } else if (single && selecting) {
          row.state &= ~LVIS_SELECTED;
        }
      }
      if (index != -1 && (index < 0 || index >= static_cast<int>(data.rows.size()))) return FALSE;
      SyncSelectionToTable(*r);
      return TRUE;
    }
    case LVM_GETITEMSTATE: {
      int index = static_cast<int>(wParam);
      if (index < 0 || index >= static_cast<int>(data.rows.size())) return 0;
      return static_cast<LRESULT>(data.rows[static_cast<std::size_t>(index)].state &
                                  static_cast<UINT>(lParam));
    }
    // wParam names the bits to change and lParam gives their values: 0x01 with mask 0x20 and value
    // 0x20 becomes 0x21. The old style is returned.
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      DWORD old = data.extendedStyle;
      DWORD mask = static_cast<DWORD>(wParam);
      DWORD style = static_cast<DWORD>(lParam);
      // A mask of 0 means every bit: the value replaces the whole style.
      data.extendedStyle = mask == 0 ? style : ((old & ~mask) | (style & mask));
      ApplyExtendedStyle(*r);
      return static_cast<LRESULT>(old);
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
      return static_cast<LRESULT>(data.extendedStyle);
    case LVM_SETIMAGELIST: {
      // The control keeps the handle without destroying the old one, which goes back to the
      // caller. So the list must outlive its use here.
      auto* list = reinterpret_cast<HIMAGELIST>(lParam);
      HIMAGELIST old;
      if (static_cast<int>(wParam) == LVSIL_SMALL) {
        old = data.smallImages;
        data.smallImages = list;
        if (table != nullptr && list != nullptr) table->setIconSize(QSize(list->cx, list->cy));
        for (int i = 0; i < static_cast<int>(data.rows.size()); ++i) ShowRow(*r, i);
      } else {
        old = data.normalImages;
        data.normalImages = list;
      }
      return reinterpret_cast<LRESULT>(old);
    }
    case LVM_SETBKIMAGEA: {
      auto* image = reinterpret_cast<const LVBKIMAGEA*>(lParam);
      if (image == nullptr) return FALSE;
      ULONG source = image->ulFlags & LVBKIF_SOURCE_MASK;
      // The old background is dropped before the new one is tried, so a picture that cannot be
      // read leaves the list without one and returns FALSE.
      data.background = QImage();
      data.backgroundFlags = LVBKIF_SOURCE_NONE;
      data.backgroundPath.clear();
      bool loaded = false;
      if (source == LVBKIF_SOURCE_URL && image->pszImage != nullptr) {
        // The picture is fetched by name through the component runtime, which
        // the calling thread must have initialised.
        if (tolvane::com::IsInitialized()) {
          QImageReader reader(QString::fromUtf8(image->pszImage));
          QImage picture = reader.read();
          if (!picture.isNull()) {
            data.background = picture;
            data.backgroundFlags = image->ulFlags;
            data.backgroundPath = image->pszImage;
            loaded = true;
          }
        }
      } else if (source == LVBKIF_SOURCE_HBITMAP && image->hbm != nullptr) {
        // QImage shares its pixels by count, so the background stays whole if the caller deletes
        // the bitmap afterwards.
        data.background = image->hbm->image;
        data.backgroundFlags = image->ulFlags;
        loaded = true;
      }
      ApplyBackground(*r);
      return loaded ? TRUE : FALSE;
    }
    case LVM_GETBKIMAGEA: {
      auto* image = reinterpret_cast<LVBKIMAGEA*>(lParam);
      if (image == nullptr) return FALSE;
      image->ulFlags = data.backgroundFlags;
      // The bitmap is not handed back, even when ulFlags names one as the source; a picture by
      // name is told through its path.
      image->hbm = nullptr;
      if (image->pszImage != nullptr && image->cchImageMax > 0) {
        CopyText(data.backgroundPath, image->pszImage, static_cast<int>(image->cchImageMax));
      }
      image->xOffsetPercent = 0;
      image->yOffsetPercent = 0;
      return TRUE;
    }
    default:
      return DefWindowProc(window, message, wParam, lParam);
  }
}

}  // namespace

// The name must equal WC_LISTVIEWA, by which windows of this class are created; the widget and its
// font handling come from the listview namespace.
void RegisterListViewClass() {
  WindowClass listClass;
  listClass.name = "SysListView32";
  listClass.proc = ListViewProc;
  listClass.qtNative = true;
  listClass.create = listview::CreateWidget;
  listClass.fontChanged = listview::FontChanged;
  RegisterWindowClass(std::move(listClass));
}

}  // namespace tolvane::win32
