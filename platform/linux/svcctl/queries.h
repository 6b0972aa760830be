// SPDX-License-Identifier: GPL-3.0-or-later
// The questions the tree asks of the network through Samba's client
// libraries: a computer's server information and the workgroup's browse
// list. Those libraries keep their settings, the login among them, for the
// whole process and cannot be asked twice at once, and a question to an
// address with nothing behind it takes seconds; so each question is asked by
// a helper process of its own (tolvane-smb-query), many at once, and a
// helper that has not answered within its bound is ended.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/svcctl/network.h"
#include "platform/linux/svcctl/svcctl_services.h"

namespace tolvane::linux_be::svcctl {

struct QueryOptions {
  // The helper; empty: DefaultQueryProgram().
  std::string program;
  // Samba's client configuration for the browse list; empty: the system's.
  std::string clientConfig;
  // Each server information question is given up after this long.
  std::chrono::milliseconds timeout{2000};
  // The workgroup's browse list (which waits for broadcasts) after this.
  std::chrono::milliseconds browseTimeout{2000};
  // Helpers running at once; more questions wait for a free one.
  std::size_t parallel = 16;
};

// The helper beside the running program (a build tree), else where the
// package installs it.
std::string DefaultQueryProgram();

class Queries {
 public:
  explicit Queries(QueryOptions options);
  ~Queries();
  Queries(const Queries&) = delete;
  Queries& operator=(const Queries&) = delete;

  // Asks the computer at address for its server information, logged on as
  // login (after the user's ticket when ticketFirst); the question's number.
  std::size_t AskServerInformation(const std::string& address, const Login& login,
                                   bool ticketFirst);
  // Asks the configured workgroup's master browser for its list.
  std::size_t AskBrowseList();

  // Runs the questions asked until each is answered or out of its time, or
  // the deadline passes; what still runs then is ended.
  void Wait(std::chrono::steady_clock::time_point deadline);
  // Runs them until that one question is answered or out of its time.
  void WaitFor(std::size_t question);

  // The answers: nullopt when the computer did not answer in time, could
  // not be asked, or refused.
  std::optional<ServerInfo> ServerInformationAnswer(std::size_t question) const;
  std::optional<std::vector<std::string>> BrowseListAnswer(std::size_t question) const;

  struct Question;

 private:
  void StartWaiting(std::chrono::steady_clock::time_point now);
  void Run(std::chrono::steady_clock::time_point deadline, const Question* until);

  QueryOptions m_options;
  std::vector<std::unique_ptr<Question>> m_questions;
};

// What a helper writes and its asker reads: one line of the status, the
// platform and the type bits; the status and then one name a line. A reader
// takes nothing it does not expect, and only names that may be handed on.
std::string WriteServerAnswer(DWORD status, const ServerInfo& info);
std::optional<ServerInfo> ReadServerAnswer(std::string_view text);
std::string WriteBrowseAnswer(DWORD status, const std::vector<std::string>& servers);
std::optional<std::vector<std::string>> ReadBrowseAnswer(std::string_view text);

// The login as a helper reads it on its standard input, and reading it.
Secret WriteLogin(const Login& login);
Login ReadLogin(std::string_view text);

}  // namespace tolvane::linux_be::svcctl
