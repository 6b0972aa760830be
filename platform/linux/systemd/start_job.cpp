// SPDX-License-Identifier: GPL-3.0-or-later
// A start and its job's end.

#include "platform/linux/systemd/start_job.h"

#include <cerrno>
#include <cstdint>
#include <map>
#include <string_view>

#include "platform/linux/systemd/properties.h"

namespace tolvane::linux_be::systemd {
namespace {

using Clock = std::chrono::steady_clock;

// The platform's "The process terminated unexpectedly."
constexpr DWORD kProcessAborted = 1067;

// systemd's exit statuses of a program it could not run: not executable or
// missing, and an account or group that does not exist.
constexpr int kExitExec = 203;
constexpr int kExitGroup = 216;
constexpr int kExitUser = 217;

// What the service interface says of a start.
struct Outcome {
  std::string type;                // simple, exec, idle, oneshot, forking, notify, dbus
  std::string result = "success";  // or why it failed
  int status = 0;                  // the main program's exit status
};

DWORD ReadOutcome(Bus& bus, const std::string& path, Outcome& outcome) {
  Message reply;
  DWORD e = bus.Call(path.c_str(), kPropertiesInterface, "GetAll", reply, "s", kServiceInterface);
  if (e != ERROR_SUCCESS) return e;
  sd_bus_message* m = reply.get();
  int r = ForEachProperty(m, [&](std::string_view name, std::string_view type) -> int {
    const char* text = nullptr;
    if (type == "s" && (name == "Type" || name == "Result")) {
      int k = sd_bus_message_read(m, "v", "s", &text);
      if (k >= 0) (name == "Type" ? outcome.type : outcome.result) = text != nullptr ? text : "";
      return k < 0 ? k : 1;
    }
    if (type == "i" && name == "ExecMainStatus") {
      int k = sd_bus_message_read(m, "v", "i", &outcome.status);
      return k < 0 ? k : 1;
    }
    return 0;
  });
  return r < 0 ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
}

// A start that did not succeed, from its job's result and the service's own.
DWORD FailureOf(std::string_view job, const Outcome& outcome) {
  if (job == "dependency") return ERROR_SERVICE_DEPENDENCY_FAIL;
  if (job == "timeout" || outcome.result == "timeout") return ERROR_SERVICE_REQUEST_TIMEOUT;
  if (job != "done" && job != "failed") return ERROR_SERVICE_CANNOT_ACCEPT_CTRL;  // not carried out
  if (outcome.status == kExitExec) return ERROR_FILE_NOT_FOUND;
  if (outcome.status == kExitUser || outcome.status == kExitGroup)
    return ERROR_SERVICE_LOGON_FAILED;
  return kProcessAborted;
}

// Its job ends when the program runs: whether it keeps running tells.
bool OnlyStartsItsProgram(const Outcome& outcome) {
  return outcome.type == "simple" || outcome.type == "exec" || outcome.type == "idle";
}

int OnJobRemoved(sd_bus_message* m, void* userdata, sd_bus_error*) {
  auto& ended = *static_cast<std::map<std::string, std::string>*>(userdata);
  std::uint32_t id = 0;
  const char *job = nullptr, *unit = nullptr, *result = nullptr;
  if (sd_bus_message_read(m, "uoss", &id, &job, &unit, &result) > 0) ended[job] = result;
  return 0;
}

// A match the daemon would not take only leaves the start to its timeout.
int OnMatchInstalled(sd_bus_message*, void*, sd_bus_error*) { return 0; }

// Processes what comes until done() or the deadline: false at the deadline.
template <typename Done>
DWORD WaitUntil(Bus& bus, Clock::time_point deadline, Done&& done, bool& reached) {
  reached = false;
  while (!(reached = done())) {
    int r = sd_bus_process(bus.Get(), nullptr);
    if (r < 0) return RPC_S_SERVER_UNAVAILABLE;
    if (r > 0) continue;
    const auto now = Clock::now();
    if (now >= deadline) return ERROR_SUCCESS;
    r = sd_bus_wait(bus.Get(), Microseconds(deadline - now));
    if (r < 0 && r != -EINTR) return RPC_S_SERVER_UNAVAILABLE;
  }
  return ERROR_SUCCESS;
}

}  // namespace

DWORD StartAndWait(Bus& bus, const std::string& unit, const std::string& path,
                   const Options& options) {
  // The job's end comes as a signal to whoever started it; the match is
  // sent before the start, so that the daemon has it before systemd ends
  // the job.
  std::map<std::string, std::string> ended;
  sd_bus_slot* raw = nullptr;
  sd_bus_match_signal_async(bus.Get(), &raw, kDestination, kManagerPath, kManagerInterface,
                            "JobRemoved", OnJobRemoved, OnMatchInstalled, &ended);
  Slot match(raw);
  Message reply;
  DWORD e = bus.Change("StartUnit", reply, "ss", unit.c_str(), "replace");
  if (e != ERROR_SUCCESS) return e;
  const char* job = nullptr;
  if (sd_bus_message_read(reply.get(), "o", &job) < 0 || job == nullptr)
    return ERROR_INVALID_PARAMETER;
  const std::string jobPath = job;

  bool reached = false;
  e = WaitUntil(
      bus, Clock::now() + options.startTimeout, [&] { return ended.count(jobPath) != 0; }, reached);
  if (e != ERROR_SUCCESS) return e;
  if (!reached) return ERROR_SERVICE_REQUEST_TIMEOUT;
  const std::string result = ended[jobPath];
  match.reset();

  Outcome outcome;
  ReadOutcome(bus, path, outcome);
  if (result != "done" || outcome.result != "success") return FailureOf(result, outcome);
  if (!OnlyStartsItsProgram(outcome)) return ERROR_SUCCESS;
  e = WaitUntil(
      bus, Clock::now() + kStartSettle, [] { return false; }, reached);
  if (e != ERROR_SUCCESS) return e;
  if (ReadOutcome(bus, path, outcome) == ERROR_SUCCESS && outcome.result != "success")
    return FailureOf("failed", outcome);
  return ERROR_SUCCESS;
}

}  // namespace tolvane::linux_be::systemd
