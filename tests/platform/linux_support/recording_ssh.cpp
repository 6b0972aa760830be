// SPDX-License-Identifier: GPL-3.0-or-later
// Stands in for ssh with connection sharing: logs its pid, whether it opened
// a connection or used the shared one, and its arguments to $FAKE_SSH_LOG.
// A connection is opened when ControlMaster=auto names a ControlPath where
// no socket is yet (it then leaves one there), or when sharing is off. The
// bus bridge goes to the bus at $FAKE_SSH_BUS; any other command runs here,
// as on a computer reached over ssh, except the driver listing when
// $FAKE_SSH_LISTING names a file that holds its answer.
#include <fstream>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string master, path;
  std::size_t i = 0;
  for (; i < args.size() && args[i] != "--"; ++i) {
    if (args[i] != "-o" || i + 1 >= args.size()) continue;
    const std::string& o = args[++i];
    if (o.rfind("ControlMaster=", 0) == 0) master = o.substr(14);
    if (o.rfind("ControlPath=", 0) == 0) path = o.substr(12);
  }
  if (i + 1 >= args.size()) return 255;
  const std::string destination = args[i + 1];
  std::vector<std::string> remote(args.begin() + static_cast<long>(i) + 2, args.end());

  bool opened = true;
  if (master == "auto" && !path.empty()) {
    auto at = path.find("%C");
    if (at != std::string::npos) path.replace(at, 2, destination);
    opened = ::access(path.c_str(), F_OK) != 0;
    if (opened) std::ofstream(path) << "";
  }
  if (const char* log = std::getenv("FAKE_SSH_LOG")) {
    std::ofstream out(log, std::ios::app);
    out << getpid() << '\x1f' << (opened ? "connect" : "shared");
    for (const auto& a : args) out << '\x1f' << a;
    out << '\n';
  }
  if (remote.size() == 1 && remote[0] == "systemd-stdio-bridge") {
    std::string bus = std::string("--bus-path=") +
                      (std::getenv("FAKE_SSH_BUS") ? std::getenv("FAKE_SSH_BUS") : "");
    execl("/usr/bin/systemd-stdio-bridge", "systemd-stdio-bridge", bus.c_str(),
          static_cast<char*>(nullptr));
    return 127;
  }
  std::string command;
  for (const auto& w : remote) command += (command.empty() ? "" : " ") + w;
  const char* listing = std::getenv("FAKE_SSH_LISTING");
  if (listing != nullptr && command.find("modinfo") != std::string::npos) {
    std::ifstream in(listing, std::ios::binary);
    std::cout << in.rdbuf();
    return 0;
  }
  execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
  return 127;
}
