// SPDX-License-Identifier: GPL-3.0-or-later
// The back-end interfaces behind the platform's API faces. The faces
// (advapi, netapi, shell) do the platform's bookkeeping once: handle tables,
// access checks, buffer packing, the bytes-needed rule and error codes. A back
// end only answers plain questions in plain C++ terms. Every call is
// synchronous and returns in bounded time; results are platform error codes
// (ERROR_SUCCESS on success).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/text.h"
#include "platform/base/win32types.h"

namespace tolvane::backend {

// ---------------------------------------------------------------- services

// The fields of the platform's SERVICE_STATUS record.
struct ServiceStatus {
  DWORD serviceType = 0;
  DWORD currentState = 0;
  DWORD controlsAccepted = 0;
  DWORD win32ExitCode = 0;
  DWORD serviceSpecificExitCode = 0;
  DWORD checkPoint = 0;
  DWORD waitHint = 0;
};

struct ServiceEntry {
  std::string name;
  std::string displayName;
  ServiceStatus status;
};

// The fields of the platform's QUERY_SERVICE_CONFIG record, strings by value.
struct ServiceConfig {
  DWORD serviceType = 0;
  DWORD startType = 0;
  DWORD errorControl = 0;
  std::string binaryPathName;
  std::string loadOrderGroup;
  DWORD tagId = 0;
  // Service names, and group names written with a leading '+'. Empty means
  // the service depends on nothing (the record's pointer is then NULL).
  std::vector<std::string> dependencies;
  // nullopt: the service names no account (the record's pointer is NULL).
  std::optional<std::string> serviceStartName;
  std::string displayName;
};

// One opened service. The face keeps it alive for as long as the handle lives,
// even after the manager it came from was closed.
class Service {
 public:
  virtual ~Service() = default;
  virtual DWORD QueryStatus(ServiceStatus& status) = 0;
  virtual DWORD QueryConfig(ServiceConfig& config) = 0;
  // Start with no arguments.
  virtual DWORD Start() = 0;
  // SERVICE_CONTROL_STOP (1), _PAUSE (2), _CONTINUE (3), _INTERROGATE (4).
  // On success and on most refusals, status holds the service's status.
  virtual DWORD Control(DWORD control, ServiceStatus& status) = 0;
};

// One computer's service database, opened with some access.
class ServiceManager {
 public:
  virtual ~ServiceManager() = default;
  // Every service whose type has a bit of typeMask and whose state matches
  // stateMask (SERVICE_ACTIVE 1, SERVICE_INACTIVE 2, SERVICE_STATE_ALL 3), in
  // the computer's own enumeration order. A computer that can list only part
  // of what was asked (its services, when its drivers cannot be read) gives
  // that part in entries with the error of the rest.
  virtual DWORD Enumerate(DWORD typeMask, DWORD stateMask, std::vector<ServiceEntry>& entries) = 0;
  // access is the service access mask asked for; the back end refuses with
  // ERROR_ACCESS_DENIED what it will not grant, ERROR_SERVICE_DOES_NOT_EXIST
  // for an unknown name.
  virtual DWORD OpenService(const std::string& name, DWORD access,
                            std::unique_ptr<Service>& service) = 0;
};

class ServiceBackend {
 public:
  virtual ~ServiceBackend() = default;
  // machine: a bare computer name, or empty for the local computer.
  // database: "ServicesActive" (the face maps a NULL name to it).
  // Typical refusals: ERROR_ACCESS_DENIED, RPC_S_SERVER_UNAVAILABLE,
  // ERROR_INVALID_COMPUTERNAME, ERROR_DATABASE_DOES_NOT_EXIST.
  virtual DWORD OpenManager(const std::string& machine, const std::string& database, DWORD access,
                            std::unique_ptr<ServiceManager>& manager) = 0;
};

// ---------------------------------------------------------------- browser

struct ServerEntry {
  std::wstring name;       // a bare computer name
  DWORD platformId = 500;  // PLATFORM_ID_NT
  DWORD type = 0;          // SV_TYPE_* bits; SV_TYPE_NT is 0x1000
};

class BrowserBackend {
 public:
  virtual ~BrowserBackend() = default;
  // The computers the network browser knows whose type has a bit of
  // serverType (0xFFFFFFFF: all), in the browser's order.
  // ERROR_MORE_DATA means the list is incomplete; what was listed so far is in
  // servers. Any other failure leaves servers empty.
  virtual DWORD EnumerateServers(DWORD serverType, std::vector<ServerEntry>& servers) = 0;
};

// ---------------------------------------------------------------- registry

class RegistryBackend {
 public:
  virtual ~RegistryBackend() = default;
  // root: "HKEY_CLASSES_ROOT" and so on; path: a key path with backslashes,
  // compared without regard to letter case. nullopt: the key does not exist.
  // Otherwise the key's default (unnamed) value, nullopt inside when the key
  // has none.
  virtual std::optional<std::optional<std::string>> DefaultValue(const std::string& root,
                                                                 const std::string& path) = 0;
};

// ---------------------------------------------------------------- shell

// The one verb the shell knows: "open" in any letter case, or none at all
// (the default verb).
inline bool IsOpenVerb(std::string_view verb) {
  return verb.empty() || tolvane::text::EqualsIgnoringCase(verb, "open");
}

class ShellBackend {
 public:
  virtual ~ShellBackend() = default;
  // Hand a target (URL, mail-to address, file) to the desktop's opener for
  // the verb. Greater than 32 when the opener took it, else a code of the
  // shell's numbering (2 file not found, 31 no association, ...).
  virtual int Execute(const std::string& verb, const std::string& target, int showCommand) = 0;
  // Start a program with these arguments (argv[0] is the program as written
  // on the command line), directly and without a shell. Greater than 31 when
  // started, else 0 or a code of the same numbering (2 file missing, ...).
  virtual unsigned Spawn(const std::vector<std::string>& argv, int showCommand) = 0;
};

// ---------------------------------------------------------------- in place

// The back ends of this process. Which ones is chosen at start-up, above
// this seam (platform/chooser); the faces only ask for the ones in place.
struct Backends {
  std::shared_ptr<ServiceBackend> services;
  std::shared_ptr<BrowserBackend> browser;
  std::shared_ptr<RegistryBackend> registry;
  std::shared_ptr<ShellBackend> shell;
  // The platform's version word as GetVersion reports it; 0: NT's.
  DWORD version = 0;
};

// The back ends in place; all empty until some are installed.
const Backends& Current();

// Puts the back ends of this process in place, and hands the version word
// and the shell's opener to the parts of the platform that know no back end
// (platform/base/process.h).
void Install(const Backends& backends);

// Tests put their own back ends in place (for example a simulated network
// built in code) and take them away again.
inline void InstallForTesting(const Backends& backends) { Install(backends); }
void ResetForTesting();

}  // namespace tolvane::backend
