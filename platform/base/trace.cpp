// The trace channel: the setting read once, and each event written as one
// line to standard error.

#include "platform/base/trace.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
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

void Call(Backend backend, std::string_view call, std::string_view computer,
          std::chrono::nanoseconds time, long error, std::string_view detail) {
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
    line += detail;
  }
  // One line, whatever a computer put into the names it sent.
  for (char& c : line)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  line += '\n';
  // The line at once, so that the lines of threads tracing together stay whole.
  for (std::size_t at = 0; at < line.size();) {
    ssize_t n = ::write(2, line.data() + at, line.size() - at);
    if (n <= 0) break;
    at += static_cast<std::size_t>(n);
  }
}

}  // namespace tolvane::trace
