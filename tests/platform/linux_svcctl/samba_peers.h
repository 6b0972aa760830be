// SPDX-License-Identifier: GPL-3.0-or-later
// Samba servers of a test's own (scripts/samba-peers.sh): peers in network
// namespaces bridged to a hub namespace, which the calling process joins so
// that the library's connections reach them and nothing else. Two accounts
// go into every peer's private password database with passwords made up
// here, which live in this process's memory and those databases only:
// "root" (Samba's administrator) and "nobody" (an ordinary user).
#pragma once

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/linux/svcctl/svcctl_services.h"
#include "tests/platform/linux_support/files.h"
#include "tests/platform/linux_support/private_bus.h"
#include "tests/platform/linux_support/programs.h"

namespace tolvane::testing {

inline std::string Script() {
  const char* source = std::getenv("TOLVANE_SOURCE_DIR");
#ifdef TOLVANE_SOURCE_DIR_DEFAULT
  if (source == nullptr) source = TOLVANE_SOURCE_DIR_DEFAULT;
#endif
  return std::string(source != nullptr ? source : ".") + "/scripts/samba-peers.sh";
}

// A password nobody could guess, from the kernel's random numbers.
inline std::string MakePassword() {
  unsigned char bytes[12] = {};
  int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    (void)!::read(fd, bytes, sizeof bytes);
    ::close(fd);
  }
  static const char digits[] = "0123456789abcdef";
  std::string password = "Tv-";
  for (unsigned char b : bytes) {
    password += digits[b >> 4];
    password += digits[b & 15];
  }
  return password;
}

// Starts a program with text on descriptor fd (its standard input unless
// told otherwise), its output to a file, in the environment given (the
// process's own unless told); its pid, or -1.
inline pid_t SpawnWithInput(const std::vector<std::string>& words, const std::string& input,
                            const std::string& output, int fd = 0, char** env = environ) {
  int in[2];
  if (::pipe2(in, O_CLOEXEC) != 0) return -1;
  // Its end must not already be the descriptor it becomes, which would
  // keep its close-on-exec mark.
  if (in[0] == fd) {
    int moved = ::fcntl(in[0], F_DUPFD_CLOEXEC, 10);
    ::close(in[0]);
    in[0] = moved;
  }
  std::vector<std::string> copy = words;
  std::vector<char*> argv;
  for (auto& w : copy) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], fd);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                   0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  int r = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  if (r == 0) (void)!::write(in[1], input.data(), input.size());
  ::close(in[1]);
  return r == 0 ? pid : -1;
}

