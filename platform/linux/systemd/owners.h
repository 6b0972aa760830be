// SPDX-License-Identifier: GPL-3.0-or-later
// Owners of sd-bus's objects: a message, an error, a string, a call's slot,
// a connection, each freed by its owner on every path.
#pragma once

#include <cstdlib>
#include <memory>
#include <systemd/sd-bus.h>

namespace tolvane::linux_be::systemd {

struct MessageUnref {
  void operator()(sd_bus_message* m) const { sd_bus_message_unref(m); }
};
// A message: a call being made, or a reply.
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;

struct SlotUnref {
  void operator()(sd_bus_slot* s) const { sd_bus_slot_unref(s); }
};
// The slot of a call sent and not yet answered; freeing it forgets the call.
using Slot = std::unique_ptr<sd_bus_slot, SlotUnref>;

struct BusCloseUnref {
  void operator()(sd_bus* bus) const { sd_bus_close_unref(bus); }
};
// A connection, closed when freed.
using BusPointer = std::unique_ptr<sd_bus, BusCloseUnref>;

struct Free {
  void operator()(char* text) const { std::free(text); }
};
// A string that sd-bus made.
using Text = std::unique_ptr<char, Free>;

// The error of a call, freed with its owner.
class BusError {
 public:
  BusError() = default;
  ~BusError() { sd_bus_error_free(&m_error); }
  BusError(const BusError&) = delete;
  BusError& operator=(const BusError&) = delete;

  sd_bus_error* get() { return &m_error; }
  // The D-Bus error name; empty when none came.
  const char* name() const { return m_error.name != nullptr ? m_error.name : ""; }
  // Its text; empty when none came.
  const char* message() const { return m_error.message != nullptr ? m_error.message : ""; }

 private:
  sd_bus_error m_error = SD_BUS_ERROR_NULL;
};

// A new method call of destination's object at path.
inline int NewMethodCall(sd_bus* bus, Message& call, const char* destination, const char* path,
                         const char* interface, const char* member) {
  sd_bus_message* raw = nullptr;
  int r = sd_bus_message_new_method_call(bus, &raw, destination, path, interface, member);
  call.reset(raw);
  return r;
}

}  // namespace tolvane::linux_be::systemd
