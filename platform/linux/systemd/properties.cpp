// SPDX-License-Identifier: GPL-3.0-or-later
// The table of a unit's properties and the reading of their values.

#include "platform/linux/systemd/properties.h"

#include "platform/linux/systemd/bus.h"
#include "platform/linux/systemd/mapping.h"
#include "platform/linux/systemd/owners.h"

namespace tolvane::linux_be::systemd {
namespace {

// Turns the property values systemd sends for a unit into a UnitProperties. For a whole reply,
// ForEachProperty puts the read position on each value's variant and hands its name and type to
// ReadProperty, which finds the row in kProperties and calls the reader for that type;
// ParseProperty brings a lone value to the same ReadProperty. The readers ReadProperty calls share
// one contract: they consume the whole variant and return 1, or return a negative sd-bus error.
// That leaves 0 free to mean that nothing was read and the variant is still in place.
constexpr const char* kExecEntry = "sasbttttuii";

// A row must match in name and signature, so a property arriving with another type is skipped
// rather than misread. ReadsOf also sends a field's Gets in the order of these rows.
constexpr Property kProperties[] = {
    {"Description", "s", Field::Description, kUnitInterface},
    {"LoadState", "s", Field::LoadState, kUnitInterface},
    {"ActiveState", "s", Field::ActiveState, kUnitInterface},
    {"FreezerState", "s", Field::FreezerState, kUnitInterface},
    {"UnitFileState", "s", Field::UnitFileState, kUnitInterface},
    {"CanStop", "b", Field::CanStop, kUnitInterface},
    {"CanFreeze", "b", Field::CanFreeze, kUnitInterface},
    {"Requires", "as", Field::Dependencies, kUnitInterface},
    {"Requisite", "as", Field::Dependencies, kUnitInterface},
    {"BindsTo", "as", Field::Dependencies, kUnitInterface},
    {"Wants", "as", Field::Dependencies, kUnitInterface},
    {"WantedBy", "as", Field::WantedBy, kUnitInterface},
    {"RequiredBy", "as", Field::WantedBy, kUnitInterface},
    {"ExecStart", "a(sasbttttuii)", Field::ExecStart, kServiceInterface},
    {"User", "s", Field::User, kServiceInterface},
};

// The text sd-bus gives points into the message, so it is copied into out, which keeps its old
// value on failure.
int ReadString(sd_bus_message* m, std::string& out) {
  const char* s = nullptr;
  int r = sd_bus_message_read(m, "v", "s", &s);
  if (r >= 0) out = s != nullptr ? s : "";
  return r < 0 ? r : 1;
}

int ReadBool(sd_bus_message* m, bool& out) {
  // sd-bus writes a D-Bus boolean as an int, so a bool's address must not be passed to it.
  int b = 0;
  int r = sd_bus_message_read(m, "v", "b", &b);
  if (r >= 0) out = b != 0;
  return r < 0 ? r : 1;
}

// One string at a time: a list of a hundred thousand names reads in time
// linear in them, where sd-bus's own list reader grows its list item by item.
int ReadStrings(sd_bus_message* m, std::vector<std::string>& out) {
  out.clear();
  int r = sd_bus_message_enter_container(m, 'a', "s");
  if (r < 0) return r;
  // The read returns 0 at the end of the array and a negative error otherwise; both end the loop,
  // and the check after it tells them apart.
  const char* s = nullptr;
  while ((r = sd_bus_message_read_basic(m, 's', &s)) > 0) out.emplace_back(s);
  if (r < 0) return r;
  return sd_bus_message_exit_container(m);
}

int ReadStrv(sd_bus_message* m, std::vector<std::string>& out) {
  int r = sd_bus_message_enter_container(m, 'v', "as");
  if (r >= 0) r = ReadStrings(m, out);
  if (r >= 0) r = sd_bus_message_exit_container(m);
  return r < 0 ? r : 1;
}

// Keeps only the first command: a path /usr/bin/foo with argv {foo, -d} becomes {/usr/bin/foo,
// -d}. An empty array leaves out empty and still counts as read.
int ReadExecStart(sd_bus_message* m, std::vector<std::string>& out) {
  int r = sd_bus_message_enter_container(m, 'v', "a(sasbttttuii)");
  if (r >= 0) r = sd_bus_message_enter_container(m, 'a', "(sasbttttuii)");
  if (r < 0) return r;
  out.clear();
  r = sd_bus_message_enter_container(m, 'r', kExecEntry);
  if (r > 0) {
    const char* path = nullptr;
    std::vector<std::string> argv;
    r = sd_bus_message_read(m, "s", &path);
    if (r >= 0) r = ReadStrings(m, argv);
    if (r >= 0) {
      out.emplace_back(path != nullptr ? path : "");
      // argv[0] is the name the program is told; the path is what runs.
      for (std::size_t i = 1; i < argv.size(); ++i) out.push_back(std::move(argv[i]));
      // sd-bus refuses to leave a container with unread data, so the rest of the struct is skipped
      // here, and further commands in the loop below.
      r = sd_bus_message_skip(m, "bttttuii");
    }
    if (r >= 0) r = sd_bus_message_exit_container(m);
    while (r >= 0 && sd_bus_message_at_end(m, 0) == 0) r = sd_bus_message_skip(m, "(sasbttttuii)");
  }
  // Containers close from the inside out: the array first, then the variant.
  if (r >= 0) r = sd_bus_message_exit_container(m);
  if (r >= 0) r = sd_bus_message_exit_container(m);
  return r < 0 ? r : 1;
}

// Reads one property's variant (of type type) into p: > 0 when read, 0 when
// it is not one the table names (and is left unread).
int ReadProperty(sd_bus_message* m, std::string_view key, std::string_view type,
                 UnitProperties& p) {
  for (const Property& property : kProperties) {
    if (property.name != key || property.signature != type) continue;
    switch (property.field) {
      case Field::Description:
        return ReadString(m, p.description);
      case Field::LoadState:
        return ReadString(m, p.loadState);
      case Field::ActiveState:
        return ReadString(m, p.activeState);
      case Field::FreezerState:
        return ReadString(m, p.freezerState);
      case Field::UnitFileState:
        return ReadString(m, p.unitFileState);
      case Field::CanStop:
        return ReadBool(m, p.canStop);
      case Field::CanFreeze:
        return ReadBool(m, p.canFreeze);
      case Field::Dependencies:
        // The place is checked before it indexes the array; a name without a mapping row returns
        // 0, and its variant is then skipped.
        return DependencyPlace(key) < kDependencyKinds
                   ? ReadStrv(m, p.dependencies[DependencyPlace(key)])
                   : 0;
      case Field::WantedBy: {
        std::vector<std::string> by;
        int r = ReadStrv(m, by);
        // WantedBy and RequiredBy both feed this flag, so it is only ever set here: an empty list
        // in one must not undo names found in the other.
        if (!by.empty()) p.wanted = true;
        return r;
      }
      case Field::ExecStart:
        return ReadExecStart(m, p.exec);
      case Field::User: {
        std::string user;
        int r = ReadString(m, user);
        // No User= runs the service as root: the record names no account.
        if (r >= 0 && !user.empty()) p.user = user;
        return r;
      }
    }
  }
  return 0;
}

}  // namespace

std::span<const Property> Properties() { return kProperties; }

// Counts the Dependencies rows alone, in table order: Requires is 0, Requisite 1, BindsTo 2, Wants
// 3. Any other name gives 4, one past the last valid index.
std::size_t DependencyPlace(std::string_view property) {
  std::size_t place = 0;
  for (const MappingRow& row : Mapping()) {
    if (row.field != MappingField::Dependencies) continue;
    if (row.property == property) return place;
    ++place;
  }
  return kDependencyKinds;
}

int ForEachProperty(sd_bus_message* m,
                    const std::function<int(std::string_view name, std::string_view type)>& read) {
  int r = sd_bus_message_enter_container(m, 'a', "{sv}");
  if (r < 0) return r;
  // Returns 0 once the dictionary has no more entries, which ends the walk normally.
  while ((r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
    const char* key = nullptr;
    const char* contents = nullptr;
    r = sd_bus_message_read(m, "s", &key);
    // Looks at the type inside the variant without moving the read position, so read still finds
    // the variant whole.
    if (r >= 0) r = sd_bus_message_peek_type(m, nullptr, &contents);
    if (r >= 0) r = read(key, contents != nullptr ? contents : "");
    // The variant has to be consumed before the entry can be exited, so one that read declined is
    // skipped here.
    if (r == 0) r = sd_bus_message_skip(m, "v");
    if (r >= 0) r = sd_bus_message_exit_container(m);
    if (r < 0) return r;
  }
  if (r < 0) return r;
  return sd_bus_message_exit_container(m);
}

int ParseProperties(sd_bus_message* m, UnitProperties& p) {
  return ForEachProperty(m, [&](std::string_view key, std::string_view type) {
    return ReadProperty(m, key, type, p);
  });
}

// Unlike a GetAll reply, this one holds a bare variant with no name, so the caller supplies the
// name it asked for. A result of 0 means the table has no such name and type, and p is unchanged.
int ParseProperty(sd_bus_message* m, std::string_view name, UnitProperties& p) {
  const char* contents = nullptr;
  int r = sd_bus_message_peek_type(m, nullptr, &contents);
  if (r < 0) return r;
  return ReadProperty(m, name, contents != nullptr ? contents : "", p);
}

DWORD ReadProperties(Bus& bus, const std::string& path, const char* interface, UnitProperties& p) {
  Message reply;
  DWORD e = bus.Call(path.c_str(), kPropertiesInterface, "GetAll", reply, "s", interface);
  if (e != ERROR_SUCCESS) return e;
  // p is filled as parsing goes, so it may hold some values even when an error is returned.
  if (ParseProperties(reply.get(), p) < 0) return ERROR_INVALID_PARAMETER;
  if (p.loadState == "not-found") return ERROR_SERVICE_DOES_NOT_EXIST;
  return ERROR_SUCCESS;
}

}  // namespace tolvane::linux_be::systemd