// The same, waited for: its exit status, or -1.
inline int RunWithInput(const std::vector<std::string>& words, const std::string& input,
                        const std::string& output = "/dev/null", int fd = 0, char** env = environ) {
  pid_t pid = SpawnWithInput(words, input, output, fd, env);
  if (pid < 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class SambaPeers {
 public:
  // Why peers cannot be had here, or empty.
  static std::string Unavailable() {
    if (::geteuid() != 0) return "Samba peers in network namespaces need root";
    for (const char* p : {"/usr/sbin/smbd", "/usr/sbin/nmbd", "/usr/bin/smbpasswd", "nsenter",
                          "unshare", "ip", "ss"})
      if (!ProgramExists(p))
        return std::string(p) + " is not installed (scripts/setup.sh installs it)";
    return {};
  }

  // Starts count peers (with nmbd when asked, and with services more
  // scripts in their svcctl list) and joins the hub's network.
  bool Start(int count, bool nmbd = false, int services = 0) {
    if (RunProgram({Script(), "start", m_dir.path(), std::to_string(count), nmbd ? "nmbd" : "",
                    "services=" + std::to_string(services)},
                   m_dir.path() + "/start.log") != 0)
      return false;
    m_count = count;
    for (const char* user : {"root", "nobody"}) {
      std::string& password = std::string(user) == "root" ? m_rootPassword : m_userPassword;
      password = MakePassword();
      if (RunWithInput({Script(), "user", m_dir.path(), user}, password + "\n",
                       m_dir.path() + "/start.log") != 0)
        return false;
    }
    return Join();
  }

  ~SambaPeers() {
    if (m_ownNamespace >= 0) {
      ::setns(m_ownNamespace, CLONE_NEWNET);
      ::close(m_ownNamespace);
    }
    RunProgram({Script(), "stop", m_dir.path()});
  }

  static std::string Address(int n) { return "169.254.79." + std::to_string(10 + n); }
  static std::string Name(int n) { return "PEER" + std::to_string(n); }

  linux_be::svcctl::Login Root() const { return PasswordLogin("root", m_rootPassword); }
  linux_be::svcctl::Login User() const { return PasswordLogin("nobody", m_userPassword); }
  const std::string& rootPassword() const { return m_rootPassword; }
  static linux_be::svcctl::Login PasswordLogin(const std::string& user,
                                               const std::string& password) {
    linux_be::svcctl::Login login;
    login.kind = linux_be::svcctl::Login::Kind::Password;
    login.user = user;
    login.password = linux_be::svcctl::Secret(password);
    return login;
  }

  // PEERn as the name the tree lists, reached at its address.
  static std::string AddressOf(const std::string& name) {
    for (int n = 1; n <= 9; ++n)
      if (name == Name(n)) return Address(n);
    return name;
  }

  // The process that holds the hub's network namespace (n = 0) or peer n's.
  pid_t Holder(int n) const {
    const std::string file = n == 0 ? m_dir.path() + "/hub.pid"
                                    : m_dir.path() + "/peer" + std::to_string(n) + "/holder.pid";
    const std::string text = ReadAll(file);
    return text.empty() ? -1 : static_cast<pid_t>(std::stol(text));
  }

  // The pid of peer n's smbd (its main process).
  pid_t Smbd(int n) const {
    std::string text = ReadAll(m_dir.path() + "/peer" + std::to_string(n) + "/run/smbd.pid");
    return text.empty() ? -1 : static_cast<pid_t>(std::stol(text));
  }
  // Every smbd process of peer n (the main one and those serving connections).
  std::vector<pid_t> SmbdProcesses(int n) const;

  const std::string& dir() const { return m_dir.path(); }
  std::string StartLog() const { return ReadAll(m_dir.path() + "/start.log"); }
  std::string Log(int n) const {
    return ReadAll(m_dir.path() + "/peer" + std::to_string(n) + "/log/smbd.log");
  }

 private:
  static std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  bool Join() {
    std::string hub = ReadAll(m_dir.path() + "/hub.pid");
    if (hub.empty()) return false;
    m_ownNamespace = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    int fd = ::open(("/proc/" + std::to_string(std::stol(hub)) + "/ns/net").c_str(),
                    O_RDONLY | O_CLOEXEC);
    bool ok = fd >= 0 && ::setns(fd, CLONE_NEWNET) == 0;
    if (fd >= 0) ::close(fd);
    return ok;
  }

  TempDir m_dir;
  int m_count = 0;
  int m_ownNamespace = -1;
  std::string m_rootPassword;
  std::string m_userPassword;
};

inline std::vector<pid_t> SambaPeers::SmbdProcesses(int n) const {
  std::vector<pid_t> pids;
  const pid_t main = Smbd(n);
  if (main <= 0) return pids;
  pids.push_back(main);
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = ReadAll(entry.path().string() + "/stat");
    // "pid (comm) state ppid ..."
    auto close = stat.rfind(')');
    if (close == std::string::npos || stat.find("(smbd") == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    std::string state;
    long ppid = 0;
    rest >> state >> ppid;
    if (ppid == main) pids.push_back(static_cast<pid_t>(std::stol(pid)));
  }
  return pids;
}

}  // namespace tolvane::testing
