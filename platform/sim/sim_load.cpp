// SPDX-License-Identifier: GPL-3.0-or-later
// Turns a JSON description into a NetworkSpec. Every fault is reported with
// the file, the line and the field, and unknown fields are faults too, so
// that a typo never goes unnoticed.
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <set>
#include <sstream>
#include <utility>

#include "platform/base/file_text.h"
#include "platform/base/text.h"
#include "platform/sim/sim.h"
#include "platform/sim/sim_json.h"

namespace tolvane::sim {
namespace {

using json::Value;

constexpr DWORD kAccessDenied = 5;

struct Named {
  const char* name;
  DWORD value;
};

constexpr Named kStates[] = {{"stopped", 1}, {"startPending", 2},    {"stopPending", 3},
                             {"running", 4}, {"continuePending", 5}, {"pausePending", 6},
                             {"paused", 7}};
constexpr Named kStartTypes[] = {
    {"boot", 0}, {"system", 1}, {"automatic", 2}, {"manual", 3}, {"disabled", 4}};
constexpr Named kErrorControls[] = {{"ignore", 0}, {"normal", 1}, {"severe", 2}, {"critical", 3}};
constexpr Named kServiceTypes[] = {{"own", 0x10}, {"shared", 0x20}};
constexpr Named kDriverTypes[] = {{"kernel", 0x01}, {"fileSystem", 0x02}, {"recognizer", 0x08}};

constexpr const char* kRoots[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
                                  "HKEY_USERS"};

std::string Field(const std::string& path, const std::string& key) {
  return path.empty() ? key : path + "." + key;
}

std::string Item(const std::string& path, std::size_t index) {
  return path + "[" + std::to_string(index) + "]";
}

class Loader {
 public:
  Loader(const std::string& name, std::string& error) : m_name(name), m_error(error) {}

  bool Fail(int line, const std::string& path, const std::string& message) {
    std::ostringstream out;
    out << m_name << ":" << line << ": ";
    // A field's name or a character of the file may be anything: escaped, a
    // zero does not end the message, and nothing in it speaks to the
    // terminal.
    if (!path.empty()) out << text::Escaped(path) << ": ";
    out << text::Escaped(message);
    m_error = out.str();
    return false;
  }
  bool Fail(const Value& value, const std::string& path, const std::string& message) {
    return Fail(value.line, path, message);
  }

  bool Network(const Value& root, NetworkSpec& spec) {
    if (!Object(
            root, "",
            {"comment", "localComputer", "version", "browser", "computers", "registry", "shell"})) {
      return false;
    }
    if (const Value* v = Find(root, "version")) {
      if (!Version(*v, "version", spec.version)) return false;
    }
    if (const Value* v = Find(root, "browser")) {
      if (!Browser(*v, "browser", spec.browser)) return false;
    }
    if (const Value* v = Find(root, "computers")) {
      if (!Array(*v, "computers")) return false;
      for (std::size_t i = 0; i < v->items.size(); ++i) {
        ComputerSpec computer;
        if (!Computer(v->items[i], Item("computers", i), computer)) return false;
        spec.computers.push_back(std::move(computer));
      }
    }
    if (const Value* v = Find(root, "localComputer")) {
      std::string name;
      if (!String(*v, "localComputer", name)) return false;
      bool known = false;
      for (const ComputerSpec& computer : spec.computers) {
        known = known || computer.name == name;
      }
      if (!known) return Fail(*v, "localComputer", "no computer is called \"" + name + "\"");
      spec.localComputer = name;
    }
    if (const Value* v = Find(root, "registry")) {
      if (!Registry(*v, "registry", spec.registry)) return false;
    }
    if (const Value* v = Find(root, "shell")) {
      if (!Shell(*v, "shell", spec.shell)) return false;
    }
    return true;
  }

 private:
  static const Value* Find(const Value& object, const char* key) {
    for (const json::Member& member : object.members) {
      if (member.key == key) return &member.value;
    }
    return nullptr;
  }

