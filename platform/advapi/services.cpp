// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/advapi/services.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/base/platform_calls.h"
#include "platform/base/text.h"
#include "platform/base/trace.h"
#include "platform/base/utf8.h"
#include "platform/win32/kernel.h"

namespace {

using tolvane::advapi::testing::HandleCounts;
using tolvane::advapi::testing::HandleKind;
namespace backend = tolvane::backend;

// Every type bit an enumeration may ask for.
constexpr DWORD kAllServiceTypes = SERVICE_WIN32 | SERVICE_DRIVER;

// The names a manager's enumerations showed in another form than the back
// end gave them, so that opening the shown name opens what was listed.
using ShownNames = std::map<std::string, std::string>;

struct HandleEntry {
  HandleKind kind = HandleKind::None;
  DWORD access = 0;
  std::shared_ptr<ShownNames> shown;
  // Shared so that a call in progress keeps its object even when another
  // thread closes the handle meanwhile.
  std::shared_ptr<backend::ServiceManager> manager;
  std::shared_ptr<backend::Service> service;
};

std::mutex g_mutex;
std::map<std::uintptr_t, HandleEntry> g_handles;
// Handle values are never reused, so a handle used after it was closed is
// told apart from whatever was opened later.
std::uintptr_t g_nextHandle = 0x5C0000;
HandleCounts g_counts;

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

SC_HANDLE FailHandle(DWORD error) {
  SetLastError(error);
  return nullptr;
}

SC_HANDLE AddHandle(HandleEntry entry) {
  std::lock_guard lock(g_mutex);
  std::uintptr_t value = g_nextHandle;
  g_nextHandle += 8;
  if (entry.kind == HandleKind::Manager) {
    ++g_counts.managersOpened;
  } else {
    ++g_counts.servicesOpened;
  }
  g_handles.emplace(value, std::move(entry));
  return reinterpret_cast<SC_HANDLE>(value);
}

// The entry of an open handle of the wanted kind that carries the right;
// ERROR_INVALID_HANDLE or ERROR_ACCESS_DENIED otherwise.
DWORD Acquire(SC_HANDLE handle, HandleKind kind, DWORD right, HandleEntry& entry) {
  std::lock_guard lock(g_mutex);
  auto it = g_handles.find(reinterpret_cast<std::uintptr_t>(handle));
  if (handle == nullptr || it == g_handles.end() || it->second.kind != kind) {
    return ERROR_INVALID_HANDLE;
  }
  if ((it->second.access & right) != right) return ERROR_ACCESS_DENIED;
  entry = it->second;
  return ERROR_SUCCESS;
}

template <typename Record>
bool IsAligned(const void* buffer) {
  return reinterpret_cast<std::uintptr_t>(buffer) % alignof(Record) == 0;
}

// Bytes an enumeration entry takes: the record and its two strings.
std::size_t EntrySize(const backend::ServiceEntry& entry) {
  return sizeof(ENUM_SERVICE_STATUSA) + entry.name.size() + 1 + entry.displayName.size() + 1;
}

SERVICE_STATUS ToRecord(const backend::ServiceStatus& status) {
  SERVICE_STATUS record{};
  record.dwServiceType = status.serviceType;
  record.dwCurrentState = status.currentState;
  record.dwControlsAccepted = status.controlsAccepted;
  record.dwWin32ExitCode = status.win32ExitCode;
  record.dwServiceSpecificExitCode = status.serviceSpecificExitCode;
  record.dwCheckPoint = status.checkPoint;
  record.dwWaitHint = status.waitHint;
  return record;
}

// Copies text with its terminating zero to cursor and moves cursor past it.
char* PutString(char*& cursor, const std::string& text) {
  char* start = cursor;
  std::memcpy(cursor, text.c_str(), text.size() + 1);
  cursor += text.size() + 1;
  return start;
}

// A dependency list without empty names, which would end the packed list
// early.
std::vector<std::string> NonEmptyNames(const std::vector<std::string>& names) {
  std::vector<std::string> result;
  for (const std::string& name : names) {
    if (!name.empty()) result.push_back(name);
  }
  return result;
}

std::size_t ConfigSize(const backend::ServiceConfig& config,
                       const std::vector<std::string>& dependencies) {
  std::size_t size = sizeof(QUERY_SERVICE_CONFIGA);
  size += config.binaryPathName.size() + 1;
  size += config.loadOrderGroup.size() + 1;
  if (!dependencies.empty()) {
    for (const std::string& name : dependencies) size += name.size() + 1;
    size += 1;  // the empty name that ends the list
  }
  if (config.serviceStartName) size += config.serviceStartName->size() + 1;
  size += config.displayName.size() + 1;
  return size;
}

constexpr std::size_t kMaxBytes = std::numeric_limits<DWORD>::max();

// What a peer's text may be as the platform hands it on: service names,
// display names, accounts and groups at most the platform's 256 characters;
// a command line at most its 32,767; a dependency list at most 1,024 names,
// far more than any service has. A control character is shown as '?': a
// name with a zero in it would end early, and a list shows no line breaks.
constexpr std::size_t kNameCharacters = 256;
constexpr std::size_t kCommandLineCharacters = 32767;
constexpr std::size_t kDependencies = 1024;

std::string Shown(std::string_view text, std::size_t characters) {
  std::string shown = tolvane::text::CutToCharacters(text, characters);
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return shown;
}

// The entries as the caller is handed them, their names noted where shown
// otherwise. Of two names that would be shown alike, the first is listed.
std::vector<backend::ServiceEntry> AsShown(std::vector<backend::ServiceEntry> entries,
                                           ShownNames& shown) {
  std::vector<backend::ServiceEntry> out;
  out.reserve(entries.size());
  for (auto& e : entries) {
    std::string name = Shown(e.name, kNameCharacters);
    if (name != e.name) {
      auto [it, added] = shown.emplace(name, e.name);
      if (!added && it->second != e.name) continue;
    } else if (auto it = shown.find(name); it != shown.end() && it->second != e.name) {
      continue;
    }
    e.name = std::move(name);
    e.displayName = Shown(e.displayName, kNameCharacters);
    out.push_back(std::move(e));
  }
  return out;
}

// A configuration as the caller is handed it.
void Shown(backend::ServiceConfig& config) {
  config.binaryPathName = Shown(config.binaryPathName, kCommandLineCharacters);
  config.loadOrderGroup = Shown(config.loadOrderGroup, kNameCharacters);
  if (config.dependencies.size() > kDependencies) config.dependencies.resize(kDependencies);
  for (std::string& name : config.dependencies) name = Shown(name, kNameCharacters);
  if (config.serviceStartName)
    config.serviceStartName = Shown(*config.serviceStartName, kNameCharacters);
  config.displayName = Shown(config.displayName, kNameCharacters);
}

}  // namespace

