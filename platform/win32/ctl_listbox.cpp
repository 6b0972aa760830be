// SPDX-License-Identifier: GPL-3.0-or-later
// The "ListBox" window class: a list of texts, sorted when its style asks.

#include <QListWidget>
#include <cstring>

#include "platform/win32/window_internal.h"

namespace tolvane::win32 {
namespace {

// Keeps the texts in the record's ListBoxData and mirrors them into a QListWidget when there is
// one. ListBoxProc answers counts and texts from the stored items, not from the widget, so an
// addition or a reset has to change both, with the same index.
struct ListBoxData {
  std::vector<std::string> items;
};

// Made on first use; the cast holds as long as a ListBox record keeps no other type in classData.
ListBoxData& ListData(WindowRecord& record) {
  if (!record.classData) record.classData = std::make_shared<ListBoxData>();
  return *static_cast<ListBoxData*>(record.classData.get());
}

LRESULT ListBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowRecord* r = Find(window);
  if (r == nullptr) return 0;
  auto* list = qobject_cast<QListWidget*>(r->widget.data());
  ListBoxData& data = ListData(*r);
  switch (message) {
    case LB_ADDSTRING: {
      std::string text = lParam != 0 ? reinterpret_cast<LPCSTR>(lParam) : "";
      std::size_t index = data.items.size();
      if ((r->style & LBS_SORT) != 0) {
        // Goes past texts that are smaller or equal by bytes, so equal ones keep their order of
        // arrival: b added to a, b, c lands at 2.
        index = 0;
        while (index < data.items.size() && data.items[index] <= text) ++index;
      }
      data.items.insert(data.items.begin() + static_cast<std::ptrdiff_t>(index), text);
      if (list != nullptr)
        list->insertItem(static_cast<int>(index), QString::fromUtf8(text.c_str()));
      return static_cast<LRESULT>(index);
    }
    case LB_RESETCONTENT:
      data.items.clear();
      if (list != nullptr) list->clear();
      return 0;
    case LB_GETCOUNT:
      return static_cast<LRESULT>(data.items.size());
    case LB_GETTEXTLEN:
      // wParam is unsigned, so a negative index arrives as a huge one and is refused here too.
      if (wParam >= data.items.size()) return LB_ERR;
      return static_cast<LRESULT>(data.items[wParam].size());
    case LB_GETTEXT: {
      if (wParam >= data.items.size() || lParam == 0) return LB_ERR;
      const std::string& text = data.items[wParam];
      // The closing zero is copied as well, so the caller's buffer needs the length from
      // LB_GETTEXTLEN plus 1.
      std::memcpy(reinterpret_cast<char*>(lParam), text.c_str(), text.size() + 1);
      return static_cast<LRESULT>(text.size());
    }
    default:
      return DefWindowProc(window, message, wParam, lParam);
  }
}

}  // namespace

void RegisterListBoxClass() {
  WindowClass listBoxClass;
  listBoxClass.name = "ListBox";
  listBoxClass.proc = ListBoxProc;
  listBoxClass.qtNative = true;
  listBoxClass.create = [](WindowRecord& record, QWidget* parent) -> QWidget* {
    auto* list = new QListWidget(parent);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setFrameShape((record.style & WS_BORDER) != 0 ? QFrame::Box : QFrame::NoFrame);
    list->setVerticalScrollBarPolicy((record.style & WS_VSCROLL) != 0 ? Qt::ScrollBarAsNeeded
                                                                      : Qt::ScrollBarAlwaysOff);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setFocusPolicy(Qt::ClickFocus);
    // Keeps Tab from stepping through the rows.
    list->setTabKeyNavigation(false);
    return list;
  };
  listBoxClass.fontChanged = [](WindowRecord& record) {
    if (record.widget) record.widget->setFont(WindowFont(record));
  };
  RegisterWindowClass(std::move(listBoxClass));
}

}  // namespace tolvane::win32
