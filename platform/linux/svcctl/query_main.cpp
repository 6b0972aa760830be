// SPDX-License-Identifier: GPL-3.0-or-later
// tolvane-smb-query: one question to the network through Samba's client
// libraries, in a process of its own (see queries.h), its answer on
// standard output:
//
//   tolvane-smb-query server-information [--ticket] -- ADDRESS
//       the login on standard input (WriteLogin)
//   tolvane-smb-query browse [--timeout MS] [--config FILE]
//       the configured workgroup's browse list
//
// The libraries' own messages go nowhere: they would mix with the answer.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/linux/svcctl/network.h"
#include "platform/linux/svcctl/queries.h"

// Under the leak checker: what the libraries keep of their log settings
// until the process ends is theirs.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libnetapi_init\nleak:debug_set_logfile\n";
}

namespace {

using namespace tolvane::linux_be::svcctl;

std::string ReadInput() {
  std::string text;
  char buffer[512];
  for (;;) {
    const ssize_t n = ::read(0, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > 16 * 1024) break;
  }
  // Nothing of the login stays behind in the buffer.
  ::explicit_bzero(buffer, sizeof buffer);
  return text;
}

int Usage() {
  std::fputs(
      "usage: tolvane-smb-query server-information [--ticket] -- ADDRESS\n"
      "       tolvane-smb-query browse [--timeout MS] [--config FILE]\n",
      stderr);
  return 2;
}

struct Question {
  bool browse = false;
  bool ticket = false;
  std::string address;
  long timeout = 2000;
  std::string config;
};

bool Parse(const std::vector<std::string>& args, Question& q) {
  if (args.empty()) return false;
  if (args[0] == "server-information") {
    std::size_t i = 1;
    for (; i < args.size() && args[i] != "--"; ++i) {
      if (args[i] != "--ticket") return false;
      q.ticket = true;
    }
    if (i + 2 != args.size()) return false;
    q.address = args[i + 1];
    return true;
  }
  if (args[0] != "browse") return false;
  q.browse = true;
  for (std::size_t i = 1; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) return false;
    if (args[i] == "--timeout") {
      q.timeout = std::strtol(args[i + 1].c_str(), nullptr, 10);
    } else if (args[i] == "--config") {
      q.config = args[i + 1];
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Question q;
  if (!Parse(std::vector<std::string>(argv + 1, argv + argc), q)) return Usage();
  // The answer goes to the standard output given; the libraries' messages
  // to nowhere.
  const int answer = ::dup(1);
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (answer < 0 || null < 0) return 1;
  ::dup2(null, 1);
  ::dup2(null, 2);
  std::string text;
  if (q.browse) {
    std::vector<std::string> servers;
    const DWORD status =
        BrowseWorkgroup("", std::chrono::milliseconds(q.timeout), servers, q.config);
    text = WriteBrowseAnswer(status, servers);
  } else {
    std::string input = ReadInput();
    const Login login = ReadLogin(input);
    Wipe(input);
    ServerInfo info;
    const DWORD status = ServerInformation(q.address, login, info, q.ticket);
    text = WriteServerAnswer(status, info);
  }
  for (std::size_t at = 0; at < text.size();) {
    const ssize_t n = ::write(answer, text.data() + at, text.size() - at);
    if (n <= 0) return 1;
    at += static_cast<std::size_t>(n);
  }
  ::close(answer);
  return 0;
}