SC_HANDLE OpenSCManagerA(LPCSTR machine, LPCSTR database, DWORD access) {
  std::string name = machine != nullptr ? machine : "";
  if (name.rfind("\\\\", 0) == 0) name.erase(0, 2);
  if (database != nullptr &&
      !tolvane::text::EqualsIgnoringCase(database, SERVICES_ACTIVE_DATABASEA)) {
    return FailHandle(ERROR_DATABASE_DOES_NOT_EXIST);
  }
  const auto& services = backend::Current().services;
  if (!services) return FailHandle(RPC_S_SERVER_UNAVAILABLE);

  // A refresh begins: a failure reported in the last one is reported again.
  tolvane::trace::NewRound();
  std::unique_ptr<backend::ServiceManager> manager;
  DWORD error = tolvane::calls::Run(
      [&] { return services->OpenManager(name, SERVICES_ACTIVE_DATABASEA, access, manager); });
  if (error != ERROR_SUCCESS) return FailHandle(error);
  if (!manager) return FailHandle(RPC_S_SERVER_UNAVAILABLE);
  return AddHandle(HandleEntry{HandleKind::Manager, access, std::make_shared<ShownNames>(),
                               std::move(manager), nullptr});
}

BOOL EnumServicesStatusA(SC_HANDLE manager, DWORD serviceType, DWORD serviceState,
                         LPENUM_SERVICE_STATUSA buffer, DWORD bufferSize, LPDWORD bytesNeeded,
                         LPDWORD returned, LPDWORD resume) {
  HandleEntry entry;
  DWORD error = Acquire(manager, HandleKind::Manager, SC_MANAGER_ENUMERATE_SERVICE, entry);
  if (error != ERROR_SUCCESS) return Fail(error);
  if (bytesNeeded == nullptr || returned == nullptr) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  *bytesNeeded = 0;
  *returned = 0;
  if ((serviceType & kAllServiceTypes) == 0 || (serviceType & ~kAllServiceTypes) != 0 ||
      serviceState == 0 || serviceState > SERVICE_STATE_ALL) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  if ((buffer == nullptr && bufferSize != 0) || !IsAligned<ENUM_SERVICE_STATUSA>(buffer)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }

  std::vector<backend::ServiceEntry> listed;
  error = tolvane::calls::Run(
      [&] { return entry.manager->Enumerate(serviceType, serviceState, listed); });
  // A computer that lists part of what was asked (its services when its
  // drivers cannot be read, say) gives those, and the error of the rest:
  // the bytes needed cover what could be listed, and a call that delivers
  // it all still fails with that error.
  if (error != ERROR_SUCCESS && listed.empty()) return Fail(error);
  std::vector<backend::ServiceEntry> entries;
  {
    std::lock_guard lock(g_mutex);
    entries = AsShown(std::move(listed), *entry.shown);
  }

  std::size_t next = resume != nullptr ? *resume : 0;
  if (next > entries.size()) next = entries.size();

  // Records grow from the front of the buffer and their strings from the
  // back, so that a buffer of exactly the reported size holds every entry.
  auto* bytes = reinterpret_cast<char*>(buffer);
  std::size_t front = 0;
  std::size_t back = bufferSize;
  DWORD delivered = 0;
  for (; next < entries.size(); ++next) {
    const backend::ServiceEntry& service = entries[next];
    std::size_t strings = service.name.size() + 1 + service.displayName.size() + 1;
    if (back - front < sizeof(ENUM_SERVICE_STATUSA) + strings) break;
    back -= strings;
    char* cursor = bytes + back;
    ENUM_SERVICE_STATUSA& record = buffer[delivered];
    record.lpServiceName = PutString(cursor, service.name);
    record.lpDisplayName = PutString(cursor, service.displayName);
    record.ServiceStatus = ToRecord(service.status);
    front += sizeof(ENUM_SERVICE_STATUSA);
    ++delivered;
  }
  *returned = delivered;

  if (next < entries.size()) {
    std::size_t rest = 0;
    for (std::size_t i = next; i < entries.size(); ++i) {
      rest += EntrySize(entries[i]);
    }
    if (rest > kMaxBytes) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    *bytesNeeded = static_cast<DWORD>(rest);
    if (resume != nullptr) *resume = static_cast<DWORD>(next);
    return Fail(ERROR_MORE_DATA);
  }
  if (resume != nullptr) *resume = 0;
  if (error != ERROR_SUCCESS) return Fail(error);
  return TRUE;
}

