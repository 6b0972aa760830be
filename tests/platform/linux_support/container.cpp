// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/platform/linux_support/container.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tests/platform/linux_support/programs.h"

namespace tolvane::testing {

// Boots systemd under nspawn on an overlay mount, runs programs inside it through nsenter, and
// counts messages on a bus from a monitoring thread. Boot records the mount, the cgroup and the
// nspawn process as it makes them, and Stop undoes whichever are recorded, so a boot that fails
// halfway is still taken down by the destructor. Run, the socket paths and the journal methods all
// go through m_init, which Boot finds, so they are of use only after it. CallCounter needs nothing
// from Container but a socket path.
std::string SystemdTreePath() {
  const char* tree = std::getenv("TOLVANE_SYSTEMD_TREE");
  // A variable that is set but empty counts as unset.
  return tree != nullptr && *tree ? tree : "/var/cache/tolvane/systemd-root";
}

std::string ContainerUnavailable() {
  if (::geteuid() != 0) return "booting a container needs root";
  if (!ProgramExists("systemd-nspawn"))
    return "systemd-nspawn (package systemd-container) is not installed";
  if (!std::filesystem::exists(SystemdTreePath() + "/lib/systemd/systemd"))
    return "no systemd tree at " + SystemdTreePath() +
           " (make one with scripts/prepare-systemd-root.sh, as root)";
  return {};
}

Container::Container() {
  // overlayfs needs its upper and work directories on one file system, so both lie in the same
  // temporary directory; root is the mount point.
  m_upper = m_dir.path() + "/upper";
  std::filesystem::create_directories(m_upper);
  std::filesystem::create_directories(m_dir.path() + "/work");
  std::filesystem::create_directories(m_dir.path() + "/root");
}

std::string Container::Boot() {
  std::string root = m_dir.path() + "/root";
  std::string options = "lowerdir=" + SystemdTreePath() + ",upperdir=" + m_upper +
                        ",workdir=" + m_dir.path() + "/work";
  if (::mount("overlay", root.c_str(), "overlay", 0, options.c_str()) != 0)
    return "overlayfs could not be mounted: " + std::string(std::strerror(errno));
  // Recorded only once the mount has succeeded, because Stop unmounts whatever path is stored
  // here.
  m_mounted = root;
  // Its own cgroup, so that two containers never share one.
  m_cgroup = "/sys/fs/cgroup/unified/tolvane-" + std::to_string(::getpid()) + "-" +
             std::to_string(reinterpret_cast<std::uintptr_t>(this) & 0xffff);
  // Without a separate unified directory, the group goes directly under /sys/fs/cgroup.
  if (!std::filesystem::exists("/sys/fs/cgroup/unified"))
    m_cgroup = "/sys/fs/cgroup/tolvane-" + std::to_string(::getpid()) + "-" +
               std::to_string(reinterpret_cast<std::uintptr_t>(this) & 0xffff);
  std::filesystem::create_directories(m_cgroup);
  std::vector<std::string> words = {
      "systemd-nspawn", "--register=no", "--keep-unit", "--quiet", "-D", root, "-b"};
  words.insert(words.end(), m_options.begin(), m_options.end());
  // A private network is asked for only when no option already names a network namespace to join.
  if (std::none_of(m_options.begin(), m_options.end(), [](const std::string& o) {
        return o.rfind("--network-namespace-path=", 0) == 0;
      }))
    words.push_back("--private-network");
  // These pointers lead into the strings of words, which must not change before the child has
  // called execvp.
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const std::string log = this->log();
  m_nspawn = ::fork();
  if (m_nspawn == 0) {
    // The child enters the cgroup before execvp, so nspawn and what it starts begin life inside
    // it.
    std::ofstream(m_cgroup + "/cgroup.procs") << ::getpid() << "\n";
    int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int in = ::open("/dev/null", O_RDONLY);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(out, 2);
    // The host's cgroups are mixed; freezing needs the unified layout.
    ::setenv("SYSTEMD_NSPAWN_UNIFIED_HIERARCHY", "1", 1);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < deadline) {
    m_init = ChildOf(m_nspawn);
    // ChildOf gives -1 until nspawn has a child. The systemctl call waits for the boot to finish
    // and exits non-zero for a degraded system too, so every exit status is accepted and only -1
    // means another try. As it can block, the deadline is tested only between tries.
    if (m_init > 0 && std::filesystem::exists(busSocket()) &&
        Run({"systemctl", "is-system-running", "--wait"}) >= 0)
      return {};
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return "the container did not come up: " + ReadText(log);
}

// Going through /proc/<pid>/root lets a process on the host reach the socket without entering the
// container's mount namespace.
std::string Container::busSocket() const {
  return "/proc/" + std::to_string(m_init) + "/root/run/dbus/system_bus_socket";
}

std::string Container::privateSocket() const {
  return "/proc/" + std::to_string(m_init) + "/root/run/systemd/private";
}

// The command runs in the mount, UTS, IPC, network and PID namespaces of m_init; the "--" keeps
// nsenter from taking the command's own options as its own.
int Container::Run(const std::vector<std::string>& words, const std::string& output) {
  std::vector<std::string> all = {"nsenter", "-t", std::to_string(m_init), "-m", "-u", "-i", "-n",
                                  "-p",      "--"};
  all.insert(all.end(), words.begin(), words.end());
  return RunProgram(all, output);
}

// The order matters: the processes must be gone before their cgroups can be removed. Each field is
// reset once dealt with, so a second call, such as the destructor's after an explicit Stop, finds
// nothing left to do.
void Container::Stop() {
  if (m_nspawn > 0) {
    ::kill(m_nspawn, SIGTERM);  // nspawn halts the container
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // waitpid gives 0 while nspawn still runs; its pid once reaped, or -1 on an error, ends the
    // loop.
    while (::waitpid(m_nspawn, nullptr, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(m_nspawn, SIGKILL);
        ::waitpid(m_nspawn, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    m_nspawn = -1;
  }
  if (!m_mounted.empty()) {
    ::umount2(m_mounted.c_str(), MNT_DETACH);
    m_mounted.clear();
  }
  if (!m_cgroup.empty() && std::filesystem::exists(m_cgroup)) {
    std::vector<std::filesystem::path> groups;
    for (const auto& e : std::filesystem::recursive_directory_iterator(m_cgroup))
      if (e.is_directory()) groups.push_back(e.path());
    // In descending order a path comes after those below it (a/b before a), and rmdir removes a
    // cgroup only when it has no child groups left.
    std::sort(groups.rbegin(), groups.rend());
    for (const auto& g : groups) ::rmdir(g.c_str());
    ::rmdir(m_cgroup.c_str());
    m_cgroup.clear();
  }
}

// Reads the PPid line of each numeric entry in /proc and returns the first process whose parent
// matches, or -1. A process that vanishes during the scan yields no lines and is passed over.
pid_t Container::ChildOf(pid_t parent) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream status(entry.path() / "status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("PPid:", 0) == 0) {
        if (std::stoi(line.substr(5)) == parent) return std::stoi(name);
        break;
      }
  }
  return -1;
}

std::string Container::JournalCursor() {
  const std::string out = m_dir.path() + "/cursor.out";
  // With -n 0 no entries are printed, just the cursor line, whose prefix is the 11 characters cut
  // off below. Without such a line the result is empty.
  Run({"journalctl", "-q", "--no-pager", "-n", "0", "--show-cursor"}, out);
  std::ifstream in(out);
  std::string line, cursor;
  while (std::getline(in, line))
    if (line.rfind("-- cursor: ", 0) == 0) cursor = line.substr(11);
  return cursor;
}

std::size_t Container::JournalLinesSince(const std::string& cursor, const std::string& saying) {
  const std::string out = m_dir.path() + "/journal.out";
  Run({"journalctl", "-q", "--no-pager", "--after-cursor=" + cursor}, out);
  std::ifstream in(out);
  std::size_t lines = 0;
  // Each matching line adds one; an empty saying is found at position 0 of every line, so all are
  // counted.
  for (std::string line; std::getline(in, line);) lines += line.find(saying) != std::string::npos;
  return lines;
}

// Every failure that returns early leaves m_bus null and starts no thread, which is what ok()
// reports.
CallCounter::CallCounter(const std::string& socket) {
  sd_bus* bus = nullptr;
  const std::string address = "unix:path=" + socket;
  if (sd_bus_new(&bus) < 0) return;
  sd_bus_set_address(bus, address.c_str());
  // Monitor and bus client mode have to be set before sd_bus_start; the latter makes it send the
  // Hello a bus daemon expects first.
  sd_bus_set_monitor(bus, 1);
  sd_bus_set_bus_client(bus, 1);
  if (sd_bus_start(bus) < 0) {
    sd_bus_unref(bus);
    return;
  }
  // The second rule lets through errors of any name; Count picks out the refusals among them.
  const char* rules[] = {"type='method_call',destination='org.freedesktop.systemd1'",
                         "type='error'", nullptr};
  sd_bus_message* call = nullptr;
  sd_bus_message_new_method_call(bus, &call, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                 "org.freedesktop.DBus.Monitoring", "BecomeMonitor");
  sd_bus_message_append_strv(call, const_cast<char**>(rules));
  sd_bus_message_append(call, "u", 0u);
  const int r = sd_bus_call(bus, call, 0, nullptr, nullptr);
  sd_bus_message_unref(call);
  if (r < 0) {
    sd_bus_unref(bus);
    return;
  }
  // Set before the thread starts, since Count reads it at once.
  m_bus = bus;
  m_thread = std::thread([this] { Count(); });
}

// The thread must have ended before the connection is closed under it; its waits last at most 50
// ms, so it soon sees the flag.
CallCounter::~CallCounter() {
  m_stop = true;
  if (m_thread.joinable()) m_thread.join();
  if (m_bus != nullptr) sd_bus_close_unref(m_bus);
}

void CallCounter::Count() {
  while (!m_stop) {
    sd_bus_message* m = nullptr;
    const int r = sd_bus_process(m_bus, &m);
    if (r < 0) break;
    if (m != nullptr) {
      if (sd_bus_message_is_method_call(m, nullptr, nullptr) > 0)
        ++m_calls;
      else if (sd_bus_message_is_method_error(m, "org.freedesktop.DBus.Error.LimitsExceeded") > 0)
        ++m_refused;
      sd_bus_message_unref(m);
    }
    // Zero means nothing was left to process, so only then does it wait, up to 50000 microseconds;
    // otherwise the next message is taken immediately.
    if (r == 0) sd_bus_wait(m_bus, 50000);
  }
}

}  // namespace tolvane::testing
