// Stands in for ssh: writes its pid and arguments to $FAKE_SSH_LOG, then as
// $FAKE_SSH_MODE says fails, hangs, or bridges its standard input and output
// to the bus at $FAKE_SSH_BUS the way ssh and systemd-stdio-bridge would.
// Any other remote command is answered as by a computer without modules.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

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
  execl("/usr/bin/systemd-stdio-bridge", "systemd-stdio-bridge", bus.c_str(),
        static_cast<char*>(nullptr));
  return 127;
}
