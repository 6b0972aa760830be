// SPDX-License-Identifier: GPL-3.0-or-later
// The tree's questions asked by helper processes, many at once, each within its bound.

#include "platform/linux/svcctl/queries.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/base/trace.h"

extern char** environ;

namespace tolvane::linux_be::svcctl {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kProgramName = "tolvane-smb-query";
// What a helper may write: an answer is a line, a browse list a few
// thousand names.
constexpr std::size_t kMaxAnswer = 64 * 1024;
constexpr std::size_t kMaxServers = 4096;
// What the trace says of a question that got no answer.
constexpr DWORD kTimeout = 1460;    // ERROR_TIMEOUT
constexpr DWORD kInvalidData = 13;  // ERROR_INVALID_DATA

bool IsExecutable(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

std::optional<std::uint32_t> NumberOf(std::string_view word) {
  std::uint32_t n = 0;
  auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), n);
  if (error != std::errc() || end != word.data() + word.size() || word.empty()) return std::nullopt;
  return n;
}

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) break;  // a line cut short is no line
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  return lines;
}

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

std::string DefaultQueryProgram() {
  char self[4096] = {};
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return {};
  std::string folder(self, static_cast<std::size_t>(n));
  folder.resize(folder.rfind('/') + 1);
  for (const std::string& path :
       {folder + std::string(kProgramName),
        folder + TOLVANE_HELPER_FROM_PROGRAM + "/" + std::string(kProgramName)})
    if (IsExecutable(path)) return path;
  return {};
}

// ------------------------------------------------------------ the answers

std::string WriteServerAnswer(DWORD status, const ServerInfo& info) {
  return std::to_string(status) + " " + std::to_string(info.platformId) + " " +
         std::to_string(info.type) + "\n";
}

std::optional<ServerInfo> ReadServerAnswer(std::string_view text) {
  const std::vector<std::string_view> lines = Lines(text);
  if (lines.size() != 1) return std::nullopt;
  std::vector<std::string_view> words;
  std::string_view line = lines.front();
  while (!line.empty()) {
    const std::size_t space = line.find(' ');
    words.push_back(line.substr(0, space));
    line = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
  }
  if (words.size() != 3) return std::nullopt;
  const auto status = NumberOf(words[0]), platform = NumberOf(words[1]), type = NumberOf(words[2]);
  if (!status || !platform || !type || *status != 0) return std::nullopt;
  ServerInfo info;
  info.platformId = *platform;
  info.type = *type;
  return info;
}

std::string WriteBrowseAnswer(DWORD status, const std::vector<std::string>& servers) {
  std::string text = std::to_string(status) + "\n";
  for (const auto& name : servers)
    if (IsValidComputerName(name)) text += name + "\n";
  return text;
}

std::optional<std::vector<std::string>> ReadBrowseAnswer(std::string_view text) {
  const std::vector<std::string_view> lines = Lines(text);
  if (lines.empty() || NumberOf(lines.front()) != std::optional<std::uint32_t>(0))
    return std::nullopt;
  std::vector<std::string> servers;
  for (std::size_t i = 1; i < lines.size() && servers.size() < kMaxServers; ++i)
    if (IsValidComputerName(lines[i])) servers.emplace_back(lines[i]);
  return servers;
}

// The kind, then user, domain and password each ended by a zero byte.
Secret WriteLogin(const Login& login) {
  if (login.kind != Login::Kind::Password) return Secret("anonymous\n");
  std::string text = "password\n" + login.user + '\0' + login.domain + '\0';
  text += login.password.text();
  text += '\0';
  Secret secret(text);
  Wipe(text);
  return secret;
}

Login ReadLogin(std::string_view text) {
  Login login;
  constexpr std::string_view kPassword = "password\n";
  if (!text.starts_with(kPassword)) return login;
  text.remove_prefix(kPassword.size());
  std::string_view fields[3];
  for (auto& field : fields) {
    const std::size_t end = text.find('\0');
    if (end == std::string_view::npos) return login;
    field = text.substr(0, end);
    text.remove_prefix(end + 1);
  }
  if (fields[0].empty()) return login;
  login.kind = Login::Kind::Password;
  login.user = fields[0];
  login.domain = fields[1];
  login.password = Secret(fields[2]);
  return login;
}

