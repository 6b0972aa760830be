// SPDX-License-Identifier: GPL-3.0-or-later
// The tree view ("SysTreeView32"): items with text and pictures under a
// parent, the selection and its change notification.

#include <QHeaderView>
#include <QTreeWidget>
#include <cstring>
#include <unordered_set>

#include "platform/base/text.h"
#include "platform/win32/window_internal.h"

namespace tolvane::win32 {
namespace {

// Runs a tree control on top of a QTreeWidget: messages come in through TreeViewProc, which turns
// item handles into Qt items, and selection changes go back to the parent window as WM_NOTIFY. A
// handle is the item's address, and the set in TreeData decides which handles are still valid, so
// an item must enter it on insertion and leave it before deletion. The program's text, picture
// indexes and value live in data roles; Qt's own text and icon are derived from them. A key or
// mouse message records its cause first, and the next notification uses it up.
constexpr int kTextRole = Qt::UserRole + 1;
constexpr int kImageRole = Qt::UserRole + 2;
constexpr int kSelectedImageRole = Qt::UserRole + 3;
constexpr int kParamRole = Qt::UserRole + 4;

struct TreeData {
  // Set by TVM_SETIMAGELIST and handed back when another list replaces it; the tree itself deletes
  // no list.
  HIMAGELIST images = nullptr;
  // Holds nested items as well as top-level ones, because each handle from the program is checked
  // against it.
  std::unordered_set<QTreeWidgetItem*> items;
  UINT nextAction = TVC_UNKNOWN;
};

// Creates the data on first use, so callers need no null check. The cast is unchecked, so the
// record must belong to a tree view.
TreeData& DataOf(WindowRecord& record) {
  if (!record.classData) record.classData = std::make_shared<TreeData>();
  return *static_cast<TreeData*>(record.classData.get());
}

QTreeWidget* TreeOf(WindowRecord& record) {
  return qobject_cast<QTreeWidget*>(record.widget.data());
}

HTREEITEM HandleOf(QTreeWidgetItem* item) { return reinterpret_cast<HTREEITEM>(item); }

// Compares the address without following it, so a stale handle, null or TVI_ROOT gives null
// instead of a bad access.
QTreeWidgetItem* ItemOf(WindowRecord& record, HTREEITEM handle) {
  auto* item = reinterpret_cast<QTreeWidgetItem*>(handle);
  return DataOf(record).items.count(item) != 0 ? item : nullptr;
}

// Returns the bytes the program supplied, not Qt's decoded text, so bytes that are not valid UTF-8
// come back unchanged.
std::string TextOf(QTreeWidgetItem* item) {
  return item->data(0, kTextRole).toByteArray().toStdString();
}

// Rebuilds the icon from the stored indexes and the current list, so it must run again whenever
// the list changes.
void ShowIcon(TreeData& data, QTreeWidgetItem* item) {
  if (data.images == nullptr) {
    item->setIcon(0, QIcon());
    return;
  }
  auto pick = [&](int index) -> QPixmap {
    // With three pictures, indexes 0 to 2 give one, while -1 and 3 give an empty pixmap, which is
    // then left out of the icon.
    if (index < 0 || index >= static_cast<int>(data.images->images.size())) return QPixmap();
    return data.images->images[static_cast<std::size_t>(index)];
  };
  QIcon icon;
  QPixmap normal = pick(item->data(0, kImageRole).toInt());
  QPixmap selected = pick(item->data(0, kSelectedImageRole).toInt());
  if (!normal.isNull()) icon.addPixmap(normal, QIcon::Normal);
  if (!selected.isNull()) icon.addPixmap(selected, QIcon::Selected);
  item->setIcon(0, icon);
}

// Goes through the children first, because deleting a Qt item also deletes everything below it. It
// must run before the delete, while the children can still be walked.
void Forget(TreeData& data, QTreeWidgetItem* item) {
  for (int i = 0; i < item->childCount(); ++i) Forget(data, item->child(i));
  data.items.erase(item);
}

void FillItem(QTreeWidgetItem* item, TVITEMA* out) {
  // A size of zero or less must stop here: as std::size_t, a negative one would become a huge
  // buffer length.
  if ((out->mask & TVIF_TEXT) != 0 && out->pszText != nullptr && out->cchTextMax > 0) {
    tolvane::text::CopyOut(TextOf(item), out->pszText, static_cast<std::size_t>(out->cchTextMax));
  }
  if ((out->mask & TVIF_IMAGE) != 0) out->iImage = item->data(0, kImageRole).toInt();
  if ((out->mask & TVIF_SELECTEDIMAGE) != 0)
    out->iSelectedImage = item->data(0, kSelectedImageRole).toInt();
  if ((out->mask & TVIF_PARAM) != 0)
    out->lParam = static_cast<LPARAM>(item->data(0, kParamRole).toLongLong());
  if ((out->mask & TVIF_STATE) != 0) {
    // Read from Qt at the time of the call rather than stored, so it also reflects what the user
    // has clicked or opened.
    out->state =
        (item->isSelected() ? TVIS_SELECTED : 0) | (item->isExpanded() ? TVIS_EXPANDED : 0);
  }
  out->cChildren = item->childCount();
}

// Looks the window up by handle, because a Qt signal can call it when the record is already gone.
// Without a parent window nobody is told.
void Notify(HWND window, QTreeWidgetItem* current, QTreeWidgetItem* previous) {
  WindowRecord* r = Find(window);
  if (r == nullptr || r->parent == nullptr) return;
  TreeData& data = DataOf(*r);
  NMTREEVIEWA notification{};
  notification.hdr.hwndFrom = window;
  notification.hdr.idFrom = static_cast<UINT_PTR>(r->id);
  notification.hdr.code = TVN_SELCHANGEDA;
  notification.action = data.nextAction;
  // Cleared before the message is sent: if the parent changes the selection while handling it,
  // that nested notification reports TVC_UNKNOWN and not this cause.
  data.nextAction = TVC_UNKNOWN;
  // The masks announce no text, yet the pointers lead to an empty string rather than to null. Both
  // buffers last only until SendMessage returns.
  char oldText[1] = {0};
  char newText[1] = {0};
  notification.itemOld.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
  // The previous item may be on its way out: TVM_DELETEITEM forgets an item before deleting it, so
  // a change signalled by the deletion carries a null old handle.
  notification.itemOld.hItem = data.items.count(previous) != 0 ? HandleOf(previous) : nullptr;
  notification.itemOld.pszText = oldText;
  notification.itemNew.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
  notification.itemNew.hItem = current != nullptr ? HandleOf(current) : nullptr;
  notification.itemNew.pszText = newText;
  if (current != nullptr) {
    notification.itemNew.state = TVIS_SELECTED;
    notification.itemNew.lParam = static_cast<LPARAM>(current->data(0, kParamRole).toLongLong());
  }
  SendMessage(r->parent, WM_NOTIFY, static_cast<WPARAM>(r->id),
              reinterpret_cast<LPARAM>(&notification));
}

// The widget can be missing while the record still exists, so the cases that use the tree pointer
// test it first. Messages without a case go on to DefWindowProc.
LRESULT TreeViewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowRecord* r = Find(window);
  if (r == nullptr) return 0;
  QTreeWidget* tree = TreeOf(*r);
  TreeData& data = DataOf(*r);
  switch (message) {
    case TVM_INSERTITEMA: {
      auto* insert = reinterpret_cast<const TVINSERTSTRUCTA*>(lParam);
      if (insert == nullptr || tree == nullptr) return 0;
      QTreeWidgetItem* parent = nullptr;
      if (insert->hParent != nullptr && insert->hParent != TVI_ROOT) {
        parent = ItemOf(*r, insert->hParent);
        // An unknown parent refuses the insertion; going on with null would put the item at the
        // top level.
        if (parent == nullptr) return 0;
      }
      auto* item = new QTreeWidgetItem;
      const TVITEMA& source = insert->item;
      std::string text =
          (source.mask & TVIF_TEXT) != 0 && source.pszText != nullptr ? source.pszText : "";
      item->setData(0, kTextRole, QByteArray::fromStdString(text));
      item->setText(0, QString::fromUtf8(text.c_str()));
      item->setFont(0, FittedWindowFont(*r, item->text(0)));
      // An index the program leaves out becomes 0, so such an item shows the first picture of the
      // list.
      item->setData(0, kImageRole, (source.mask & TVIF_IMAGE) != 0 ? source.iImage : 0);
      item->setData(0, kSelectedImageRole,
                    (source.mask & TVIF_SELECTEDIMAGE) != 0 ? source.iSelectedImage : 0);
      item->setData(0, kParamRole,
                    static_cast<qlonglong>((source.mask & TVIF_PARAM) != 0 ? source.lParam : 0));
      int count = parent != nullptr ? parent->childCount() : tree->topLevelItemCount();
      // Appending is the fallback: it serves TVI_LAST, a null position, and a handle that is
      // unknown or lies under another parent.
      int index = count;
      if (insert->hInsertAfter == TVI_FIRST) {
        index = 0;
      } else if (insert->hInsertAfter == TVI_SORT) {
        // Finds the first sibling with a greater text, assuming that the siblings are already in
        // order. With "a", "c", "c", a new "b" stops at index 1, and a new "c" runs to 3, behind
        // its equals. The comparison is by bytes, so "Z" comes before "a".
        index = 0;
        while (index < count) {
          QTreeWidgetItem* sibling =
              parent != nullptr ? parent->child(index) : tree->topLevelItem(index);
          if (TextOf(sibling) > text) break;
          ++index;
        }
      } else if (insert->hInsertAfter != TVI_LAST && insert->hInsertAfter != nullptr) {
        QTreeWidgetItem* after = ItemOf(*r, insert->hInsertAfter);
        // Top-level items have a null parent in Qt, so this one test serves both levels.
        if (after != nullptr && after->parent() == parent) {
          index =
              (parent != nullptr ? parent->indexOfChild(after) : tree->indexOfTopLevelItem(after)) +
              1;
        }
      }
      if (parent != nullptr)
        parent->insertChild(index, item);
      else
        tree->insertTopLevelItem(index, item);
      data.items.insert(item);
      ShowIcon(data, item);
      return reinterpret_cast<LRESULT>(HandleOf(item));
    }
    case TVM_DELETEITEM: {
      if (tree == nullptr) return FALSE;
      auto handle = reinterpret_cast<HTREEITEM>(lParam);
      if (handle == TVI_ROOT || handle == nullptr) {
        // Goes backwards because each delete takes the item out of the tree and would shift the
        // indexes after it.
        for (int i = tree->topLevelItemCount() - 1; i >= 0; --i) {
          QTreeWidgetItem* item = tree->topLevelItem(i);
          Forget(data, item);
          delete item;
        }
        return TRUE;
      }
      QTreeWidgetItem* item = ItemOf(*r, handle);
      if (item == nullptr) return FALSE;
      Forget(data, item);
      delete item;
      return TRUE;
    }
    case TVM_EXPAND: {
      QTreeWidgetItem* item = ItemOf(*r, reinterpret_cast<HTREEITEM>(lParam));
      if (item == nullptr) return FALSE;
      // Keeps the two low bits and so ignores further flags. A code that is neither expand nor
      // collapse toggles the item.
      UINT code = static_cast<UINT>(wParam) & 0x3;
      if (code == TVE_EXPAND)
        item->setExpanded(true);
      else if (code == TVE_COLLAPSE)
        item->setExpanded(false);
      else
        item->setExpanded(!item->isExpanded());
      return TRUE;
    }
    case TVM_GETCOUNT:
      return static_cast<LRESULT>(data.items.size());
    case TVM_SETIMAGELIST: {
      HIMAGELIST old = data.images;
      data.images = reinterpret_cast<HIMAGELIST>(lParam);
      // A null list removes the icons below but leaves the icon size as it was.
      if (tree != nullptr && data.images != nullptr)
        tree->setIconSize(QSize(data.images->cx, data.images->cy));
      for (QTreeWidgetItem* item : data.items) ShowIcon(data, item);
      return reinterpret_cast<LRESULT>(old);
    }
    case TVM_GETNEXTITEM: {
      if (tree == nullptr) return 0;
      QTreeWidgetItem* item = ItemOf(*r, reinterpret_cast<HTREEITEM>(lParam));
      QTreeWidgetItem* result = nullptr;
      switch (static_cast<UINT>(wParam)) {
        case TVGN_ROOT:
          result = tree->topLevelItemCount() > 0 ? tree->topLevelItem(0) : nullptr;
          break;
        case TVGN_CARET: {
          QTreeWidgetItem* current = tree->currentItem();
          // The current item counts as the caret only while it is selected, so a cleared selection
          // answers null.
          result = current != nullptr && current->isSelected() ? current : nullptr;
          break;
        }
        case TVGN_CHILD:
          if (lParam == 0 || reinterpret_cast<HTREEITEM>(lParam) == TVI_ROOT) {
            result = tree->topLevelItemCount() > 0 ? tree->topLevelItem(0) : nullptr;
          } else if (item != nullptr && item->childCount() > 0) {
            result = item->child(0);
          }
          break;
        case TVGN_NEXT:
        case TVGN_PREVIOUS:
          if (item != nullptr) {
            QTreeWidgetItem* parent = item->parent();
            int index =
                parent != nullptr ? parent->indexOfChild(item) : tree->indexOfTopLevelItem(item);
            // Stepping past either end gives null: the first item's previous index is -1, and with
            // three siblings the last one's next is 3, both outside the range.
            index += static_cast<UINT>(wParam) == TVGN_NEXT ? 1 : -1;
            int count = parent != nullptr ? parent->childCount() : tree->topLevelItemCount();
            if (index >= 0 && index < count) {
              result = parent != nullptr ? parent->child(index) : tree->topLevelItem(index);
            }
          }
          break;
        case TVGN_PARENT:
          result = item != nullptr ? item->parent() : nullptr;
          break;
        default:
          break;
      }
      return reinterpret_cast<LRESULT>(result != nullptr ? HandleOf(result) : nullptr);
    }
    case TVM_SELECTITEM: {
      if (tree == nullptr || static_cast<UINT>(wParam) != TVGN_CARET) return FALSE;
      auto handle = reinterpret_cast<HTREEITEM>(lParam);
      if (handle == nullptr) {
        QTreeWidgetItem* previous = tree->currentItem();
        // Taken before the selection is cleared, because afterwards the old state can no longer be
        // read.
        bool wasSelected = previous != nullptr && previous->isSelected();
        // With signals blocked, the handlers connected in create neither notify nor select an item
        // again. One notification is then sent by hand, and only if something had been selected.
        tree->blockSignals(true);
        tree->setCurrentItem(nullptr);
        tree->clearSelection();
        tree->blockSignals(false);
        if (wasSelected) Notify(window, nullptr, previous);
        return TRUE;
      }
      QTreeWidgetItem* item = ItemOf(*r, handle);
      if (item == nullptr) return FALSE;
      // The notification comes from the currentItemChanged handler. If the item is already
      // current, Qt emits no such signal and the parent hears nothing.
      tree->setCurrentItem(item);
      item->setSelected(true);
      return TRUE;
    }
    case TVM_GETITEMA: {
      auto* out = reinterpret_cast<TVITEMA*>(lParam);
      if (out == nullptr) return FALSE;
      QTreeWidgetItem* item = ItemOf(*r, out->hItem);
      if (item == nullptr) return FALSE;
      FillItem(item, out);
      return TRUE;
    }
    case WM_KEYDOWN:
    case WM_LBUTTONDOWN:
      // Kept for the selection change this input may cause. The message must still go on to
      // DefWindowProc, which marks it as having reached the default.
      data.nextAction = message == WM_KEYDOWN ? TVC_BYKEYBOARD : TVC_BYMOUSE;
      return DefWindowProc(window, message, wParam, lParam);
    default:
      return DefWindowProc(window, message, wParam, lParam);
  }
}

}  // namespace