SC_HANDLE OpenServiceA(SC_HANDLE manager, LPCSTR serviceName, DWORD access) {
  HandleEntry entry;
  DWORD error = Acquire(manager, HandleKind::Manager, SC_MANAGER_CONNECT, entry);
  if (error != ERROR_SUCCESS) return FailHandle(error);
  if (serviceName == nullptr) return FailHandle(ERROR_INVALID_PARAMETER);
  if (*serviceName == '\0') return FailHandle(ERROR_INVALID_NAME);

  std::string name = serviceName;
  {
    std::lock_guard lock(g_mutex);
    if (auto it = entry.shown->find(name); it != entry.shown->end()) name = it->second;
  }
  std::unique_ptr<backend::Service> service;
  error = tolvane::calls::Run([&] { return entry.manager->OpenService(name, access, service); });
  if (error != ERROR_SUCCESS) return FailHandle(error);
  if (!service) return FailHandle(ERROR_SERVICE_DOES_NOT_EXIST);
  return AddHandle(HandleEntry{HandleKind::Service, access, nullptr, nullptr, std::move(service)});
}

BOOL QueryServiceConfigA(SC_HANDLE service, LPQUERY_SERVICE_CONFIGA config, DWORD bufferSize,
                         LPDWORD bytesNeeded) {
  HandleEntry entry;
  DWORD error = Acquire(service, HandleKind::Service, SERVICE_QUERY_CONFIG, entry);
  if (error != ERROR_SUCCESS) return Fail(error);
  if (bytesNeeded == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  *bytesNeeded = 0;

  backend::ServiceConfig values;
  error = tolvane::calls::Run([&] { return entry.service->QueryConfig(values); });
  if (error != ERROR_SUCCESS) return Fail(error);
  Shown(values);

  std::vector<std::string> dependencies = NonEmptyNames(values.dependencies);
  std::size_t size = ConfigSize(values, dependencies);
  if (size > kMaxBytes) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  if (config == nullptr || bufferSize < size) {
    *bytesNeeded = static_cast<DWORD>(size);
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  if (!IsAligned<QUERY_SERVICE_CONFIGA>(config)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }

  QUERY_SERVICE_CONFIGA record{};
  record.dwServiceType = values.serviceType;
  record.dwStartType = values.startType;
  record.dwErrorControl = values.errorControl;
  record.dwTagId = values.tagId;
  char* cursor = reinterpret_cast<char*>(config) + sizeof(QUERY_SERVICE_CONFIGA);
  record.lpBinaryPathName = PutString(cursor, values.binaryPathName);
  record.lpLoadOrderGroup = PutString(cursor, values.loadOrderGroup);
  record.lpDependencies = nullptr;
  if (!dependencies.empty()) {
    record.lpDependencies = cursor;
    for (const std::string& name : dependencies) PutString(cursor, name);
    *cursor++ = '\0';
  }
  record.lpServiceStartName = nullptr;
  if (values.serviceStartName) {
    record.lpServiceStartName = PutString(cursor, *values.serviceStartName);
  }
  record.lpDisplayName = PutString(cursor, values.displayName);
  *config = record;
  return TRUE;
}

BOOL QueryServiceStatus(SC_HANDLE service, LPSERVICE_STATUS status) {
  HandleEntry entry;
  DWORD error = Acquire(service, HandleKind::Service, SERVICE_QUERY_STATUS, entry);
  if (error != ERROR_SUCCESS) return Fail(error);
  if (status == nullptr) return Fail(ERROR_INVALID_PARAMETER);

  backend::ServiceStatus values;
  error = tolvane::calls::Run([&] { return entry.service->QueryStatus(values); });
  if (error != ERROR_SUCCESS) return Fail(error);
  *status = ToRecord(values);
  return TRUE;
}

BOOL ControlService(SC_HANDLE service, DWORD control, LPSERVICE_STATUS status) {
  DWORD right = 0;
  switch (control) {
    case SERVICE_CONTROL_STOP:
      right = SERVICE_STOP;
      break;
    case SERVICE_CONTROL_PAUSE:
    case SERVICE_CONTROL_CONTINUE:
      right = SERVICE_PAUSE_CONTINUE;
      break;
    case SERVICE_CONTROL_INTERROGATE:
      right = SERVICE_INTERROGATE;
      break;
    default:
      break;
  }
  HandleEntry entry;
  DWORD error = Acquire(service, HandleKind::Service, 0, entry);
  if (error != ERROR_SUCCESS) return Fail(error);
  if (status == nullptr || right == 0) return Fail(ERROR_INVALID_PARAMETER);
  if ((entry.access & right) != right) return Fail(ERROR_ACCESS_DENIED);

  backend::ServiceStatus values;
  tolvane::trace::NewRound();  // a request of its own
  error = tolvane::calls::Run([&] { return entry.service->Control(control, values); });
  // A refusal because of the service's state still tells that state.
  if (error == ERROR_SUCCESS || error == ERROR_INVALID_SERVICE_CONTROL ||
      error == ERROR_SERVICE_CANNOT_ACCEPT_CTRL || error == ERROR_SERVICE_NOT_ACTIVE) {
    *status = ToRecord(values);
  }
  if (error != ERROR_SUCCESS) return Fail(error);
  return TRUE;
}

BOOL StartServiceA(SC_HANDLE service, DWORD argc, LPCSTR* /*argv*/) {
  HandleEntry entry;
  DWORD error = Acquire(service, HandleKind::Service, SERVICE_START, entry);
  if (error != ERROR_SUCCESS) return Fail(error);
  // Refused rather than dropped: a service started without the arguments it
  // was given would not be the start that was asked for.
  if (argc != 0) return Fail(ERROR_INVALID_PARAMETER);
  tolvane::trace::NewRound();  // a request of its own
  error = tolvane::calls::Run([&] { return entry.service->Start(); });
  if (error != ERROR_SUCCESS) return Fail(error);
  return TRUE;
}

BOOL CloseServiceHandle(SC_HANDLE handle) {
  HandleEntry closed;
  {
    std::lock_guard lock(g_mutex);
    auto it = g_handles.find(reinterpret_cast<std::uintptr_t>(handle));
    if (handle == nullptr || it == g_handles.end()) {
      ++g_counts.failedCloses;
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    if (it->second.kind == HandleKind::Manager) {
      ++g_counts.managersClosed;
    } else {
      ++g_counts.servicesClosed;
    }
    closed = std::move(it->second);
    g_handles.erase(it);
  }
  // The back-end object goes here, outside the lock and on the call thread:
  // releasing it may talk to the computer it belongs to.
  tolvane::calls::Run([&] { closed = HandleEntry{}; });
  return TRUE;
}

namespace tolvane::advapi::testing {

HandleKind KindOf(SC_HANDLE handle) {
  std::lock_guard lock(g_mutex);
  auto it = g_handles.find(reinterpret_cast<std::uintptr_t>(handle));
  if (handle == nullptr || it == g_handles.end()) return HandleKind::None;
  return it->second.kind;
}

HandleCounts GetHandleCounts() {
  std::lock_guard lock(g_mutex);
  HandleCounts counts = g_counts;
  counts.openManagers = 0;
  counts.openServices = 0;
  for (const auto& [value, entry] : g_handles) {
    if (entry.kind == HandleKind::Manager) {
      ++counts.openManagers;
    } else {
      ++counts.openServices;
    }
  }
  return counts;
}

void ResetHandleCounters() {
  std::lock_guard lock(g_mutex);
  g_counts = HandleCounts{};
}

}  // namespace tolvane::advapi::testing