// ------------------------------------------------------------ the helpers

struct Queries::Question {
  enum class Kind { ServerInformation, BrowseList } kind;
  std::vector<std::string> words;  // the helper's arguments after its name
  Secret input;
  std::string target;  // for the trace
  std::chrono::milliseconds bound{0};

  pid_t pid = -1;
  int fd = -1;  // the helper's output, its input sent already
  Clock::time_point started;
  std::string output;
  bool launched = false;
  bool done = false;
  bool answered = false;  // the helper wrote all and ended
};

Queries::Queries(QueryOptions options) : m_options(std::move(options)) {
  if (m_options.program.empty()) m_options.program = DefaultQueryProgram();
  if (m_options.parallel == 0) m_options.parallel = 1;
}

Queries::~Queries() {
  for (auto& q : m_questions) {
    if (q->pid > 0) {
      ::kill(q->pid, SIGKILL);
      while (::waitpid(q->pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
    CloseFd(q->fd);
  }
}

std::size_t Queries::AskServerInformation(const std::string& address, const Login& login,
                                          bool ticketFirst) {
  auto q = std::make_unique<Question>();
  q->kind = Question::Kind::ServerInformation;
  q->target = address;
  q->bound = m_options.timeout;
  q->input = WriteLogin(login);
  q->words = {"server-information"};
  if (ticketFirst) q->words.push_back("--ticket");
  q->words.insert(q->words.end(), {"--", address});
  // A name that may not be handed to the library is not asked about.
  q->done = !IsValidComputerName(address);
  m_questions.push_back(std::move(q));
  return m_questions.size() - 1;
}

std::size_t Queries::AskBrowseList() {
  auto q = std::make_unique<Question>();
  q->kind = Question::Kind::BrowseList;
  q->target = "browse list";
  // The helper gives up on the broadcasts itself; the margin is its start.
  q->bound = m_options.browseTimeout + std::chrono::milliseconds(1000);
  q->words = {"browse", "--timeout", std::to_string(m_options.browseTimeout.count())};
  if (!m_options.clientConfig.empty())
    q->words.insert(q->words.end(), {"--config", m_options.clientConfig});
  m_questions.push_back(std::move(q));
  return m_questions.size() - 1;
}

namespace {

// Starts the helper with its input on a socket (a write to a helper that
// has gone must not end this process with SIGPIPE) and its output on a
// pipe; false when it cannot be started.
bool Spawn(const std::string& program, Queries::Question& q);

}  // namespace

void Queries::StartWaiting(Clock::time_point now) {
  std::size_t running = 0;
  for (const auto& q : m_questions)
    if (q->launched && !q->done) ++running;
  for (auto& q : m_questions) {
    if (running >= m_options.parallel) break;
    if (q->launched || q->done) continue;
    q->launched = true;
    q->started = now;
    if (m_options.program.empty() || !Spawn(m_options.program, *q)) {
      q->done = true;
      if (trace::Enabled(trace::Backend::Svcctl))
        trace::Call(trace::Backend::Svcctl, "ask " + q->words.front(), q->target, {},
                    ERROR_FILE_NOT_FOUND, "(" + m_options.program + " cannot be started)");
      continue;
    }
    ++running;
  }
}

void Queries::Wait(Clock::time_point deadline) {
  Run(deadline, nullptr);
  // Past the deadline: whatever still runs is ended.
  for (auto& q : m_questions) {
    if (q->pid > 0) {
      ::kill(q->pid, SIGKILL);
      while (::waitpid(q->pid, nullptr, 0) < 0 && errno == EINTR) {
      }
      q->pid = -1;
    }
    CloseFd(q->fd);
    q->done = true;
  }
}

void Queries::WaitFor(std::size_t question) {
  if (question >= m_questions.size()) return;
  const Question* q = m_questions[question].get();
  Run(Clock::time_point::max(), q);
}

void Queries::Run(Clock::time_point deadline, const Question* until) {
  for (;;) {
    if (until != nullptr && until->done) break;
    const Clock::time_point now = Clock::now();
    StartWaiting(now);
    std::vector<pollfd> fds;
    std::vector<Question*> polled;
    Clock::time_point next = deadline;
    for (auto& q : m_questions) {
      if (!q->launched || q->done) continue;
      const Clock::time_point end = std::min(deadline, q->started + q->bound);
      if (now >= end) {
        // Out of time: what it said so far is no answer.
        ::kill(q->pid, SIGKILL);
        q->done = true;
        if (trace::Enabled(trace::Backend::Svcctl))
          trace::Call(trace::Backend::Svcctl, "ask " + q->words.front(), q->target,
                      now - q->started, kTimeout, "(no answer in time)");
        continue;
      }
      next = std::min(next, end);
      fds.push_back({q->fd, POLLIN, 0});
      polled.push_back(q.get());
    }
    // Reaps the helpers that were ended or that closed their output.
    for (auto& q : m_questions) {
      if (!q->done || q->pid <= 0) continue;
      while (::waitpid(q->pid, nullptr, 0) < 0 && errno == EINTR) {
      }
      q->pid = -1;
      CloseFd(q->fd);
    }
    if (polled.empty()) {
      const bool waiting = std::any_of(m_questions.begin(), m_questions.end(),
                                       [](const auto& q) { return !q->launched && !q->done; });
      if (!waiting || now >= deadline) break;
      continue;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count();
    const int r =
        ::poll(fds.data(), fds.size(), static_cast<int>(std::clamp<long long>(left, 1, 60 * 1000)));
    if (r < 0 && errno != EINTR) break;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      Question& q = *polled[i];
      char buffer[4096];
      const ssize_t n = ::read(q.fd, buffer, sizeof buffer);
      if (n > 0 && q.output.size() + static_cast<std::size_t>(n) <= kMaxAnswer) {
        q.output.append(buffer, static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      // The end of its output (or more than an answer holds): all it had
      // to say, and it need not be waited for to end on its own.
      q.answered = n == 0;
      ::kill(q.pid, SIGKILL);
      q.done = true;
      if (trace::Enabled(trace::Backend::Svcctl)) {
        // The status the helper wrote first, and what followed on its line.
        const std::string line = q.output.substr(0, q.output.find('\n'));
        const std::size_t space = line.find(' ');
        const auto status = NumberOf(std::string_view(line).substr(0, space));
        trace::Call(trace::Backend::Svcctl, "ask " + q.words.front(), q.target,
                    Clock::now() - q.started, status ? *status : kInvalidData,
                    space == std::string::npos ? "" : "(" + line.substr(space + 1) + ")");
      }
    }
  }
}

std::optional<ServerInfo> Queries::ServerInformationAnswer(std::size_t question) const {
  if (question >= m_questions.size()) return std::nullopt;
  const Question& q = *m_questions[question];
  if (!q.answered || q.kind != Question::Kind::ServerInformation) return std::nullopt;
  return ReadServerAnswer(q.output);
}

std::optional<std::vector<std::string>> Queries::BrowseListAnswer(std::size_t question) const {
  if (question >= m_questions.size()) return std::nullopt;
  const Question& q = *m_questions[question];
  if (!q.answered || q.kind != Question::Kind::BrowseList) return std::nullopt;
  return ReadBrowseAnswer(q.output);
}

namespace {

bool Spawn(const std::string& program, Queries::Question& q) {
  int input[2] = {-1, -1};
  int output[2] = {-1, -1};
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) != 0) return false;
  if (::pipe2(output, O_CLOEXEC) != 0) {
    CloseFd(input[0]);
    CloseFd(input[1]);
    return false;
  }
  std::vector<std::string> words = {program};
  words.insert(words.end(), q.words.begin(), q.words.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[1], 0);
  posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // Signals this process blocks or ignores are the helper's own again.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  const int r = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  CloseFd(input[1]);
  CloseFd(output[1]);
  if (r != 0) {
    CloseFd(input[0]);
    CloseFd(output[0]);
    return false;
  }
  // A login is far smaller than the socket's buffer: sent whole at once.
  const std::string& text = q.input.text();
  std::size_t sent = 0;
  while (sent < text.size()) {
    const ssize_t n = ::send(input[0], text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  CloseFd(input[0]);
  q.input = Secret();
  q.pid = pid;
  q.fd = output[0];
  return true;
}

}  // namespace

}  // namespace tolvane::linux_be::svcctl