  bool Object(const Value& value, const std::string& path,
              std::initializer_list<const char*> fields) {
    if (value.kind != Value::Kind::Object) {
      return Fail(value, path.empty() ? "the document" : path, "expected an object ({...})");
    }
    for (const json::Member& member : value.members) {
      bool known = false;
      for (const char* field : fields) known = known || member.key == field;
      if (!known) {
        std::string list;
        for (const char* field : fields) {
          if (std::strcmp(field, "comment") == 0) continue;
          list += list.empty() ? "" : ", ";
          list += field;
        }
        return Fail(member.value, Field(path, member.key),
                    "unknown field (the fields here are " + list + ")");
      }
    }
    if (const Value* comment = Find(value, "comment")) {
      std::string ignored;
      if (!String(*comment, Field(path, "comment"), ignored)) return false;
    }
    return true;
  }

  bool Array(const Value& value, const std::string& path) {
    if (value.kind != Value::Kind::Array) return Fail(value, path, "expected a list ([...])");
    return true;
  }

  bool String(const Value& value, const std::string& path, std::string& out) {
    if (value.kind != Value::Kind::String)
      return Fail(value, path, "expected a text in double quotes");
    out = value.text;
    return true;
  }

  bool Name(const Value& value, const std::string& path, std::string& out) {
    if (!String(value, path, out)) return false;
    if (out.empty()) return Fail(value, path, "a name cannot be empty");
    return true;
  }

  bool Bool(const Value& value, const std::string& path, bool& out) {
    if (value.kind != Value::Kind::Bool) return Fail(value, path, "expected true or false");
    out = value.boolean;
    return true;
  }

  // A whole number in [low, high] as written (no fraction, no exponent).
  static bool WholeNumber(const Value& value, long long low, long long high, long long& out) {
    if (value.kind != Value::Kind::Number) return false;
    const std::string& text = value.text;
    std::size_t i = text[0] == '-' ? 1 : 0;
    if (text.find_first_not_of("0123456789", i) != std::string::npos) return false;
    if (text.size() - i > 12) return false;
    long long magnitude = std::stoll(text.substr(i));
    out = i == 1 ? -magnitude : magnitude;
    return out >= low && out <= high;
  }

  bool Word(const Value& value, const std::string& path, DWORD& out) {
    long long number = 0;
    if (!WholeNumber(value, 0, 0xFFFFFFFFLL, number)) {
      return Fail(value, path, "expected a whole number from 0 to 4294967295");
    }
    out = static_cast<DWORD>(number);
    return true;
  }

  // A name of the table, or a number when numbers are allowed.
  template <std::size_t N>
  bool Choice(const Value& value, const std::string& path, const Named (&table)[N], bool numbers,
              DWORD& out) {
    if (value.kind == Value::Kind::String) {
      for (const Named& entry : table) {
        if (value.text == entry.name) {
          out = entry.value;
          return true;
        }
      }
    } else if (numbers && value.kind == Value::Kind::Number) {
      return Word(value, path, out);
    }
    std::string list;
    for (std::size_t i = 0; i < N; ++i) {
      if (i > 0) list += (i + 1 == N && !numbers) ? " or " : ", ";
      list += table[i].name;
    }
    if (numbers) list += ", or a number";
    return Fail(value, path, "expected one of " + list);
  }

  // false: none; true: access denied; a number: that error.
  bool Fault(const Value& value, const std::string& path, DWORD& out) {
    if (value.kind == Value::Kind::Bool) {
      out = value.boolean ? kAccessDenied : 0;
      return true;
    }
    long long number = 0;
    if (WholeNumber(value, 1, 0xFFFFFFFFLL, number)) {
      out = static_cast<DWORD>(number);
      return true;
    }
    return Fail(value, path, "expected true, false or an error code other than 0");
  }

  bool Version(const Value& value, const std::string& path, DWORD& out) {
    if (value.kind == Value::Kind::String) {
      const std::string& text = value.text;
      if (text.size() > 2 && text.size() <= 10 && text[0] == '0' &&
          (text[1] == 'x' || text[1] == 'X') &&
          text.find_first_not_of("0123456789abcdefABCDEF", 2) == std::string::npos) {
        out = static_cast<DWORD>(std::stoul(text.substr(2), nullptr, 16));
        return true;
      }
      return Fail(value, path, "expected a number, or a text such as \"0x80000004\"");
    }
    return Word(value, path, out);
  }

