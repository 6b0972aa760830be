// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/platform/linux_support/fake_systemd.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fnmatch.h>
#include <future>

namespace tolvane::testing {
namespace {

// Answers a client's D-Bus calls as systemd's manager would, from a table of units in memory. Run
// connects on a thread of its own, registers the three vtables below with the FakeSystemd object
// as userdata and then dispatches; the free functions here are called back on that thread. A
// manager call is first noted by Record, which may leave it unanswered, and then reads or changes
// m_units. Property reads go through one getter, with the unit's name taken from the object path.
// The test's thread shares the table, the list of calls and the hook, so these are guarded by
// m_mutex.
constexpr const char* kPrefix = "/org/freedesktop/systemd1/unit";

// The object path of a unit: sd-bus escapes what a path may not hold, so "foo.service" ends in
// "/foo_2eservice". The encoded string is the caller's to free. The result is empty when the
// encoding fails.
std::string PathOf(const std::string& unit) {
  char* path = nullptr;
  sd_bus_path_encode(kPrefix, unit.c_str(), &path);
  std::string result = path != nullptr ? path : "";
  std::free(path);
  return result;
}

// The reverse of PathOf. The result is empty when the path is not under kPrefix, which FindUnit
// takes as "no such object".
std::string NameOf(const char* path) {
  char* name = nullptr;
  if (sd_bus_path_decode(path, kPrefix, &name) <= 0 || name == nullptr) return {};
  std::string result = name;
  std::free(name);
  return result;
}

FakeSystemd* Self(void* userdata) { return static_cast<FakeSystemd*>(userdata); }

// Records the call; true when the fake is to stay silent on it.
bool Record(FakeSystemd* f, sd_bus_message* m, const char* method,
            std::vector<std::string> arguments) {
  // m_mutex is not recursive and is taken here, so the handlers call Record before they lock it
  // themselves.
  std::lock_guard lock(f->m_mutex);
  f->m_calls.push_back(FakeCall{method, std::move(arguments),
                                sd_bus_message_get_allow_interactive_authorization(m) > 0});
  // m_silentOn starts empty and then equals no method's name. The callers return 1 on true, which
  // tells sd-bus that the message was handled, so no reply goes out and the client is left
  // waiting. The reference taken here is dropped at the end of Run.
  if (f->m_silent || f->m_silentOn == method) {
    f->m_unanswered.push_back(sd_bus_message_ref(m));
    return true;
  }
  return false;
}

// The patterns of a ...ByPatterns call (states are not used by the back end
// and must be empty); false when the fake plays a systemd without them.
bool ReadPatterns(FakeSystemd* f, sd_bus_message* m, std::vector<std::string>& patterns,
                  sd_bus_error* error) {
  // This comes before Record in the callers, so a call refused here does not show up in Calls().
  if (f->m_withoutPatterns) {
    sd_bus_error_setf(error, "org.freedesktop.DBus.Error.UnknownMethod", "no such method");
    return false;
  }
  // Both arrays and each string in them are allocated by sd-bus for the caller, hence the two
  // rounds of free below.
  char** states = nullptr;
  char** list = nullptr;
  if (sd_bus_message_read_strv(m, &states) < 0 || sd_bus_message_read_strv(m, &list) < 0) {
    sd_bus_error_setf(error, "org.freedesktop.DBus.Error.InvalidArgs", "bad arguments");
    return false;
  }
  for (char** p = list; p != nullptr && *p != nullptr; ++p) patterns.emplace_back(*p);
  // Must be worked out before the strings are freed, as it looks into the array.
  bool none = states == nullptr || *states == nullptr;
  for (char** p = states; p != nullptr && *p != nullptr; ++p) std::free(*p);
  for (char** p = list; p != nullptr && *p != nullptr; ++p) std::free(*p);
  std::free(states);
  std::free(list);
  if (!none) sd_bus_error_setf(error, "org.freedesktop.DBus.Error.InvalidArgs", "states");
  return none;
}

// No patterns at all match every name, which is how the plain listing methods share code with the
// ByPatterns ones. FNM_NOESCAPE keeps a backslash an ordinary character: the pattern
// "a\x2db.service" matches the unit of exactly that name, where otherwise it would look for
// "ax2db.service".
bool MatchesAny(const std::vector<std::string>& patterns, const std::string& name) {
  if (patterns.empty()) return true;
  for (const auto& p : patterns)
    if (::fnmatch(p.c_str(), name.c_str(), FNM_NOESCAPE) == 0) return true;
  return false;
}

// Shared by ListUnits and ListUnitsByPatterns. From the first failure on, r stays negative and
// skips each later step, so the function falls through to the unref and returns the error to
// sd-bus.
int ListUnitsWith(sd_bus_message* m, FakeSystemd* f, const std::vector<std::string>& patterns,
                  const char* method) {
  if (Record(f, m, method, patterns)) return 1;
  sd_bus_message* reply = nullptr;
  int r = sd_bus_message_new_method_return(m, &reply);
  if (r >= 0) r = sd_bus_message_open_container(reply, 'a', "(ssssssouso)");
  {
    std::lock_guard lock(f->m_mutex);
    for (const auto& [name, u] : f->m_units) {
      if (!u.inMemory || r < 0 || !MatchesAny(patterns, name)) continue;
      std::string path = PathOf(name);
      // The zero and the "/" at the end stand for a unit with no job queued; an object path may
      // not be an empty string.
      r = sd_bus_message_append(reply, "(ssssssouso)", name.c_str(), u.description.c_str(),
                                u.loadState.c_str(), u.activeState.c_str(), "sub", "", path.c_str(),
                                0u, "", "/");
    }
  }
  if (r >= 0) r = sd_bus_message_close_container(reply);
  if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return r;
}

int ListUnits(sd_bus_message* m, void* userdata, sd_bus_error*) {
  return ListUnitsWith(m, Self(userdata), {}, "ListUnits");
}

int ListUnitsByPatterns(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  std::vector<std::string> patterns;
  if (!ReadPatterns(Self(userdata), m, patterns, error)) return -EINVAL;
  return ListUnitsWith(m, Self(userdata), patterns, "ListUnitsByPatterns");
}

// Loads every unit named, like systemd; an unknown name lists as not found.
int ListUnitsByNames(sd_bus_message* m, void* userdata, sd_bus_error*) {
  FakeSystemd* f = Self(userdata);
  char** names = nullptr;
  int r = sd_bus_message_read_strv(m, &names);
  if (r < 0) return r;
  std::vector<std::string> list;
  for (char** p = names; p != nullptr && *p != nullptr; ++p) {
    list.emplace_back(*p);
    std::free(*p);
  }
  std::free(names);
  // A silenced call returns before the loop below, so it does not load anything.
  if (Record(f, m, "ListUnitsByNames", list)) return 1;
  sd_bus_message* reply = nullptr;
  r = sd_bus_message_new_method_return(m, &reply);
  if (r >= 0) r = sd_bus_message_open_container(reply, 'a', "(ssssssouso)");
  {
    std::lock_guard lock(f->m_mutex);
    for (const auto& name : list) {
      auto it = f->m_units.find(name);
      // An unknown name keeps the defaults of FakeUnit, so it lists as "not-found" and "inactive"
      // and is not added to the table. A name given twice is listed twice.
      FakeUnit u;
      u.loadState = "not-found";
      if (it != f->m_units.end()) {
        // The load lasts: from here on ListUnits and GetUnit know this unit too.
        it->second.inMemory = true;
        u = it->second;
      }
      std::string path = PathOf(name);
      if (r >= 0)
        r = sd_bus_message_append(reply, "(ssssssouso)", name.c_str(), u.description.c_str(),
                                  u.loadState.c_str(), u.activeState.c_str(), "sub", "",
                                  path.c_str(), 0u, "", "/");
    }
  }
  if (r >= 0) r = sd_bus_message_close_container(reply);
  if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return r;
}

// Shared by ListUnitFiles and ListUnitFilesByPatterns. It lists units by hasFile, not by inMemory,
// so a unit can appear here without being loaded, or be loaded and not appear.
int ListUnitFilesWith(sd_bus_message* m, FakeSystemd* f, const std::vector<std::string>& patterns,
                      const char* method) {
  if (Record(f, m, method, patterns)) return 1;
  sd_bus_message* reply = nullptr;
  int r = sd_bus_message_new_method_return(m, &reply);
  if (r >= 0) r = sd_bus_message_open_container(reply, 'a', "(ss)");
  {
    std::lock_guard lock(f->m_mutex);
    for (const auto& [name, u] : f->m_units) {
      if (!u.hasFile || r < 0 || !MatchesAny(patterns, name)) continue;
      std::string file = "/lib/systemd/system/" + name;
      r = sd_bus_message_append(reply, "(ss)", file.c_str(), u.unitFileState.c_str());
    }
    for (const auto& [file, state] : f->m_extraFiles) {
      // Patterns are matched against file names, not paths: "/etc/systemd/system/a.service" is
      // tested as "a.service". Without a slash rfind gives npos, and adding one wraps to 0, so the
      // whole string is used.
      std::string base = file.substr(file.rfind('/') + 1);
      if (r >= 0 && MatchesAny(patterns, base))
        r = sd_bus_message_append(reply, "(ss)", file.c_str(), state.c_str());
    }
  }
  if (r >= 0) r = sd_bus_message_close_container(reply);
  if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return r;
}

int ListUnitFiles(sd_bus_message* m, void* userdata, sd_bus_error*) {
  return ListUnitFilesWith(m, Self(userdata), {}, "ListUnitFiles");
}

int ListUnitFilesByPatterns(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  std::vector<std::string> patterns;
  if (!ReadPatterns(Self(userdata), m, patterns, error)) return -EINVAL;
  return ListUnitFilesWith(m, Self(userdata), patterns, "ListUnitFilesByPatterns");
}

// GetUnit only finds what is in memory and otherwise fails with NoSuchUnit; LoadUnit brings a
// known unit into memory. Both answer with a path made from the name alone, so the path of an
// unknown unit works too, and Property then describes it as not found.
int GetOrLoadUnit(sd_bus_message* m, void* userdata, sd_bus_error* error, bool load) {
  FakeSystemd* f = Self(userdata);
  const char* name = nullptr;
  int r = sd_bus_message_read(m, "s", &name);
  if (r < 0) return r;
  if (Record(f, m, load ? "LoadUnit" : "GetUnit", {name})) return 1;
  // sd_bus_error_setf returns a negative errno, so returning its result is what makes sd-bus send
  // the error as the reply.
  if (std::strchr(name, '/') != nullptr)
    return sd_bus_error_setf(error, "org.freedesktop.DBus.Error.InvalidArgs",
                             "Unit name %s is not valid.", name);
  {
    std::lock_guard lock(f->m_mutex);
    auto it = f->m_units.find(name);
    if (!load && (it == f->m_units.end() || !it->second.inMemory))
      return sd_bus_error_setf(error, "org.freedesktop.systemd1.NoSuchUnit", "Unit %s not loaded.",
                               name);
    if (it != f->m_units.end()) it->second.inMemory = true;
  }
  // Like systemd, LoadUnit of an unknown name gives a unit that is not found.
  return sd_bus_reply_method_return(m, "o", PathOf(name).c_str());
}

int GetUnit(sd_bus_message* m, void* u, sd_bus_error* e) { return GetOrLoadUnit(m, u, e, false); }
int LoadUnit(sd_bus_message* m, void* u, sd_bus_error* e) { return GetOrLoadUnit(m, u, e, true); }

// StartUnit, StopUnit, FreezeUnit, ThawUnit.
int Job(sd_bus_message* m, void* userdata, sd_bus_error* error, const char* method, bool hasMode) {
  FakeSystemd* f = Self(userdata);
  const char* name = nullptr;
  const char* mode = nullptr;
  // Start and stop carry a mode such as "replace" after the name, freeze and thaw only the name.
  // The recorded arguments follow suit: two entries or one.
  int r = hasMode ? sd_bus_message_read(m, "ss", &name, &mode) : sd_bus_message_read(m, "s", &name);
  if (r < 0) return r;
  std::vector<std::string> arguments = {name};
  if (hasMode) arguments.emplace_back(mode);
  if (Record(f, m, method, arguments)) return 1;
  std::lock_guard lock(f->m_mutex);
  auto it = f->m_units.find(name);
  if (it == f->m_units.end())
    return sd_bus_error_setf(error, "org.freedesktop.systemd1.NoSuchUnit", "Unit %s not found.",
                             name);
  FakeUnit& u = it->second;
  // A planted error is looked up by the method's name and answered before the unit is changed, so
  // a refused call leaves its state as it was. The call itself has been recorded by then.
  auto planted = u.errors.find(method);
  if (planted != u.errors.end())
    return sd_bus_error_setf(error, planted->second.c_str(), "refused");
  std::string_view which(method);
  if (which == "StartUnit") {
    u.activeState = "active";
  } else if (which == "StopUnit") {
    u.activeState = "inactive";
    // A stopped unit has nothing left to freeze, so a later read must not still say "frozen".
    u.freezerState = "running";
  } else {
    if (!u.canFreeze)
      return sd_bus_error_setf(error, "org.freedesktop.DBus.Error.NotSupported",
                               "Unit does not support freezing.");
    if (u.activeState != "active")
      return sd_bus_error_setf(error, "org.freedesktop.systemd1.UnitInactive",
                               "Unit is not active.");
    u.freezerState = which == "FreezeUnit" ? "frozen" : "running";
  }
  if (which != "StartUnit" && which != "StopUnit") return sd_bus_reply_method_return(m, "");
  // Like systemd: the job's path at once, its end as a signal after.
  const std::uint32_t id = ++f->m_jobs;
  // Numbers start at 1 and are not reset by SetUnits, so each job of one fake has a path of its
  // own: ".../job/1", then ".../job/2". The client matches the JobRemoved signal to its call by
  // this path.
  const std::string job = "/org/freedesktop/systemd1/job/" + std::to_string(id);
  r = sd_bus_reply_method_return(m, "o", job.c_str());
  // A stop ends as "done"; a start ends as the test chose. With an empty startResult the signal is
  // left out, and a client that waits for the job's end sees none. Only the signal depends on
  // this, as activeState was set above.
  const std::string& result = which == "StartUnit" ? u.startResult : std::string("done");
  if (r >= 0 && !result.empty())
    r = sd_bus_emit_signal(sd_bus_message_get_bus(m), "/org/freedesktop/systemd1",
                           "org.freedesktop.systemd1.Manager", "JobRemoved", "uoss", id,
                           job.c_str(), name,
                           which == "StartUnit" ? u.startResult.c_str() : "done");
  return r;
}

int StartUnit(sd_bus_message* m, void* u, sd_bus_error* e) {
  return Job(m, u, e, "StartUnit", true);
}
int StopUnit(sd_bus_message* m, void* u, sd_bus_error* e) { return Job(m, u, e, "StopUnit", true); }
int FreezeUnit(sd_bus_message* m, void* u, sd_bus_error* e) {
  return Job(m, u, e, "FreezeUnit", false);
}
int ThawUnit(sd_bus_message* m, void* u, sd_bus_error* e) {
  return Job(m, u, e, "ThawUnit", false);
}

// Every property of both interfaces through one getter.
int Property(sd_bus*, const char* path, const char*, const char* property, sd_bus_message* reply,
             void* userdata, sd_bus_error* error) {
  FakeSystemd* f = Self(userdata);
  std::string name = NameOf(path);
  std::string_view p(property);
  auto str = [&](const std::string& s) { return sd_bus_message_append(reply, "s", s.c_str()); };
  // Appends an array of strings; an empty vector still gives a valid empty array. The container is
  // closed only when all went well.
  auto strv = [&](const std::vector<std::string>& v) {
    int r = sd_bus_message_open_container(reply, 'a', "s");
    for (const auto& s : v)
      if (r >= 0) r = sd_bus_message_append(reply, "s", s.c_str());
    return r < 0 ? r : sd_bus_message_close_container(reply);
  };
  // Id is answered without touching the table, so reading it alone neither loads the unit nor
  // meets a planted "Properties" error. A read of all properties still meets that error at the
  // next one.
  if (p == "Id") {
    // Once in every read of the unit interface, and only there.
    int reads = ++f->m_propertyReads;
    std::function<void()> hook;
    {
      // The hook is swapped out under the lock and run after its release: it runs only once, and
      // it may call SetUnits or the other locking methods without a deadlock. With 3 reads made
      // and OnPropertyRead(2, ...), it runs at the fifth, before that read gets the rest of its
      // properties.
      std::lock_guard lock(f->m_mutex);
      if (f->m_readHook && reads == f->m_readsBeforeHook) hook.swap(f->m_readHook);
    }
    if (hook) hook();
    return str(name);
  }
  // Read in place: a unit may name a hundred thousand others.
  std::lock_guard lock(f->m_mutex);
  // What a unit outside the table looks like: not found, no file state and not stoppable.
  FakeUnit notFound;
  notFound.loadState = "not-found";
  notFound.unitFileState = "";
  notFound.canStop = false;
  auto it = f->m_units.find(name);
  if (it != f->m_units.end()) it->second.inMemory = true;  // reading a unit loads it
  const FakeUnit& u = it != f->m_units.end() ? it->second : notFound;
  if (auto planted = u.errors.find("Properties"); planted != u.errors.end())
    return sd_bus_error_setf(error, planted->second.c_str(), "refused");
  if (p == "Description") return str(u.description);
  if (p == "LoadState") return str(u.loadState);
  if (p == "ActiveState") return str(u.activeState);
  if (p == "SubState") return str("sub");
  if (p == "FreezerState") return str(u.freezerState);
  if (p == "UnitFileState") return str(u.unitFileState);
  if (p == "CanStop") return sd_bus_message_append(reply, "b", u.canStop);
  if (p == "CanFreeze") return sd_bus_message_append(reply, "b", u.canFreeze);
  if (p == "Requires") return strv(u.requirements);
  if (p == "Requisite") return strv(u.requisites);
  if (p == "BindsTo") return strv(u.bindings);
  if (p == "Wants") return strv(u.wants);
  if (p == "WantedBy") return strv(u.wantedBy);
  if (p == "RequiredBy") return strv({});
  if (p == "User") return str(u.user);
  // An empty execPath gives an array with no entries. With "/usr/bin/foo" there are two: that one
  // with execArgv, and then "/bin/second" with "second" and "x", so a reader that takes the wrong
  // entry is noticed.
  if (p == "ExecStart") {
    int r = sd_bus_message_open_container(reply, 'a', "(sasbttttuii)");
    // Two entries: only the first is the command line shown.
    for (int i = 0; i < 2 && !u.execPath.empty() && r >= 0; ++i) {
      r = sd_bus_message_open_container(reply, 'r', "sasbttttuii");
      if (r >= 0)
        r = sd_bus_message_append(reply, "s", i == 0 ? u.execPath.c_str() : "/bin/second");
      if (r >= 0) r = strv(i == 0 ? u.execArgv : std::vector<std::string>{"second", "x"});
      // The append is variadic and reads 64 bits for each "t", so these zeros need their explicit
      // type.
      if (r >= 0)
        r = sd_bus_message_append(reply, "bttttuii", 0, std::uint64_t{0}, std::uint64_t{0},
                                  std::uint64_t{0}, std::uint64_t{0}, 0u, 0, 0);
      if (r >= 0) r = sd_bus_message_close_container(reply);
    }
    return r < 0 ? r : sd_bus_message_close_container(reply);
  }
  // Reached only for a property that a vtable lists and the chain above does not handle.
  return -EINVAL;
}

// The signatures must agree with what each handler reads and appends, since sd-bus checks calls
// and replies against them.
const sd_bus_vtable kManager[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("ListUnits", "", "a(ssssssouso)", ListUnits, 0),
    SD_BUS_METHOD("ListUnitFiles", "", "a(ss)", ListUnitFiles, 0),
    SD_BUS_METHOD("ListUnitsByPatterns", "asas", "a(ssssssouso)", ListUnitsByPatterns, 0),
    SD_BUS_METHOD("ListUnitsByNames", "as", "a(ssssssouso)", ListUnitsByNames, 0),
    SD_BUS_METHOD("ListUnitFilesByPatterns", "asas", "a(ss)", ListUnitFilesByPatterns, 0),
    SD_BUS_METHOD("GetUnit", "s", "o", GetUnit, 0),
    SD_BUS_METHOD("LoadUnit", "s", "o", LoadUnit, 0),
    SD_BUS_METHOD("StartUnit", "ss", "o", StartUnit, 0),
    SD_BUS_METHOD("StopUnit", "ss", "o", StopUnit, 0),
    SD_BUS_METHOD("FreezeUnit", "s", "", FreezeUnit, 0),
    SD_BUS_METHOD("ThawUnit", "s", "", ThawUnit, 0),
    SD_BUS_VTABLE_END};

// Id has to stay first: sd-bus reads all properties in this order, and the hook in Property is
// meant to run before the others are read. The offset 0 hands the userdata on unchanged, as the
// FakeSystemd pointer.
const sd_bus_vtable kUnit[] = {SD_BUS_VTABLE_START(0),
                               SD_BUS_PROPERTY("Id", "s", Property, 0, 0),
                               SD_BUS_PROPERTY("Description", "s", Property, 0, 0),
                               SD_BUS_PROPERTY("LoadState", "s", Property, 0, 0),
                               SD_BUS_PROPERTY("ActiveState", "s", Property, 0, 0),
                               SD_BUS_PROPERTY("SubState", "s", Property, 0, 0),
                               SD_BUS_PROPERTY("FreezerState", "s", Property, 0, 0),
                               SD_BUS_PROPERTY("UnitFileState", "s", Property, 0, 0),
                               SD_BUS_PROPERTY("CanStop", "b", Property, 0, 0),
                               SD_BUS_PROPERTY("CanFreeze", "b", Property, 0, 0),
                               SD_BUS_PROPERTY("Requires", "as", Property, 0, 0),
                               SD_BUS_PROPERTY("Requisite", "as", Property, 0, 0),
                               SD_BUS_PROPERTY("BindsTo", "as", Property, 0, 0),
                               SD_BUS_PROPERTY("Wants", "as", Property, 0, 0),
                               SD_BUS_PROPERTY("WantedBy", "as", Property, 0, 0),
                               SD_BUS_PROPERTY("RequiredBy", "as", Property, 0, 0),
                               SD_BUS_VTABLE_END};

// Kept apart from kUnit because only paths of services have this interface; FindService sees to
// that.
const sd_bus_vtable kService[] = {SD_BUS_VTABLE_START(0),
                                  SD_BUS_PROPERTY("ExecStart", "a(sasbttttuii)", Property, 0, 0),
                                  SD_BUS_PROPERTY("User", "s", Property, 0, 0), SD_BUS_VTABLE_END};

// Tells sd-bus whether an object exists at the path; 0 means no. The table is not asked, so any
// name that decodes is an object, and Property answers for unknown ones.
int FindUnit(sd_bus*, const char* path, const char*, void* userdata, void** found, sd_bus_error*) {
  if (NameOf(path).empty()) return 0;
  *found = userdata;
  return 1;
}

int FindService(sd_bus* bus, const char* path, const char* interface, void* userdata, void** found,
                sd_bus_error* error) {
  std::string name = NameOf(path);
  // ".service" has 8 characters, and the size test keeps the subtraction from wrapping.
  // "foo.service" has 11, so the part from 3 on is compared.
  if (name.size() < 8 || name.substr(name.size() - 8) != ".service") return 0;
  return FindUnit(bus, path, interface, userdata, found, error);
}

}  // namespace

// The thread is started in the body, not in the initializer list, because the flags it uses are
// declared after m_thread and must exist first. Waiting for m_started makes ok() final by the time
// the constructor returns.
FakeSystemd::FakeSystemd(const std::string& address) {
  m_thread = std::thread(&FakeSystemd::Run, this, address);
  while (!m_started) std::this_thread::yield();
}

// The loop in Run looks at m_stop at least every 20 ms when idle. The join must come before the
// members go, as the thread uses them.
FakeSystemd::~FakeSystemd() {
  m_stop = true;
  if (m_thread.joinable()) m_thread.join();
}

// The connection is made, used and closed on this one thread. Each step runs only if those before
// it succeeded.
void FakeSystemd::Run(std::string address) {
  sd_bus* bus = nullptr;
  int r = sd_bus_new(&bus);
  if (r >= 0) r = sd_bus_set_address(bus, address.c_str());
  // Marks the other end as a message bus, so that sd-bus says hello to it and gets a unique name;
  // without that no name could be requested.
  if (r >= 0) r = sd_bus_set_bus_client(bus, 1);
  if (r >= 0) r = sd_bus_start(bus);
  if (r >= 0)
    r = sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/systemd1",
                                 "org.freedesktop.systemd1.Manager", kManager, this);
  if (r >= 0)
    r = sd_bus_add_fallback_vtable(bus, nullptr, kPrefix, "org.freedesktop.systemd1.Unit", kUnit,
                                   FindUnit, this);
  if (r >= 0)
    r = sd_bus_add_fallback_vtable(bus, nullptr, kPrefix, "org.freedesktop.systemd1.Service",
                                   kService, FindService, this);
  // Requested last, so that a client that sees the name on the bus also finds the objects behind
  // it.
  if (r >= 0) r = sd_bus_request_name(bus, "org.freedesktop.systemd1", 0);
  // Set before m_started, since the constructor stops waiting at that flag and ok() may be read
  // right after.
  m_ready = r >= 0;
  m_started = true;
  while (m_ready && !m_stop) {
    r = sd_bus_process(bus, nullptr);
    if (r < 0) break;
    // More messages may already be queued, so the wait comes only once there is nothing left to
    // process.
    if (r > 0) continue;
    sd_bus_wait(bus, 20000);
  }
  {
    // The calls left unanswered are released before the connection that they came in on is closed.
    std::lock_guard lock(m_mutex);
    for (auto* m : m_unanswered) sd_bus_message_unref(m);
    m_unanswered.clear();
  }
  sd_bus_flush_close_unref(bus);
}

// Also forgets the calls so far, so that Calls() shows only what follows. The silent settings, the
// hook and the count of property reads stay.
void FakeSystemd::SetUnits(std::map<std::string, FakeUnit> units,
                           std::vector<std::pair<std::string, std::string>> extraFiles) {
  std::lock_guard lock(m_mutex);
  m_units = std::move(units);
  m_extraFiles = std::move(extraFiles);
  m_calls.clear();
}

// Gives a copy taken under the lock, so it does not follow later changes. Ask for names that are
// in the table: any other is added to it with the default values.
FakeUnit FakeSystemd::Unit(const std::string& name) {
  std::lock_guard lock(m_mutex);
  return m_units[name];
}

std::vector<FakeCall> FakeSystemd::Calls() {
  std::lock_guard lock(m_mutex);
  return m_calls;
}

}  // namespace tolvane::testing