void RegisterTreeViewClass() {
  WindowClass treeClass;
  treeClass.name = "SysTreeView32";
  treeClass.proc = TreeViewProc;
  treeClass.qtNative = true;
  treeClass.create = [](WindowRecord& record, QWidget* parent) -> QWidget* {
    auto* tree = new QTreeWidget(parent);
    tree->setColumnCount(1);
    tree->header()->hide();
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    // The styles are read once, at creation, so a later change of style does not reach these
    // settings.
    tree->setRootIsDecorated((record.style & TVS_LINESATROOT) != 0);
    // Without its buttons the tree gives the user no way to open or close an
    // item; the program still can.
    tree->setItemsExpandable((record.style & TVS_HASBUTTONS) != 0);
    tree->setSortingEnabled(false);
    tree->setTabKeyNavigation(false);
    tree->setFocusPolicy(Qt::ClickFocus);
    tree->setIndentation(19);
    tree->setIconSize(QSize(16, 16));
    tree->setFrameShape(QFrame::StyledPanel);
    tree->setFrameShadow(QFrame::Sunken);
    // The handler keeps the handle and not the record, so Notify can find out whether the window
    // still exists.
    HWND handle = record.handle;
    QObject::connect(tree, &QTreeWidget::currentItemChanged, tree,
                     [handle](QTreeWidgetItem* current, QTreeWidgetItem* previous) {
                       // Selected before the parent is told, because TVGN_CARET answers null for
                       // an unselected item and the parent may ask while handling the
                       // notification.
                       if (current != nullptr) current->setSelected(true);
                       Notify(handle, current, previous);
                     });
    // The tree's selection is its caret: the user moves it but cannot empty
    // it (Qt would let a Ctrl+click or Ctrl+Space do so without any change
    // of the current item, and so without a notification).
    QObject::connect(tree, &QTreeWidget::itemSelectionChanged, tree, [tree]() {
      QTreeWidgetItem* current = tree->currentItem();
      // Acts only when nothing at all is selected, so a normal move to another item is left alone.
      // Selecting the item raises this signal again, but then the first test fails and it ends.
      if (current != nullptr && !current->isSelected() && tree->selectedItems().isEmpty()) {
        current->setSelected(true);
      }
    });
    return tree;
  };
  // Items carry their own font from insertion, so changing the widget's font alone would leave
  // them with the old one.
  treeClass.fontChanged = [](WindowRecord& record) {
    if (!record.widget) return;
    record.widget->setFont(WindowFont(record));
    for (QTreeWidgetItem* item : DataOf(record).items)
      item->setFont(0, FittedWindowFont(record, item->text(0)));
  };
  treeClass.destroy = [](WindowRecord& record) {
    // The items go with the widget; their handles are no longer valid.
    DataOf(record).items.clear();
  };
  RegisterWindowClass(std::move(treeClass));
}

}  // namespace tolvane::win32