  bool Browser(const Value& value, const std::string& path, BrowserSpec& spec) {
    if (!Object(value, path, {"comment", "running", "error", "moreDataAfter"})) return false;
    if (const Value* v = Find(value, "running")) {
      if (!Bool(*v, Field(path, "running"), spec.running)) return false;
    }
    if (const Value* v = Find(value, "error")) {
      if (!Fault(*v, Field(path, "error"), spec.error)) return false;
      if (spec.error == 234) {
        return Fail(*v, Field(path, "error"), "a partial list is written \"moreDataAfter\"");
      }
      if (spec.running) {
        return Fail(*v, Field(path, "error"), "an error needs \"running\": false");
      }
    }
    if (const Value* v = Find(value, "moreDataAfter")) {
      DWORD count = 0;
      if (!Word(*v, Field(path, "moreDataAfter"), count)) return false;
      if (!spec.running) {
        return Fail(*v, Field(path, "moreDataAfter"),
                    "a browser that is not running lists nothing");
      }
      spec.moreDataAfter = count;
    }
    return true;
  }

  bool Computer(const Value& value, const std::string& path, ComputerSpec& spec) {
    if (!Object(value, path,
                {"comment", "name", "nt", "reachable", "refuseFullAccess", "platformId", "services",
                 "drivers"})) {
      return false;
    }
    const Value* name = Find(value, "name");
    if (name == nullptr) return Fail(value, Field(path, "name"), "missing");
    if (!Name(*name, Field(path, "name"), spec.name)) return false;
    if (const Value* v = Find(value, "nt")) {
      if (!Bool(*v, Field(path, "nt"), spec.nt)) return false;
    }
    if (const Value* v = Find(value, "reachable")) {
      if (!Bool(*v, Field(path, "reachable"), spec.reachable)) return false;
    }
    if (const Value* v = Find(value, "refuseFullAccess")) {
      if (!Bool(*v, Field(path, "refuseFullAccess"), spec.refuseFullAccess)) return false;
    }
    if (const Value* v = Find(value, "platformId")) {
      if (!Word(*v, Field(path, "platformId"), spec.platformId)) return false;
    }
    std::set<std::string> names;  // one name space for services and drivers
    for (const char* list : {"services", "drivers"}) {
      const Value* v = Find(value, list);
      if (v == nullptr) continue;
      std::string listPath = Field(path, list);
      if (!Array(*v, listPath)) return false;
      bool drivers = std::strcmp(list, "drivers") == 0;
      for (std::size_t i = 0; i < v->items.size(); ++i) {
        ServiceSpec service;
        std::string itemPath = Item(listPath, i);
        if (!Service(v->items[i], itemPath, drivers, service)) return false;
        if (!names.insert(text::ToLower(service.name)).second) {
          return Fail(*Find(v->items[i], "name"), Field(itemPath, "name"),
                      "another service or driver of " + spec.name + " is already called \"" +
                          service.name + "\"");
        }
        spec.services.push_back(std::move(service));
      }
    }
    return true;
  }

