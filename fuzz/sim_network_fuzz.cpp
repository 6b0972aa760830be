// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated network's loader, and the API faces over whatever it accepts:
// the network browser, the service manager and the registry, each asked with
// every buffer size from nothing to more than enough. A buffer is exactly as
// large as its size says, so that a byte written past it is found.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <strings.h>
#include <vector>

#include "fuzz/check.h"
#include "platform/advapi/registry.h"
#include "platform/advapi/services.h"
#include "platform/backend/backend.h"
#include "platform/netapi/netapi.h"
#include "platform/sim/sim.h"
#include "platform/win32/kernel.h"

namespace {

// Large enough for every size a small description gives; what is bigger is
// asked at a few sizes only, so that one input stays fast.
constexpr DWORD kEverySizeUpTo = 4096;

std::vector<DWORD> SizesUpTo(DWORD needed) {
  std::vector<DWORD> sizes;
  const DWORD last = needed + 16;
  if (last <= kEverySizeUpTo) {
    for (DWORD size = 0; size <= last; ++size) sizes.push_back(size);
  } else {
    for (DWORD size : {DWORD{0}, DWORD{1}, needed / 2, needed - 1, needed, last}) {
      sizes.push_back(size);
    }
  }
  return sizes;
}

// A text that lies wholly inside [begin, end) with its terminator.
void CheckText(const char* text, const std::uint8_t* begin, const std::uint8_t* end) {
  const auto* at = reinterpret_cast<const std::uint8_t*>(text);
  FUZZ_CHECK(at >= begin && at < end);
  FUZZ_CHECK(std::memchr(at, '\0', static_cast<std::size_t>(end - at)) != nullptr);
}

void Browse(const tolvane::sim::NetworkSpec& spec) {
  // Enough for every computer: its entry and its name, which has no more
  // wide characters than UTF-8 bytes.
  DWORD all = 0;
  for (const tolvane::sim::ComputerSpec& computer : spec.computers) {
    all +=
        static_cast<DWORD>(sizeof(SERVER_INFO_100) + (computer.name.size() + 1) * sizeof(wchar_t));
  }
  std::vector<DWORD> sizes = SizesUpTo(all);
  sizes.push_back(MAX_PREFERRED_LENGTH);
  for (DWORD size : sizes) {
    DWORD resume = 0;
    for (int round = 0; round < 64; ++round) {
      LPBYTE block = nullptr;
      DWORD read = 0;
      DWORD total = 0;
      NET_API_STATUS status =
          NetServerEnum(nullptr, 100, &block, size, &read, &total, SV_TYPE_ALL, nullptr, &resume);
      if (block != nullptr) {
        const auto* entries = reinterpret_cast<const SERVER_INFO_100*>(block);
        for (DWORD i = 0; i < read; ++i) FUZZ_CHECK(entries[i].sv100_name != nullptr);
        FUZZ_CHECK(NetApiBufferFree(block) == 0);
      }
      if (status != ERROR_MORE_DATA || resume == 0) break;
    }
  }
}

void Enumerate(SC_HANDLE manager, DWORD type, DWORD state) {
  DWORD needed = 0;
  DWORD returned = 0;
  DWORD resume = 0;
  EnumServicesStatusA(manager, type, state, nullptr, 0, &needed, &returned, &resume);
  for (DWORD size : SizesUpTo(needed)) {
    resume = 0;
    for (int round = 0; round < 64; ++round) {
      auto buffer = std::make_unique<std::uint8_t[]>(size);
      auto* entries = reinterpret_cast<ENUM_SERVICE_STATUSA*>(size > 0 ? buffer.get() : nullptr);
      returned = 0;
      BOOL ok =
          EnumServicesStatusA(manager, type, state, entries, size, &needed, &returned, &resume);
      FUZZ_CHECK(static_cast<std::uint64_t>(returned) * sizeof(ENUM_SERVICE_STATUSA) <= size);
      for (DWORD i = 0; i < returned; ++i) {
        CheckText(entries[i].lpServiceName, buffer.get(), buffer.get() + size);
        CheckText(entries[i].lpDisplayName, buffer.get(), buffer.get() + size);
      }
      if (ok || GetLastError() != ERROR_MORE_DATA || resume == 0 || returned == 0) break;
    }
  }
}

void QueryConfig(SC_HANDLE service) {
  DWORD needed = 0;
  QueryServiceConfigA(service, nullptr, 0, &needed);
  for (DWORD size : SizesUpTo(needed)) {
    auto buffer = std::make_unique<std::uint8_t[]>(size);
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(size > 0 ? buffer.get() : nullptr);
    DWORD asked = 0;
    if (!QueryServiceConfigA(service, config, size, &asked)) continue;
    FUZZ_CHECK(size >= sizeof(QUERY_SERVICE_CONFIGA));
    const std::uint8_t* end = buffer.get() + size;
    CheckText(config->lpBinaryPathName, buffer.get(), end);
    CheckText(config->lpLoadOrderGroup, buffer.get(), end);
    CheckText(config->lpDisplayName, buffer.get(), end);
    if (config->lpServiceStartName != nullptr) {
      CheckText(config->lpServiceStartName, buffer.get(), end);
    }
    // The dependencies: names one after another, ended by an empty one.
    for (const char* name = config->lpDependencies; name != nullptr;) {
      CheckText(name, buffer.get(), end);
      if (*name == '\0') break;
      name += std::strlen(name) + 1;
    }
  }
  SERVICE_STATUS status{};
  QueryServiceStatus(service, &status);
}

void Computer(const std::string& name, const std::vector<tolvane::sim::ServiceSpec>& services) {
  SC_HANDLE manager =
      OpenSCManagerA(name.c_str(), nullptr, SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE);
  if (manager == nullptr) return;
  for (DWORD type : {SERVICE_WIN32, SERVICE_DRIVER}) {
    for (DWORD state : {SERVICE_ACTIVE, SERVICE_INACTIVE, SERVICE_STATE_ALL}) {
      Enumerate(manager, type, state);
    }
  }
  for (const tolvane::sim::ServiceSpec& spec : services) {
    SC_HANDLE service =
        OpenServiceA(manager, spec.name.c_str(), SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS);
    if (service == nullptr) continue;
    QueryConfig(service);
    FUZZ_CHECK(CloseServiceHandle(service));
  }
  FUZZ_CHECK(CloseServiceHandle(manager));
}

void Registry(const std::string& path) {
  // "HKEY_CLASSES_ROOT\\a\\b": the loader accepts only the four roots.
  const std::size_t slash = path.find('\\');
  const std::string root = path.substr(0, slash);
  const std::string sub = slash == std::string::npos ? "" : path.substr(slash + 1);
  HKEY top = HKEY_CLASSES_ROOT;
  if (root.size() == 17 && strncasecmp(root.c_str(), "HKEY_CURRENT_USER", 17) == 0) {
    top = HKEY_CURRENT_USER;
  } else if (root.size() == 18 && strncasecmp(root.c_str(), "HKEY_LOCAL_MACHINE", 18) == 0) {
    top = HKEY_LOCAL_MACHINE;
  } else if (root.size() == 10 && strncasecmp(root.c_str(), "HKEY_USERS", 10) == 0) {
    top = HKEY_USERS;
  }
  HKEY key = nullptr;
  if (RegOpenKeyEx(top, sub.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return;
  LONG needed = 0;
  RegQueryValue(key, nullptr, nullptr, &needed);
  for (DWORD size : SizesUpTo(static_cast<DWORD>(needed))) {
    auto buffer = std::make_unique<char[]>(size);
    LONG inOut = static_cast<LONG>(size);
    if (RegQueryValue(key, nullptr, size > 0 ? buffer.get() : nullptr, &inOut) == ERROR_SUCCESS &&
        size > 0) {
      FUZZ_CHECK(std::memchr(buffer.get(), '\0', size) != nullptr);
    }
  }
  FUZZ_CHECK(RegCloseKey(key) == ERROR_SUCCESS);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  std::optional<tolvane::sim::NetworkSpec> spec = tolvane::sim::ParseText(text, "fuzz.json", error);
  if (!spec) {
    // A refusal always names the file and the line.
    FUZZ_CHECK(error.rfind("fuzz.json:", 0) == 0);
    return 0;
  }
  tolvane::backend::InstallForTesting(tolvane::sim::MakeBackends(*spec));
  Browse(*spec);
  Computer("", {});
  for (const tolvane::sim::ComputerSpec& computer : spec->computers) {
    Computer(computer.name, computer.services);
  }
  for (const auto& [path, value] : spec->registry) Registry(path);
  tolvane::backend::ResetForTesting();
  FUZZ_CHECK(tolvane::advapi::testing::OpenKeyCount() == 0);
  return 0;
}
