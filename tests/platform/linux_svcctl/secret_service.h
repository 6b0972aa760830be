// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's secret store as a test has it: a private session bus, a
// secret service on it, and passwords stored the way the README says.
#pragma once

#include <chrono>
#include <filesystem>
#include <list>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "tests/platform/linux_support/private_bus.h"
#include "tests/platform/linux_support/programs.h"
#include "tests/platform/linux_support/setting.h"
#include "tests/platform/linux_svcctl/samba_peers.h"

namespace tolvane::testing {

// A desktop session of the test's own: a session bus and a secret service
// on it, with an unlocked login keyring.
class SecretService {
 public:
  explicit SecretService(const std::string& dir) : m_dir(dir), m_bus(dir) {
    if (m_bus.address().empty()) return;
    m_settings.emplace_back("DBUS_SESSION_BUS_ADDRESS", m_bus.address());
    m_settings.emplace_back("HOME", dir + "/home");
    m_settings.emplace_back("XDG_DATA_HOME", dir + "/data");
    m_settings.emplace_back("XDG_RUNTIME_DIR", dir + "/runtime");
    for (const char* sub : {"/home", "/data", "/runtime"})
      std::filesystem::create_directories(dir + sub);
    ::chmod((dir + "/runtime").c_str(), 0700);
    // The keyring's own password, which unlocks it.
    m_daemon =
        SpawnWithInput({"gnome-keyring-daemon", "--foreground", "--components=secrets", "--unlock"},
                       MakePassword(), dir + "/keyring.log");
  }
  ~SecretService() {
    if (m_daemon > 0) {
      ::kill(m_daemon, SIGTERM);
      ::waitpid(m_daemon, nullptr, 0);
    }
  }
  bool ok() const { return m_daemon > 0; }

  // Stores a password the way the README says: secret-tool, the password on
  // standard input. Retried while the service is still starting.
  bool Store(const std::vector<std::string>& attributes, const std::string& password) {
    std::vector<std::string> words = {"secret-tool", "store", "--label=Tolvane test"};
    words.insert(words.end(), attributes.begin(), attributes.end());
    for (int i = 0; i < 50; ++i) {
      if (RunWithInput(words, password, m_dir + "/store.log") == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

 private:
  std::string m_dir;
  PrivateBus m_bus;
  std::list<Setting> m_settings;
  pid_t m_daemon = -1;
};

// Why a secret service cannot be had here, or empty.
inline std::string SecretServiceUnavailable() {
  if (!ProgramExists("gnome-keyring-daemon") || !ProgramExists("secret-tool"))
    return "gnome-keyring and secret-tool are not installed (scripts/setup.sh installs them)";
  return {};
}

}  // namespace tolvane::testing