  bool Service(const Value& value, const std::string& path, bool driver, ServiceSpec& spec) {
    if (!Object(value, path,
                {"comment",
                 "name",
                 "displayName",
                 "type",
                 "state",
                 "startType",
                 "errorControl",
                 "binaryPath",
                 "loadOrderGroup",
                 "tagId",
                 "startName",
                 "dependencies",
                 "accepts",
                 "pendingReads",
                 "failsToStart",
                 "openRefused",
                 "configUnreadable",
                 "configGrows",
                 "refuseStart",
                 "refuseControl",
                 "appearsAfterListings"})) {
      return false;
    }
    const Value* name = Find(value, "name");
    if (name == nullptr) return Fail(value, Field(path, "name"), "missing");
    if (!Name(*name, Field(path, "name"), spec.name)) return false;
    spec.displayName = spec.name;
    if (const Value* v = Find(value, "displayName")) {
      if (!String(*v, Field(path, "displayName"), spec.displayName)) return false;
    }
    spec.type = driver ? 0x01 : 0x10;
    if (const Value* v = Find(value, "type")) {
      bool ok = driver ? Choice(*v, Field(path, "type"), kDriverTypes, false, spec.type)
                       : Choice(*v, Field(path, "type"), kServiceTypes, false, spec.type);
      if (!ok) {
        auto named = [&](const auto& table) {
          for (const Named& other : table) {
            if (v->kind == Value::Kind::String && v->text == other.name) return true;
          }
          return false;
        };
        if (driver && named(kServiceTypes)) {
          m_error += " (services are listed under \"services\")";
        } else if (!driver && named(kDriverTypes)) {
          m_error += " (drivers are listed under \"drivers\")";
        }
        return false;
      }
    }
    if (const Value* v = Find(value, "state")) {
      if (!Choice(*v, Field(path, "state"), kStates, true, spec.state)) return false;
    }
    if (const Value* v = Find(value, "startType")) {
      if (!Choice(*v, Field(path, "startType"), kStartTypes, true, spec.startType)) return false;
    }
    if (const Value* v = Find(value, "errorControl")) {
      if (!Choice(*v, Field(path, "errorControl"), kErrorControls, true, spec.errorControl)) {
        return false;
      }
    }
    if (const Value* v = Find(value, "binaryPath")) {
      if (!String(*v, Field(path, "binaryPath"), spec.binaryPath)) return false;
    }
    if (const Value* v = Find(value, "loadOrderGroup")) {
      if (!String(*v, Field(path, "loadOrderGroup"), spec.loadOrderGroup)) return false;
    }
    if (const Value* v = Find(value, "tagId")) {
      if (!Word(*v, Field(path, "tagId"), spec.tagId)) return false;
    }
    if (const Value* v = Find(value, "startName")) {
      if (v->kind != Value::Kind::Null) {
        std::string account;
        if (!String(*v, Field(path, "startName"), account)) return false;
        spec.startName = account;
      }
    }
    if (const Value* v = Find(value, "dependencies")) {
      std::string listPath = Field(path, "dependencies");
      if (!Array(*v, listPath)) return false;
      for (std::size_t i = 0; i < v->items.size(); ++i) {
        std::string dependency;
        if (!String(v->items[i], Item(listPath, i), dependency)) return false;
        if (dependency.empty() || dependency == "+") {
          return Fail(v->items[i], Item(listPath, i),
                      "a dependency needs a name (a group is written \"+Name\")");
        }
        spec.dependencies.push_back(dependency);
      }
    }
    if (const Value* v = Find(value, "accepts")) {
      std::string listPath = Field(path, "accepts");
      if (!Array(*v, listPath)) return false;
      spec.acceptsStop = false;
      for (std::size_t i = 0; i < v->items.size(); ++i) {
        const Value& item = v->items[i];
        if (item.kind == Value::Kind::String && item.text == "stop") {
          spec.acceptsStop = true;
        } else if (item.kind == Value::Kind::String && item.text == "pauseContinue") {
          if (driver) return Fail(item, Item(listPath, i), "drivers accept no pause");
          spec.acceptsPauseContinue = true;
        } else {
          return Fail(item, Item(listPath, i), "expected stop or pauseContinue");
        }
      }
    }
    if (const Value* v = Find(value, "pendingReads")) {
      if (!Word(*v, Field(path, "pendingReads"), spec.pendingReads)) return false;
    }
    if (const Value* v = Find(value, "failsToStart")) {
      if (!Bool(*v, Field(path, "failsToStart"), spec.failsToStart)) return false;
    }
    if (const Value* v = Find(value, "openRefused")) {
      if (!Bool(*v, Field(path, "openRefused"), spec.openRefused)) return false;
    }
    if (const Value* v = Find(value, "configUnreadable")) {
      if (!Fault(*v, Field(path, "configUnreadable"), spec.configUnreadable)) return false;
    }
    if (const Value* v = Find(value, "configGrows")) {
      if (v->kind == Value::Kind::Bool) {
        spec.configGrowth = v->boolean ? " --reconfigured" : "";
      } else if (v->kind == Value::Kind::String && !v->text.empty()) {
        spec.configGrowth = v->text;
      } else {
        return Fail(*v, Field(path, "configGrows"),
                    "expected true, false or the text the binary path grows by");
      }
    }
    if (const Value* v = Find(value, "refuseStart")) {
      if (!Fault(*v, Field(path, "refuseStart"), spec.startRefused)) return false;
    }
    if (const Value* v = Find(value, "refuseControl")) {
      if (!Fault(*v, Field(path, "refuseControl"), spec.controlRefused)) return false;
    }
    if (const Value* v = Find(value, "appearsAfterListings")) {
      if (!Word(*v, Field(path, "appearsAfterListings"), spec.appearsAfterListings)) {
        return false;
      }
    }
    return true;
  }

