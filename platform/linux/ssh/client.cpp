// ssh started for a computer as the directory says it is reached.

#include "platform/linux/ssh/client.h"

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace tolvane::linux_be::ssh {

std::vector<std::string> Client::CommandLine(const HostName& host,
                                             const std::vector<std::string>& remoteCommand) const {
  const HostName destination = m_directory ? m_directory->DestinationOf(host) : host;
  return ssh::CommandLine(m_options.program, destination.str(), m_options.connectTimeout,
                          remoteCommand);
}

Outcome Client::Run(const HostName& host, const std::string& command,
                    std::chrono::milliseconds timeout) const {
  return ssh::Run(CommandLine(host, {command}), m_options.connectTimeout + timeout);
}

int Client::Connect(const HostName& host, const std::vector<std::string>& remoteCommand, int& fd,
                    pid_t& child) const {
  fd = -1;
  child = -1;
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) < 0) return errno;
  int r = Spawn(CommandLine(host, remoteCommand), pair[1], pair[1], /*quietErrors=*/false, child);
  ::close(pair[1]);
  if (r != 0) {
    ::close(pair[0]);
    child = -1;
    return r;
  }
  fd = pair[0];
  return 0;
}

}  // namespace tolvane::linux_be::ssh
