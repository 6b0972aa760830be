// A real systemd computer in one of the test's network namespaces: the
// Debian tree of scripts/prepare-systemd-root.sh booted by systemd-nspawn on
// an overlay of its own (the tree itself is never changed), with its sshd on
// the namespace's address, a host key and the user's key of the test.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/linux_systemd/private_bus.h"

namespace tolvane::testing {

inline std::string SystemdTree() {
  const char* tree = std::getenv("TOLVANE_SYSTEMD_TREE");
  return tree != nullptr && *tree ? tree : "/var/cache/tolvane/systemd-root";
}

// Why no container can be booted here; empty when one can.
inline std::string WhyNoContainer() {
  if (::geteuid() != 0) return "booting a container needs root";
  if (!ProgramExists("systemd-nspawn"))
    return "systemd-nspawn (package systemd-container) is not installed";
  if (!std::filesystem::exists(SystemdTree() + "/.tolvane-packages"))
    return "no systemd tree at " + SystemdTree() +
           " (scripts/prepare-systemd-root.sh makes it, as root)";
  return {};
}

struct Container {
  std::string dir;  // the test's files for it
  std::string hostName;
  std::string address;        // where its sshd listens, in holder's namespace
  std::string hostKey;        // a private key; ".pub" beside it
  std::string authorizedKeys;
  pid_t nspawn = -1;
  std::string cgroup;
  std::string log;

  bool Boot(pid_t holder) {
    namespace fs = std::filesystem;
    WriteFile(dir + "/sshd.conf", "ListenAddress " + address +
                                      "\nHostKey /etc/ssh/tolvane_host_key\n"
                                      "PasswordAuthentication no\nPermitRootLogin prohibit-password\n");
    log = dir + "/boot.log";
    // A group of its own, so that its processes are its own.
    cgroup = "/sys/fs/cgroup/unified/tolvane-net-" + std::to_string(::getpid()) + "-" + hostName;
    if (!fs::exists("/sys/fs/cgroup/unified"))
      cgroup = "/sys/fs/cgroup/tolvane-net-" + std::to_string(::getpid()) + "-" + hostName;
    std::error_code ignored;
    fs::create_directories(cgroup, ignored);
    std::vector<std::string> words = {
        "systemd-nspawn", "--register=no", "--keep-unit", "--quiet", "--volatile=overlay",
        "-D", SystemdTree(), "-b", "--hostname=" + hostName,
        "--network-namespace-path=/proc/" + std::to_string(holder) + "/ns/net",
        "--bind-ro=" + dir + "/sshd.conf:/etc/ssh/sshd_config.d/tolvane.conf",
        "--bind-ro=" + hostKey + ":/etc/ssh/tolvane_host_key",
        "--bind-ro=" + hostKey + ".pub:/etc/ssh/tolvane_host_key.pub",
        "--bind-ro=" + authorizedKeys + ":/root/.ssh/authorized_keys"};
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    nspawn = ::fork();
    if (nspawn == 0) {
      std::ofstream(cgroup + "/cgroup.procs") << ::getpid() << "\n";
      int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int in = ::open("/dev/null", O_RDONLY);
      ::dup2(in, 0);
      ::dup2(out, 1);
      ::dup2(out, 2);
      // The host's cgroup layout is mixed; freezing needs the unified one.
      ::setenv("SYSTEMD_NSPAWN_UNIFIED_HIERARCHY", "1", 1);
      ::execvp(argv[0], argv.data());
      ::_exit(127);
    }
    return nspawn > 0;
  }

  void Halt() {
    using Clock = std::chrono::steady_clock;
    if (nspawn > 0) {
      // nspawn halts the container on SIGTERM.
      ::kill(nspawn, SIGTERM);
      auto deadline = Clock::now() + std::chrono::seconds(15);
      while (::waitpid(nspawn, nullptr, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
          ::kill(nspawn, SIGKILL);
          ::waitpid(nspawn, nullptr, 0);
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      nspawn = -1;
    }
    namespace fs = std::filesystem;
    if (!cgroup.empty() && fs::exists(cgroup)) {
      std::vector<fs::path> groups;
      for (const auto& e : fs::recursive_directory_iterator(cgroup))
        if (e.is_directory()) groups.push_back(e.path());
      std::sort(groups.rbegin(), groups.rend());  // the deepest first
      for (const auto& g : groups) ::rmdir(g.c_str());
      ::rmdir(cgroup.c_str());
    }
  }
};

}  // namespace tolvane::testing
