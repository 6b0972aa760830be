// SPDX-License-Identifier: GPL-3.0-or-later
// Stands in for ssh: writes its pid and arguments to $FAKE_SSH_LOG, then as
// $FAKE_SSH_MODE says fails, hangs, or bridges its standard input and output
// to the bus at $FAKE_SSH_BUS the way ssh and systemd-stdio-bridge would.
// Any other remote command is answered as by a computer without modules.
// For the destination $FAKE_SSH_LINGER it is an ssh slow to go: told to end,
// it creates the file $FAKE_SSH_TERMED and stays until it is killed.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char* g_termed = nullptr;

void OnTerm(int) {
  if (g_termed != nullptr) ::close(::open(g_termed, O_WRONLY | O_CREAT, 0644));
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* log = std::getenv("FAKE_SSH_LOG")) {
    std::ofstream out(log, std::ios::app);
    out << getpid();
    for (int i = 0; i < argc; ++i) out << '\x1f' << argv[i];
    out << '\n';
  }
  std::string mode = std::getenv("FAKE_SSH_MODE") ? std::getenv("FAKE_SSH_MODE") : "";
  if (mode == "fail") {
    std::fprintf(stderr, "ssh: Could not resolve hostname\n");
    return 255;
  }
  if (mode == "hang") {
    for (;;) pause();
  }
  if (std::string(argv[argc - 1]) != "systemd-stdio-bridge") {
    std::printf("release ZmFrZQ==\nend\n");  // "fake"
    return 0;
  }
  std::string bus =
      std::string("--bus-path=") + (std::getenv("FAKE_SSH_BUS") ? std::getenv("FAKE_SSH_BUS") : "");
  const char* linger = std::getenv("FAKE_SSH_LINGER");
  if (linger != nullptr && argc >= 3 && std::strcmp(argv[argc - 2], linger) == 0) {
    g_termed = std::getenv("FAKE_SSH_TERMED");
    std::signal(SIGTERM, OnTerm);
    pid_t bridge = ::fork();
    if (bridge == 0) {
      std::signal(SIGTERM, SIG_DFL);
      execl("/usr/bin/systemd-stdio-bridge", "systemd-stdio-bridge", bus.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    while (::waitpid(bridge, nullptr, 0) < 0 && errno == EINTR) {
    }
    for (;;) pause();
  }
  execl("/usr/bin/systemd-stdio-bridge", "systemd-stdio-bridge", bus.c_str(),
        static_cast<char*>(nullptr));
  return 127;
}
