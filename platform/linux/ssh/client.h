// SPDX-License-Identifier: GPL-3.0-or-later
// ssh as the services and drivers back ends use it: one set of options and
// the directory of computers, made where the back ends are made and shared by
// both, so that the bus bridge, the driver listing and the module commands
// of one computer are started alike and ride on one shared connection.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

#include "platform/linux/ssh/directory.h"
#include "platform/linux/ssh/host_names.h"
#include "platform/linux/ssh/ssh.h"

namespace tolvane::linux_be::ssh {

struct Options {
  // The ssh client, looked up on PATH unless it holds a '/'.
  std::string program = "ssh";
  // ssh's own ConnectTimeout; a command run over ssh may take this long to
  // connect on top of its own time.
  std::chrono::milliseconds connectTimeout{8000};
};

class Client {
 public:
  Client(Options options, std::shared_ptr<const Directory> directory)
      : m_options(std::move(options)), m_directory(std::move(directory)) {}

  const Options& options() const { return m_options; }

  // The words that run remoteCommand on host, reached as the directory says.
  std::vector<std::string> CommandLine(const HostName& host,
                                       const std::vector<std::string>& remoteCommand) const;

  // Runs one command line there with no input; waits for the connection and
  // then at most timeout. An ssh that fails or takes too long is reported to
  // the trace channel as a failure.
  Outcome Run(const HostName& host, const std::string& command,
              std::chrono::milliseconds timeout) const;

  // Runs one command line there and hands its output to sink as it comes.
  // limits.timeout is the command's own time: the connection's is added,
  // and so is it to the wait for the first bytes when no connection is
  // shared (each command then connects anew).
  Streamed Stream(const HostName& host, const std::string& command, Limits limits,
                  const std::function<bool(std::string_view)>& sink) const;

  // Starts remoteCommand there with its input and output on one end of a
  // socket pair: the other end in fd, ssh in child, and what ssh writes on
  // standard error in errors (a pipe that does not block; read it, or ssh
  // stalls once it is full). 0, or an errno.
  int Connect(const HostName& host, const std::vector<std::string>& remoteCommand, int& fd,
              int& errors, pid_t& child) const;

 private:
  Options m_options;
  std::shared_ptr<const Directory> m_directory;
};

}  // namespace tolvane::linux_be::ssh