  bool Registry(const Value& value, const std::string& path,
                std::map<std::string, std::optional<std::string>>& registry) {
    if (value.kind != Value::Kind::Object) return Fail(value, path, "expected an object ({...})");
    std::set<std::string> seen;
    for (const json::Member& member : value.members) {
      std::string keyPath = Field(path, member.key);
      bool rooted = false;
      for (const char* root : kRoots) {
        std::string prefix = text::ToLower(root);
        std::string key = text::ToLower(member.key);
        rooted = rooted || key == prefix || key.rfind(prefix + "\\", 0) == 0;
      }
      if (!rooted) {
        return Fail(member.value, keyPath,
                    "a key path begins with HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, "
                    "HKEY_LOCAL_MACHINE or HKEY_USERS and a backslash (\\\\ in JSON)");
      }
      if (!seen.insert(text::ToLower(member.key)).second) {
        return Fail(member.value, keyPath, "key given twice (key paths ignore letter case)");
      }
      if (member.value.kind == Value::Kind::Null) {
        registry[member.key] = std::nullopt;
      } else {
        std::string text;
        if (!String(member.value, keyPath, text)) return false;
        registry[member.key] = text;
      }
    }
    return true;
  }

  bool Shell(const Value& value, const std::string& path, ShellSpec& spec) {
    if (!Object(value, path, {"comment", "executeResult", "execute", "spawnResult", "spawn"})) {
      return false;
    }
    long long number = 0;
    if (const Value* v = Find(value, "executeResult")) {
      if (!WholeNumber(*v, INT32_MIN, INT32_MAX, number)) {
        return Fail(*v, Field(path, "executeResult"), "expected a whole number");
      }
      spec.executeResult = static_cast<int>(number);
    }
    if (const Value* v = Find(value, "spawnResult")) {
      if (!WholeNumber(*v, 0, UINT32_MAX, number)) {
        return Fail(*v, Field(path, "spawnResult"), "expected a whole number from 0 to 4294967295");
      }
      spec.spawnResult = static_cast<unsigned>(number);
    }
    if (const Value* v = Find(value, "execute")) {
      std::string tablePath = Field(path, "execute");
      if (v->kind != Value::Kind::Object) return Fail(*v, tablePath, "expected an object ({...})");
      for (const json::Member& member : v->members) {
        if (!WholeNumber(member.value, INT32_MIN, INT32_MAX, number)) {
          return Fail(member.value, Field(tablePath, member.key), "expected a whole number");
        }
        spec.execute[member.key] = static_cast<int>(number);
      }
    }
    if (const Value* v = Find(value, "spawn")) {
      std::string tablePath = Field(path, "spawn");
      if (v->kind != Value::Kind::Object) return Fail(*v, tablePath, "expected an object ({...})");
      for (const json::Member& member : v->members) {
        if (!WholeNumber(member.value, 0, UINT32_MAX, number)) {
          return Fail(member.value, Field(tablePath, member.key),
                      "expected a whole number from 0 to 4294967295");
        }
        spec.spawn[member.key] = static_cast<unsigned>(number);
      }
    }
    return true;
  }

  const std::string& m_name;
  std::string& m_error;
};

}  // namespace

std::optional<NetworkSpec> ParseText(const std::string& text, const std::string& name,
                                     std::string& error) {
  json::Value root;
  json::ParseError fault;
  Loader loader(name, error);
  if (!json::Parse(text, root, fault)) {
    loader.Fail(fault.line, fault.path, fault.message);
    return std::nullopt;
  }
  NetworkSpec spec;
  if (!loader.Network(root, spec)) return std::nullopt;
  return spec;
}

std::optional<backend::Backends> LoadText(const std::string& text, const std::string& name,
                                          std::string& error) {
  std::optional<NetworkSpec> spec = ParseText(text, name, error);
  if (!spec) return std::nullopt;
  return MakeBackends(*spec);
}

std::optional<backend::Backends> LoadFile(const std::string& path, std::string& error) {
  // Every failure, a folder's or a FIFO's included, is told with its reason
  // rather than read as an empty text or waited on.
  std::string text, why;
  if (files::ReadFileText(path, kNetworkFileBytes, text, why) != 0) {
    error = path + ": cannot be read: " + why;
    return std::nullopt;
  }
  return LoadText(text, path, error);
}

}  // namespace tolvane::sim
