// SPDX-License-Identifier: GPL-3.0-or-later
// The trace channel: the setting read once, each event written as one line
// to standard error, and failures written once a round and handed to the
// sink.

#include "platform/base/trace.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <unistd.h>

#include "platform/base/text.h"

namespace tolvane::trace {
namespace {

constexpr std::string_view kNames[] = {"systemd", "ssh", "avahi", "kmod", "xdg", "svcctl"};
constexpr unsigned kUnread = 1u << 31;

std::atomic<unsigned> g_traced{kUnread};

unsigned BitOf(Backend backend) { return 1u << static_cast<unsigned>(backend); }

unsigned Parse(std::string_view setting) {
  unsigned traced = 0;
  while (!setting.empty()) {
    const std::size_t comma = setting.find(',');
    std::string_view word = setting.substr(0, comma);
    setting = comma == std::string_view::npos ? std::string_view() : setting.substr(comma + 1);
    while (!word.empty() && word.front() == ' ') word.remove_prefix(1);
    while (!word.empty() && word.back() == ' ') word.remove_suffix(1);
    if (text::EqualsIgnoringCase(word, "all")) traced |= (1u << std::size(kNames)) - 1;
    for (std::size_t i = 0; i < std::size(kNames); ++i)
      if (text::EqualsIgnoringCase(word, kNames[i])) traced |= 1u << i;
  }
  return traced;
}

// Past this a text from a peer is cut: a reason is a line, not a log.
constexpr std::size_t kLongestText = 512;

std::atomic<FailureSink> g_sink{nullptr};
std::mutex g_roundMutex;
std::set<std::string> g_written;  // computer and reason of this round's failures

// A text that may come from another computer (what its ssh or bus said) as
// one line a terminal and a journal show as it is: blanks at its ends
// dropped, control characters (a line end, an escape sequence) made '?',
// and cut when long.
std::string OneLine(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n";
  const std::size_t first = text.find_first_not_of(kBlanks);
  text = first == std::string_view::npos ? std::string_view() : text.substr(first);
  text = text.substr(0, text.find_last_not_of(kBlanks) + 1);
  std::string line;
  for (char c : text.substr(0, kLongestText)) {
    const auto u = static_cast<unsigned char>(c);
    line += u < ' ' || u == 0x7f ? '?' : c;
  }
  if (text.size() > kLongestText) line += "...";
  return line;
}

void WriteLine(const std::string& line) {
  // The line at once, so that the lines of threads writing together stay whole.
  for (std::size_t at = 0; at < line.size();) {
    ssize_t n = ::write(2, line.data() + at, line.size() - at);
    if (n <= 0) break;
    at += static_cast<std::size_t>(n);
  }
}

std::string ThisComputer() {
  char buffer[HOST_NAME_MAX + 1] = {};
  if (::gethostname(buffer, sizeof buffer - 1) != 0 || buffer[0] == '\0') return "localhost";
  std::string name(buffer);
  return name.substr(0, name.find('.'));
}

void Report(Backend backend, std::string_view call, std::string_view computer, long error,
            std::string_view reason) {
  const std::string who = computer.empty() ? ThisComputer() : OneLine(computer);
  const std::string what = OneLine(call);
  std::string why = OneLine(reason);
  if (why.empty()) why = "error " + std::to_string(error);
  std::lock_guard lock(g_roundMutex);
  if (!g_written.insert(text::ToLower(who) + '\n' + why).second) return;
  const std::string message = who + ": " + what + ": " + why;
  WriteLine("tolvane: " + message + "\n");
  if (FailureSink sink = g_sink.load())
    sink(Failure{kNames[static_cast<std::size_t>(backend)], who, what, error, why, message});
}

}  // namespace

bool Enabled(Backend backend) {
  unsigned traced = g_traced.load(std::memory_order_relaxed);
  if (traced == kUnread) {
    const char* setting = std::getenv("TOLVANE_TRACE");
    traced = Parse(setting != nullptr ? setting : "");
    g_traced.store(traced, std::memory_order_relaxed);
  }
  return (traced & BitOf(backend)) != 0;
}

void Configure(std::string_view setting) { g_traced.store(Parse(setting)); }

void SetFailureSink(FailureSink sink) { g_sink.store(sink); }

void NewRound() {
  std::lock_guard lock(g_roundMutex);
  g_written.clear();
}

void Call(Backend backend, std::string_view call, std::string_view computer,
          std::chrono::nanoseconds time, long error, std::string_view detail, bool failure) {
  if (failure) Report(backend, call, computer, error, detail);
  if (!Enabled(backend)) return;
  char number[64];
  std::snprintf(number, sizeof number, " %.3f ms ",
                std::chrono::duration<double, std::milli>(time).count());
  std::string line = "tolvane trace: ";
  line += kNames[static_cast<std::size_t>(backend)];
  line += ' ';
  line += computer.empty() ? std::string_view("local") : computer;
  line += ' ';
  line += call;
  line += number;
  line += error == 0 ? std::string("ok") : "error " + std::to_string(error);
  if (!detail.empty()) {
    line += ' ';
    line += OneLine(detail);
  }
  // What a peer said may be in it: escaped, the line stays one line and
  // nothing in it speaks to the terminal.
  line = text::Escaped(line);
  line += '\n';
  WriteLine(line);
}

}  // namespace tolvane::trace
