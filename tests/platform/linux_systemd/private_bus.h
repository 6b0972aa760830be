// A dbus-daemon of the test's own, on a socket in a temporary folder, with a
// policy that lets anyone own and call anything.
#pragma once

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace tolvane::testing {

// A fresh folder under the temporary directory, removed with the object.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tolvane-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) m_path = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return m_path; }

 private:
  std::string m_path;
};

inline void WriteFile(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The lines of a log that the fake and recording ssh programs write, each
// split into its fields at the unit separator (0x1F).
inline std::vector<std::vector<std::string>> ReadFieldLines(const std::string& path) {
  std::vector<std::vector<std::string>> lines;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string>& fields = lines.emplace_back();
    std::size_t start = 0;
    for (std::size_t end; (end = line.find('\x1f', start)) != std::string::npos; start = end + 1)
      fields.push_back(line.substr(start, end - start));
    if (start < line.size()) fields.push_back(line.substr(start));
  }
  return lines;
}

// The path of a program: a name with a slash as it stands, otherwise the first
// match on PATH and then in /usr/sbin and /sbin, where tools such as depmod
// live that a user's PATH often lacks. Empty when there is none.
inline std::string FindProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) return ::access(name.c_str(), X_OK) == 0 ? name : "";
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  dirs += ":/usr/sbin:/sbin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

inline bool ProgramExists(const std::string& name) { return !FindProgram(name).empty(); }

// Runs a program from an argument vector and waits for it; its exit status,
// or -1. The program is found as FindProgram finds it. Output goes to the
// file named by output, if any.
inline int RunProgram(const std::vector<std::string>& words,
                      const std::string& output = "/dev/null") {
  if (words.empty()) return -1;
  std::vector<char*> argv;
  std::vector<std::string> copy = words;
  const std::string program = FindProgram(words.front());
  if (program.empty()) return -1;
  for (auto& w : copy) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  int r = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (r != 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class PrivateBus {
 public:
  // Starts the daemon; address() is empty when it could not be started.
  explicit PrivateBus(const std::string& dir, const std::string& extraPolicy = "") {
    m_socket = dir + "/bus";
    std::string config = dir + "/bus.conf";
    WriteFile(config,
              "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
              "Configuration 1.0//EN\" "
              "\"http://www.freedesktop.org/standards/dbus/1.0/"
              "busconfig.dtd\">\n"
              "<busconfig>\n"
              "  <type>session</type>\n"
              "  <listen>unix:path=" +
                  m_socket +
                  "</listen>\n"
                  "  <auth>EXTERNAL</auth>\n"
                  "  <policy context=\"default\">\n"
                  "    <allow user=\"*\"/>\n"
                  "    <allow own=\"*\"/>\n"
                  "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                  "    <allow receive_sender=\"*\"/>\n"
                  "  </policy>\n" +
                  extraPolicy + "</busconfig>\n");
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    std::vector<std::string> words = {"dbus-daemon", "--config-file=" + config, "--print-address",
                                      "--nofork"};
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    int r = ::posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (r != 0) {
      m_pid = -1;
      ::close(out[0]);
      return;
    }
    // The daemon prints its address once it listens.
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    if (!line.empty()) m_address = line;
  }
  ~PrivateBus() {
    if (m_pid > 0) {
      ::kill(m_pid, SIGTERM);
      while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  const std::string& address() const { return m_address; }
  const std::string& socket() const { return m_socket; }

 private:
  pid_t m_pid = -1;
  std::string m_socket;
  std::string m_address;
};

}  // namespace tolvane::testing
