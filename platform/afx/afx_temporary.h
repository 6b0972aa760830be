// SPDX-License-Identifier: GPL-3.0-or-later
// Objects of the library that stand for handles no object of the program
// owns. They live until the process ends and never release their handle.
#pragma once

#include <map>
#include <memory>

namespace tolvane::afx {

// The object for a handle, made on first use; member is where the object
// keeps its handle.
template <typename Object, typename Handle, typename Member>
Object* TemporaryObjectFor(Handle handle, Member member) {
  static std::map<Handle, std::unique_ptr<Object>> objects;
  if (handle == nullptr) return nullptr;
  auto& slot = objects[handle];
  if (!slot) slot = std::make_unique<Object>();
  (*slot).*member = handle;
  return slot.get();
}

}  // namespace tolvane::afx
