// ssh started for a computer as the directory says it is reached.

#include "platform/linux/ssh/client.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "platform/base/trace.h"

namespace tolvane::linux_be::ssh {
namespace {

// A command as the trace names it: its beginning.
std::string Label(std::string_view verb, std::string_view command) {
  constexpr std::size_t kShown = 48;
  std::string label(verb);
  label += ' ';
  label += command.substr(0, kShown);
  if (command.size() > kShown) label += "...";
  return label;
}

// What ssh and the command it runs write on their standard error goes to the
// trace channel, one event a line, and nowhere else: it is the other
// computer's text, not the console's. Read to its end by a thread of its
// own, so that the writer never waits on a full pipe; the thread ends when
// ssh does.
void TraceErrors(int fd, std::string computer) {
  constexpr std::size_t kLine = 512;
  auto read = [fd, computer = std::move(computer)] {
    std::string line;
    char buffer[4096];
    auto flush = [&] {
      if (!line.empty() && trace::Enabled(trace::Backend::Ssh))
        trace::Call(trace::Backend::Ssh, "says", computer, {}, 0, line);
      line.clear();
    };
    for (;;) {
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      for (ssize_t i = 0; i < n; ++i) {
        if (buffer[i] == '\n')
          flush();
        else if (line.size() < kLine)
          line += buffer[i];
      }
    }
    flush();
    ::close(fd);
  };
  try {
    std::thread(std::move(read)).detach();
  } catch (const std::system_error&) {
    ::close(fd);
  }
}

}  // namespace

std::vector<std::string> Client::CommandLine(const HostName& host,
                                             const std::vector<std::string>& remoteCommand) const {
  const HostName destination = m_directory ? m_directory->DestinationOf(host) : host;
  return ssh::CommandLine(m_options.program, destination.str(), m_options.connectTimeout,
                          remoteCommand);
}

Outcome Client::Run(const HostName& host, const std::string& command,
                    std::chrono::milliseconds timeout) const {
  trace::Span span(trace::Backend::Ssh);
  Outcome outcome = ssh::Run(CommandLine(host, {command}), m_options.connectTimeout + timeout);
  span.End(Label("run", command), host.str(), outcome.status,
           outcome.status < 0    ? "(not finished in time)"
           : outcome.status != 0 ? "(exit status)"
                                 : "");
  return outcome;
}

Streamed Client::Stream(const HostName& host, const std::string& command, Limits limits,
                        const std::function<bool(std::string_view)>& sink) const {
  trace::Span span(trace::Backend::Ssh);
  limits.timeout += m_options.connectTimeout;
  if (ControlFolder().empty()) limits.firstBytes += m_options.connectTimeout;
  Streamed streamed = ssh::Stream(CommandLine(host, {command}), limits, sink);
  if (span.on()) {
    const char* why = "";
    switch (streamed.ending) {
      case Ending::Exited:
        why = streamed.status != 0 ? "(exit status)" : "";
        break;
      case Ending::TimedOut:
        why = "(not finished in time)";
        break;
      case Ending::Silent:
        why = "(silent too long)";
        break;
      case Ending::TooLarge:
        why = "(more output than is read)";
        break;
      case Ending::Stopped:
        why = "(read what was needed)";
        break;
      case Ending::NotStarted:
      case Ending::Failed:
        why = "(not started)";
        break;
    }
    span.End(Label("stream", command), host.str(), streamed.status,
             std::string(why) + " " + std::to_string(streamed.bytes) + " bytes");
  }
  return streamed;
}

int Client::Connect(const HostName& host, const std::vector<std::string>& remoteCommand, int& fd,
                    pid_t& child) const {
  fd = -1;
  child = -1;
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) < 0) return errno;
  int errors[2] = {-1, -1};
  if (::pipe2(errors, O_CLOEXEC) != 0) errors[0] = errors[1] = -1;
  trace::Span span(trace::Backend::Ssh);
  int r = Spawn(CommandLine(host, remoteCommand), pair[1], pair[1], errors[1], child);
  ::close(pair[1]);
  if (errors[1] >= 0) ::close(errors[1]);
  if (errors[0] >= 0) {
    if (r == 0)
      TraceErrors(errors[0], host.str());
    else
      ::close(errors[0]);
  }
  if (span.on()) {
    std::string words;
    for (const auto& w : remoteCommand) words += (words.empty() ? "" : " ") + w;
    span.End(Label("start", words), host.str(), r, r != 0 ? std::strerror(r) : "");
  }
  if (r != 0) {
    ::close(pair[0]);
    child = -1;
    return r;
  }
  fd = pair[0];
  return 0;
}

}  // namespace tolvane::linux_be::ssh
