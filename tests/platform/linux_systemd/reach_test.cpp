// SPDX-License-Identifier: GPL-3.0-or-later
// Reaching systemd: buses that cannot be reached or do not answer, another
// computer's systemd through the stand-in for ssh, and the trace of both.
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <signal.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>

#include "platform/base/service_codes.h"
#include "platform/base/trace.h"
#include "platform/linux/computer/computer.h"
#include "tests/platform/linux_support/systemd_fixture.h"

namespace tolvane::linux_be::systemd {
namespace {

using computer::MakeServiceBackend;
using testing::FakeCall;
using testing::FakeUnit;
using testing::NamesOf;
using testing::RemoteTest;
using testing::SystemdTest;
using testing::TempDir;
using testing::Unit;
using testing::WriteFile;

// One address has no socket, so connecting fails at once; the other connects but stays mute, so
// the connect timeout has to end the wait. A wait without a limit would hang the test.
TEST_F(SystemdTest, UnreachableBusesGiveUpInBoundedTime) {
  TempDir dir;
  // A socket that takes connections into its backlog and never answers.
  std::string mute = dir.path() + "/mute";
  int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", mute.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // No accept follows. The kernel completes connections into the backlog by itself, so the client
  // is connected and then waits for a reply that does not come.
  ASSERT_EQ(::listen(listener, 8), 0);

  m_options.connectTimeout = std::chrono::milliseconds(300);
  for (const std::string& address : {"unix:path=" + dir.path() + "/none", "unix:path=" + mute}) {
    m_options.localBusAddress = address;
    DWORD e = 0;
    auto backend = MakeServiceBackend(m_options, m_drivers, Ssh());
    std::unique_ptr<backend::ServiceManager> manager;
    // Opening succeeds without systemd because the manager also serves local drivers. The lost bus
    // shows when services are listed.
    ASSERT_EQ(backend->OpenManager("", "ServicesActive", codes::kManagerAllAccess, manager),
              ERROR_SUCCESS)
        << "the local drivers are still there";
    std::vector<backend::ServiceEntry> entries;
    e = manager->Enumerate(codes::kTypeWin32, codes::kStateAll, entries);
    EXPECT_EQ(e, RPC_S_SERVER_UNAVAILABLE) << address;
  }
  ::close(listener);
}

TEST_F(SystemdTest, AManagerThatDoesNotAnswerTimesOutByTheKindOfCall) {
  s_fake->SetUnits({{"unit.service", Unit("Unit", "active")}});
  // The three limits differ so that the time waited tells them apart: a listing that used the 200
  // ms limit would end too early for the lower bound of 1500 ms checked below.
  m_options.callTimeout = std::chrono::milliseconds(200);
  m_options.listTimeout = std::chrono::milliseconds(1500);
  m_options.changeTimeout = std::chrono::milliseconds(600);
  auto backend = MakeServiceBackend(m_options, m_drivers, Ssh());
  std::unique_ptr<backend::ServiceManager> m;
  ASSERT_EQ(backend->OpenManager("", "ServicesActive", codes::kManagerAllAccess, m), ERROR_SUCCESS);
  // Opened while the fake still answers, so that the stop case measures the stop alone.
  auto service = OpenService(*m, "unit");
  using Clock = std::chrono::steady_clock;
  // A manager keeps its snapshot, so the listing needs a fresh one. The fake goes silent after the
  // open, which puts the wait into Enumerate.
  auto listing = [&](const char* silentOn) {
    std::unique_ptr<backend::ServiceManager> fresh;
    // An ASSERT returns without a value, which a lambda returning a DWORD does not allow, hence
    // EXPECT.
    EXPECT_EQ(backend->OpenManager("", "ServicesActive", codes::kManagerAllAccess, fresh),
              ERROR_SUCCESS);
    if (*silentOn) s_fake->SetSilentOn(silentOn);
    std::vector<backend::ServiceEntry> entries;
    return fresh->Enumerate(codes::kTypeWin32, codes::kStateAll, entries);
  };
  struct {
    const char* what;
    std::function<DWORD()> call;
    std::chrono::milliseconds timeout;
  } const cases[] = {
      {"the unit files wait as long as systemd's listing of them may take",
       [&] { return listing("ListUnitFilesByPatterns"); }, m_options.listTimeout},
      {"a stop waits for a password to be typed",
       [&] {
         s_fake->SetSilent(true);
         backend::ServiceStatus status;
         return service->Control(codes::kControlStop, status);
       },
       m_options.changeTimeout},
  };
  for (const auto& c : cases) {
    auto start = Clock::now();
    EXPECT_EQ(c.call(), ERROR_SERVICE_REQUEST_TIMEOUT) << c.what;
    EXPECT_GE(Clock::now() - start, c.timeout) << c.what;
    // The fake has to answer again before the next case, which otherwise would fail for the
    // silence of this one.
    s_fake->SetSilent(false);
    s_fake->SetSilentOn("");
  }
}

TEST_F(SystemdTest, AManagerThatAnswersNothingFailsTheListingOnceAndSoon) {
  s_fake->SetUnits({{"unit.service", Unit("Unit", "active")}});
  m_options.callTimeout = std::chrono::milliseconds(200);
  // Far above the call timeout of 200 ms, so that the time check below can tell which of the two
  // limits was waited out.
  m_options.listTimeout = std::chrono::seconds(3);
  auto backend = MakeServiceBackend(m_options, m_drivers, Ssh());
  std::unique_ptr<backend::ServiceManager> m;
  ASSERT_EQ(backend->OpenManager("", "ServicesActive", codes::kManagerAllAccess, m), ERROR_SUCCESS);
  s_fake->SetSilent(true);
  // The console's two passes, and the names a composite computer asks for.
  auto start = std::chrono::steady_clock::now();
  std::vector<backend::ServiceEntry> sizing, entries;
  // This pass waits out the timeout. The next one gets the failure kept by the manager, as the
  // count of calls below shows.
  EXPECT_EQ(m->Enumerate(codes::kTypeAll, codes::kStateAll, sizing), ERROR_SERVICE_REQUEST_TIMEOUT);
  EXPECT_EQ(m->Enumerate(codes::kTypeWin32, codes::kStateAll, entries),
            ERROR_SERVICE_REQUEST_TIMEOUT);
  // The units in memory are listed at once by any systemd: their wait is a
  // read's, not the unit files' listing's.
  EXPECT_LT(std::chrono::steady_clock::now() - start, m_options.listTimeout);
  // The fake records a call even when it stays silent, so attempts can be counted.
  std::size_t asked = 0;
  for (const FakeCall& call : s_fake->Calls()) asked += call.method == "ListUnitsByPatterns";
  EXPECT_EQ(asked, 1u) << "a failed snapshot is not taken again for the same manager";
  s_fake->SetSilent(false);
}

TEST_F(RemoteTest, ListsAndControlsOverSsh) {
  s_fake->SetUnits({{"ssh.service", Unit("Secure Shell", "active")}});
  // A module of this computer, which a remote listing must not show.
  WriteFile(m_modules.path() + "/modules.dep", "kernel/drivers/local.ko:\n");
  DWORD e = 0;
  auto m = Open("far-host_1.example", &e);
  ASSERT_EQ(e, ERROR_SUCCESS);
  std::vector<backend::ServiceEntry> entries;
  // Asks for drivers too, so local.ko would appear here if the remote manager read this computer's
  // modules.
  ASSERT_EQ(m->Enumerate(codes::kTypeAll, codes::kStateAll, entries), ERROR_SUCCESS);
  EXPECT_EQ(NamesOf(entries), (std::vector<std::string>{"ssh"}));
  auto service = OpenService(*m, "ssh");
  backend::ServiceStatus status;
  EXPECT_EQ(service->Control(codes::kControlStop, status), ERROR_SUCCESS);
  EXPECT_EQ(Changes().size(), 1u);

  // The bus bridge, then the driver listing.
  auto runs = Runs();
  ASSERT_EQ(runs.size(), 2u);
  // The first two fields of a logged run are not arguments. The first is the process id, which
  // later tests use to kill ssh or see whether it is alive.
  std::vector<std::string> args(runs[0].begin() + 2, runs[0].end());
  // ssh takes nothing after the -- for an option, so a host name that begins with a dash cannot
  // become one. The words from there on must be exactly the host and the bridge command.
  auto dashes = std::find(args.begin(), args.end(), "--");
  ASSERT_NE(dashes, args.end());
  EXPECT_EQ(std::vector<std::string>(dashes, args.end()),
            (std::vector<std::string>{"--", "far-host_1.example", "systemd-stdio-bridge"}));
  // BatchMode keeps ssh from asking for a password that nobody is there to type. The search ends
  // at the -- because options only count before it.
  EXPECT_NE(std::find(args.begin(), dashes, "BatchMode=yes"), dashes);
  EXPECT_NE(std::find(args.begin(), dashes, "ConnectTimeout=3"), dashes);
}

// The line of the trace that begins so and holds that; empty when there is
// none.
std::string TraceLine(const std::string& trace, const std::string& begins,
                      const std::string& holds) {
  std::size_t at = 0;
  while (at < trace.size()) {
    std::size_t end = trace.find('\n', at);
    // For a last line without a newline, end is npos and the length becomes huge; substr cuts it
    // down to the rest of the text.
    std::string line = trace.substr(at, end - at);
    if (line.rfind(begins, 0) == 0 && line.find(holds) != std::string::npos) return line;
    // Without this break, npos + 1 would wrap to 0 and the search would start over forever.
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return {};
}

// With TOLVANE_TRACE naming systemd and ssh, a polkit refusal and an ssh that
// is refused each show as a line of their own.
TEST_F(RemoteTest, TheTraceShowsAPolkitRefusalAndARefusedSsh) {
  FakeUnit unit = Unit("Unit");
  unit.errors["StartUnit"] = "org.freedesktop.PolicyKit1.Error.NotAuthorized";
  s_fake->SetUnits({{"unit.service", unit}});
  // Set before the manager opens, so that the trace covers everything from the first connection
  // on.
  trace::Configure("systemd,ssh");
  ::testing::internal::CaptureStderr();
  auto m = Open();
  ASSERT_TRUE(m);
  // ERROR_ACCESS_DENIED is 5, the number that the trace line must show next to the polkit error
  // name.
  EXPECT_EQ(OpenService(*m, "unit")->Start(), ERROR_ACCESS_DENIED);
  ::setenv("FAKE_SSH_MODE", "fail", 1);
  DWORD e = 0;
  EXPECT_FALSE(Open("far", &e));
  const std::string trace = ::testing::internal::GetCapturedStderr();
  trace::Configure("");
  EXPECT_NE(TraceLine(trace, "tolvane trace: systemd local StartUnit /org/freedesktop/systemd1 ",
                      " error 5 org.freedesktop.PolicyKit1.Error.NotAuthorized"),
            "")
      << trace;
  // The refused ssh shows at two levels: as 1722, RPC_S_SERVER_UNAVAILABLE, for the connection to
  // systemd, and as 255, the status ssh uses for its own failures, for the process.
  EXPECT_NE(TraceLine(trace, "tolvane trace: systemd far connect ", " error 1722 "), "") << trace;
  EXPECT_NE(TraceLine(trace, "tolvane trace: ssh far end systemd-stdio-bridge ",
                      " error 255 (exit status)"),
            "")
      << trace;
}

TEST_F(RemoteTest, APeerThatDiesDuringTheListingFailsIt) {
  std::map<std::string, FakeUnit> units;
  for (int i = 0; i < 400; ++i) units["u" + std::to_string(i) + ".service"] = Unit("U");
  s_fake->SetUnits(units);
  DWORD e = 0;
  auto m = Open("far", &e);
  ASSERT_EQ(e, ERROR_SUCCESS);
  auto runs = Runs();
  // Opening has started one ssh, the bridge, so its process id is the connection to cut.
  ASSERT_EQ(runs.size(), 1u);
  pid_t peer = std::stoi(runs[0][0]);
  // Read 150 falls in the middle of the 400 units, after their names are known. SIGKILL gives the
  // peer no chance to close the connection in an orderly way.
  s_fake->OnPropertyRead(150, [peer] { ::kill(peer, SIGKILL); });
  std::vector<backend::ServiceEntry> entries;
  EXPECT_EQ(m->Enumerate(codes::kTypeWin32, codes::kStateAll, entries), RPC_S_SERVER_UNAVAILABLE);
  // Units already read are not handed out, so a caller cannot take a partial list for a whole one.
  EXPECT_TRUE(entries.empty());
}

TEST_F(RemoteTest, SshThatFailsOrHangsMeansUnavailable) {
  m_options.connectTimeout = std::chrono::milliseconds(400);
  // The ssh client has a connect timeout of its own; both are shortened so that neither holds up
  // the hang case.
  m_ssh.connectTimeout = m_options.connectTimeout;
  // In one mode ssh ends by itself, in the other the timeout has to cut it off. The caller gets
  // the same error for both.
  for (const char* mode : {"fail", "hang"}) {
    ::setenv("FAKE_SSH_MODE", mode, 1);
    DWORD e = 0;
    EXPECT_FALSE(Open("far", &e));
    EXPECT_EQ(e, RPC_S_SERVER_UNAVAILABLE) << mode;
  }
  auto runs = Runs();
  // One run for each mode: a failed connection is not tried a second time.
  ASSERT_EQ(runs.size(), 2u);
  for (const auto& run : runs) EXPECT_FALSE(Alive(run[0])) << "ssh left behind";
}

}  // namespace
}  // namespace tolvane::linux_be::systemd
