// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/platform/linux_support/private_bus.h"

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/platform/linux_support/files.h"

// Runs a dbus-daemon as a child process for as long as a PrivateBus object lives. The constructor
// writes the configuration, spawns the daemon and blocks until it has printed its address; the
// destructor ends and reaps it. Failure shows only as an empty address, so callers check that
// before they connect.
extern char** environ;

namespace tolvane::testing {

PrivateBus::PrivateBus(const std::string& dir, const std::string& extraPolicy) {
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
  // With --nofork the spawned process is the daemon itself, so m_pid is the one to signal and wait
  // for.
  std::vector<std::string> words = {"dbus-daemon", "--config-file=" + config, "--print-address",
                                    "--nofork"};
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The duplicate on descriptor 1 survives exec, while both original pipe ends close there through
  // O_CLOEXEC.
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
  // An end of file also stops the loop: a daemon that dies early leaves no writer, since the
  // parent's write end is closed above.
  char c;
  while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
  ::close(out[0]);
  if (!line.empty()) m_address = line;
}

PrivateBus::~PrivateBus() {
  if (m_pid > 0) {
    ::kill(m_pid, SIGTERM);
    // A signal may interrupt the wait, so it is repeated until the child is reaped.
    while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

}  // namespace tolvane::testing
