// SPDX-License-Identifier: GPL-3.0-or-later
// Under a real X server, the console answers the desktop's liveness ping
// (_NET_WM_PING, by which a desktop marks a window as not responding) while
// a refresh of a slow computer waits. The test starts Xvfb, the console on
// such a computer (slow_console), and pings its window as an X client.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

#include "tests/platform/linux_support/programs.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// A program started with its output on a pipe, ended with the test.
class Started {
 public:
  Started(const std::vector<std::string>& words, const std::vector<std::string>& environment,
          int output) {
    std::vector<std::string> copy = words;
    std::vector<char*> argv;
    for (auto& w : copy) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = environment;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output >= 0) posix_spawn_file_actions_adddup2(&actions, output, 1);
    if (::posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
      m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Started() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    ::waitpid(m_pid, nullptr, 0);
  }
  pid_t pid() const { return m_pid; }

 private:
  pid_t m_pid = -1;
};

// A line of the pipe, within the time; empty when none came.
std::string ReadLine(int fd, std::chrono::milliseconds within) {
  std::string line;
  const auto end = Clock::now() + within;
  while (Clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    char c;
    if (::read(fd, &c, 1) != 1) break;
    if (c == '\n') return line;
    line += c;
  }
  return {};
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* r =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
  xcb_atom_t atom = r != nullptr ? r->atom : 0;
  std::free(r);
  return atom;
}

// The mapped top-level window of the process.
xcb_window_t WindowOf(xcb_connection_t* c, xcb_window_t root, pid_t pid) {
  const xcb_atom_t wmPid = Atom(c, "_NET_WM_PID");
  xcb_window_t found = 0;
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
  if (tree == nullptr) return 0;
  xcb_window_t* children = xcb_query_tree_children(tree);
  for (int i = 0; i < xcb_query_tree_children_length(tree) && found == 0; ++i) {
    xcb_get_property_reply_t* p = xcb_get_property_reply(
        c, xcb_get_property(c, 0, children[i], wmPid, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    xcb_get_window_attributes_reply_t* a =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
    if (p != nullptr && xcb_get_property_value_length(p) == 4 &&
        *static_cast<std::uint32_t*>(xcb_get_property_value(p)) ==
            static_cast<std::uint32_t>(pid) &&
        a != nullptr && a->map_state == XCB_MAP_STATE_VIEWABLE)
      found = children[i];
    std::free(p);
    std::free(a);
  }
  std::free(tree);
  return found;
}

// Pings the window as a desktop does; whether it answered within the time.
bool Pings(xcb_connection_t* c, xcb_window_t window, std::uint32_t serial,
           std::chrono::milliseconds within) {
  const xcb_atom_t protocols = Atom(c, "WM_PROTOCOLS");
  const xcb_atom_t ping = Atom(c, "_NET_WM_PING");
  xcb_client_message_event_t e{};
  e.response_type = XCB_CLIENT_MESSAGE;
  e.format = 32;
  e.window = window;
  e.type = protocols;
  e.data.data32[0] = ping;
  e.data.data32[1] = serial;
  e.data.data32[2] = window;
  xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
  xcb_flush(c);
  const auto end = Clock::now() + within;
  while (Clock::now() < end) {
    xcb_generic_event_t* event = xcb_poll_for_event(c);
    if (event == nullptr) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    bool answer = false;
    if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
      auto* m = reinterpret_cast<xcb_client_message_event_t*>(event);
      answer = m->data.data32[0] == ping && m->data.data32[1] == serial;
    }
    std::free(event);
    if (answer) return true;
  }
  return false;
}

TEST(Liveness, TheConsoleAnswersTheDesktopWhileARefreshWaits) {
  if (!tolvane::testing::ProgramExists("Xvfb"))
    GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
  int displayPipe[2], consolePipe[2];
  ASSERT_EQ(::pipe2(displayPipe, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(consolePipe, O_CLOEXEC), 0);
  // Xvfb writes the number of the display it took on the descriptor given.
  ::fcntl(displayPipe[1], F_SETFD, 0);
  Started xvfb({tolvane::testing::FindProgram("Xvfb"), "-displayfd", std::to_string(displayPipe[1]),
                "-nolisten", "tcp", "-screen", "0", "1024x768x24"},
               {}, -1);
  ::close(displayPipe[1]);
  const std::string number = ReadLine(displayPipe[0], std::chrono::seconds(20));
  ::close(displayPipe[0]);
  ASSERT_FALSE(number.empty()) << "Xvfb did not start";
  const std::string display = ":" + number;

  // A refresh that waits five seconds.
  Started console({SLOW_CONSOLE_PATH, "5000"}, {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb"},
                  consolePipe[1]);
  ::close(consolePipe[1]);
  ASSERT_EQ(ReadLine(consolePipe[0], std::chrono::seconds(30)), "refreshing");

  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  ASSERT_EQ(xcb_connection_has_error(c), 0);
  xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  // Without a window manager the answer comes to the root window.
  std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
  xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
  xcb_window_t window = WindowOf(c, root, console.pid());
  ASSERT_NE(window, 0u) << "the console's window is not mapped";
  // Half a second into the refresh, and again later: each ping answered.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  int answered = 0;
  for (std::uint32_t serial = 1; serial <= 3; ++serial)
    if (Pings(c, window, serial, std::chrono::milliseconds(1000))) ++answered;
  // The refresh was still waiting all that time.
  pollfd p{consolePipe[0], POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 0), 0) << "the refresh returned before the pings were answered";
  EXPECT_EQ(answered, 3);
  EXPECT_EQ(ReadLine(consolePipe[0], std::chrono::seconds(30)), "returned");
  ::close(consolePipe[0]);
  xcb_disconnect(c);
}

}  // namespace
