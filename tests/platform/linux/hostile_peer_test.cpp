// SPDX-License-Identifier: GPL-3.0-or-later
// Another computer that answers badly, met the way the console meets it:
// through the service manager calls of a refresh, with the real back ends,
// an ssh of the test's own first on PATH and a stand-in for systemd behind
// its bus bridge.
#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <list>
#include <map>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/advapi/services.h"
#include "platform/backend/backend.h"
#include "platform/base/trace.h"
#include "platform/chooser/chooser.h"
#include "platform/linux/kmod/descriptions.h"
#include "platform/win32/kernel.h"
#include "tests/platform/linux_support/console_calls.h"
#include "tests/platform/linux_support/fake_systemd.h"
#include "tests/platform/linux_support/files.h"
#include "tests/platform/linux_support/private_bus.h"
#include "tests/platform/linux_support/setting.h"

namespace tolvane {
namespace {

using testing::Refresh;
using testing::RefreshOf;
using testing::Setting;

std::string Base64(std::string_view in) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((in.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < in.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, in.size() - i);
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 3; ++k)
      v = (v << 8) | (k < n ? static_cast<unsigned char>(in[i + k]) : 0u);
    for (std::size_t k = 0; k < 4; ++k) out += k <= n ? kDigits[(v >> (18 - 6 * k)) & 63] : '=';
  }
  return out;
}

// What the listing command prints for a computer with these modules.
struct Listing {
  std::string release = "6.1.0-test";
  std::string stamp = "modules.dep 100 1 1 7";
  std::vector<std::string> modules;                         // below kernel/drivers/, no .ko
  std::map<std::string, std::string> descriptions;          // module -> description
  std::vector<std::pair<std::string, std::string>> config;  // path, text

  std::string Text() const {
    auto part = [](const std::string& name, std::string_view data) {
      return name + " " + Base64(data) + "\n";
    };
    std::string dep, modinfo;
    for (const auto& m : modules) {
      dep += "kernel/drivers/" + m + ".ko:\n";
      modinfo += "filename:       /lib/modules/" + release + "/kernel/drivers/" + m + ".ko";
      modinfo += '\0';
      auto d = descriptions.find(m);
      modinfo += "description=" + (d != descriptions.end() ? d->second : "About " + m);
      modinfo += '\0';
    }
    std::string out = part("release", release) + part("stamp", stamp) + part("proc", "");
    for (const auto& [path, text] : config) out += part("conf", path + " ") + part("text", text);
    return out + part("dep", dep) + part("builtin", "") + part("builtin.modinfo", "") +
           part("modinfo", modinfo) + "end\n";
  }
};

Listing Modules(int count) {
  Listing l;
  for (int i = 0; i < count; ++i) l.modules.push_back("m" + std::to_string(1000 + i));
  return l;
}

// The computer's ssh: each run is logged with its remote command's first
// words; the bus bridge leads to the stand-in for systemd, and the driver
// listing is answered as $HOSTILE_LISTING says.
constexpr const char* kHostileSsh = R"SH(#!/bin/sh
while [ $# -gt 0 ] && [ "$1" != "--" ]; do shift; done
shift; shift; command="$*"
printf '%s\n' "$(printf %s "$command" | cut -c1-24)" >> "$HOSTILE_LOG"
case "$command" in
  systemd-stdio-bridge)
    [ -n "$HOSTILE_BRIDGE_SAYS" ] && printf '%b' "$HOSTILE_BRIDGE_SAYS" >&2
    exec systemd-stdio-bridge --bus-path="$HOSTILE_BUS" ;;
  *modinfo*)
    case "$HOSTILE_LISTING" in
      malformed) echo "no listing at all" ;;
      stalls) trap 'kill $!; exit 1' TERM; sleep 20 & wait $!; exec cat "$HOSTILE_LISTING_FILE" ;;
      endless) exec cat /dev/zero ;;
      *) exec cat "$HOSTILE_LISTING_FILE" ;;
    esac ;;
esac
)SH";

class HostilePeer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (m_bus.address().empty()) GTEST_SKIP() << "dbus-daemon could not be started";
    ASSERT_TRUE(m_systemd.ok());
    testing::WriteFile(m_dir.path() + "/bin/ssh", kHostileSsh);
    ::chmod((m_dir.path() + "/bin/ssh").c_str(), 0755);
    ::mkdir((m_dir.path() + "/run").c_str(), 0700);
    std::map<std::string, testing::FakeUnit> units;
    for (int i = 0; i < 50; ++i) units["unit" + std::to_string(i) + ".service"].description = "A";
    m_systemd.SetUnits(units);
    Set("PATH", m_dir.path() + "/bin:" + std::string(std::getenv("PATH")));
    Set("XDG_RUNTIME_DIR", m_dir.path() + "/run");
    Set("HOSTILE_BUS", m_bus.address());
    Set("HOSTILE_LOG", m_dir.path() + "/ssh.log");
    Set("HOSTILE_LISTING_FILE", m_dir.path() + "/listing");
    // The real back ends, chosen afresh for each test from its settings as
    // at start-up.
    linux_be::kmod::ForgetDescriptions();
    std::string error;
    ASSERT_TRUE(chooser::ChooseBackends(error)) << error;
  }
  void TearDown() override {
    backend::ResetForTesting();
    linux_be::kmod::ForgetDescriptions();
    // The settings go back in the order they came, last first.
    while (!m_settings.empty()) m_settings.pop_back();
  }

  void Set(const char* name, const std::string& value) { m_settings.emplace_back(name, value); }
  void Answer(const std::string& how) { Set("HOSTILE_LISTING", how); }
  void List(const Listing& listing) { ListText(listing.Text()); }
  void ListText(const std::string& text) { testing::WriteFile(m_dir.path() + "/listing", text); }
  std::vector<std::string> SshRuns() const {
    std::vector<std::string> runs;
    for (auto& fields : testing::ReadFieldLines(m_dir.path() + "/ssh.log"))
      runs.push_back(fields.empty() ? "" : fields[0]);
    return runs;
  }

  testing::TempDir m_dir;
  testing::PrivateBus m_bus{m_dir.path() + "/bus"};
  testing::FakeSystemd m_systemd{m_bus.address()};
  std::list<Setting> m_settings;
};

// The console sizes its buffer for services and drivers at once: a driver
// listing that fails or stalls takes none of the services with it, and the
// drivers view fails as it should instead of listing nothing as success.
TEST_F(HostilePeer, AFailingDriverListingHidesNoService) {
  // A stall ends after 20 s with a good listing, long after the bound on
  // silence gives up on it.
  const std::pair<const char*, DWORD> cases[] = {{"malformed", ERROR_INVALID_DATA},
                                                 {"stalls", RPC_S_SERVER_UNAVAILABLE}};
  List(Modules(3));
  for (const auto& [how, error] : cases) {
    SCOPED_TRACE(how);
    Answer(how);
    const std::string machine = std::string("peer-") + how;
    Refresh services = RefreshOf(machine, SERVICE_WIN32);
    EXPECT_TRUE(services.listed);
    EXPECT_EQ(services.names.size(), 50u);
    EXPECT_EQ(services.opened, 50u);
    Refresh drivers = RefreshOf(machine, SERVICE_DRIVER);
    EXPECT_FALSE(drivers.listed);
    EXPECT_EQ(drivers.error, error);
    EXPECT_TRUE(drivers.names.empty());
  }
}

// A drivers refresh reads the other computer once: its listing answers the
// rows' opens and configurations, with no command per row.
TEST_F(HostilePeer, ADriversRefreshRunsOneCommand) {
  List(Modules(40));
  Refresh drivers = RefreshOf("peer-once", SERVICE_DRIVER);
  EXPECT_TRUE(drivers.listed);
  EXPECT_EQ(drivers.names.size(), 40u);
  EXPECT_EQ(drivers.opened, 40u);
  const std::vector<std::string> runs = SshRuns();
  ASSERT_EQ(runs.size(), 2u) << "the bus bridge and the listing only";
  EXPECT_EQ(runs[0], "systemd-stdio-bridge");
}

// What a computer's module tree says (its index files and descriptions) is
// kept while the tree's stamp holds, and read again when it changes.
TEST_F(HostilePeer, TheModuleTreeIsKeptWhileItsStampHolds) {
  Listing l = Modules(2);
  l.descriptions["m1000"] = "First words";
  List(l);
  EXPECT_EQ(RefreshOf("peer-kept", SERVICE_DRIVER).displayNames.at(0), "First words");
  // The same stamp: the tree is not read again, whatever follows it.
  l.descriptions["m1000"] = "Second words";
  l.modules.push_back("m2000");
  List(l);
  Refresh same = RefreshOf("peer-kept", SERVICE_DRIVER);
  EXPECT_EQ(same.displayNames.at(0), "First words");
  EXPECT_EQ(same.names.size(), 2u);
  l.stamp = "modules.dep 120 2 2 7";
  List(l);
  Refresh changed = RefreshOf("peer-kept", SERVICE_DRIVER);
  EXPECT_EQ(changed.displayNames.at(0), "Second words");
  EXPECT_EQ(changed.names.size(), 3u);
}

// What is read of a peer is bounded: output past the bound is no listing,
// whatever it holds, and the services are listed all the same.
TEST_F(HostilePeer, WhatIsReadOfAPeerIsBounded) {
  Listing huge = Modules(2);
  huge.descriptions["m1000"] = std::string(25u << 20, 'x');  // 33 MiB of base64
  Listing many;
  for (int i = 0; i < 65537; ++i) many.modules.push_back("n" + std::to_string(i));
  const std::pair<const char*, std::string> cases[] = {
      {"huge", huge.Text()}, {"many", many.Text()}, {"endless", ""}};
  for (const auto& [how, text] : cases) {
    SCOPED_TRACE(how);
    ListText(text);
    Answer(how);
    const std::string machine = std::string("peer-") + how;
    Refresh drivers = RefreshOf(machine, SERVICE_DRIVER);
    EXPECT_FALSE(drivers.listed);
    EXPECT_EQ(drivers.error, static_cast<DWORD>(ERROR_INVALID_DATA));
    EXPECT_EQ(RefreshOf(machine, SERVICE_WIN32).names.size(), 50u);
  }
}

// The other computer's modprobe.d counts as libkmod counts its own: the
// first file of a name, a blacklist or an install command refusing its
// module (shown as disabled); files past the bound are left out. Nothing
// of it is written anywhere here.
TEST_F(HostilePeer, TheOtherComputersModprobeFilesRefuseItsModules) {
  Listing l = Modules(3);
  l.config = {{"/etc/modprobe.d/a.conf", "blacklist m1000\n"},
              {"/lib/modprobe.d/a.conf", "blacklist m1001\n"}};
  for (int i = 0; i < 1100; ++i)
    l.config.emplace_back("/usr/lib/modprobe.d/f" + std::to_string(1000 + i) + ".conf",
                          i == 1099 ? "install m1002 /bin/true\n" : "# nothing\n");
  List(l);
  // Other tests make folders of their own in /tmp meanwhile; none of them
  // is about modprobe.d.
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, "/tmp", IN_CREATE), 0);
  Refresh drivers = RefreshOf("peer-config", SERVICE_DRIVER);
  alignas(inotify_event) char events[64 * 1024];
  std::vector<std::string> made;
  for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;)
    for (char* at = events; at < events + n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(at);
      if (e->len > 0 && std::string(e->name).find("modprobe") != std::string::npos)
        made.emplace_back(e->name);
      at += sizeof(inotify_event) + e->len;
    }
  ::close(watch);
  EXPECT_TRUE(made.empty()) << made.front();
  EXPECT_EQ(drivers.names, (std::vector<std::string>{"m1000", "m1001", "m1002"}));
  const DWORD disabled = 4, manual = 3;
  EXPECT_EQ(drivers.startTypes, (std::vector<DWORD>{disabled, manual, manual}));
}

// Module descriptions are cut where the platform cuts a display name.
TEST_F(HostilePeer, ALongDescriptionIsCut) {
  Listing l = Modules(1);
  l.descriptions["m1000"] = std::string(100000, 'd');
  List(l);
  Refresh drivers = RefreshOf("peer-long", SERVICE_DRIVER);
  ASSERT_EQ(drivers.displayNames.size(), 1u);
  EXPECT_EQ(drivers.displayNames[0].size(), 256u);
}

// A part cut short in its base64 is no listing: a cut index would list some
// modules as if they were all.
TEST_F(HostilePeer, APartCutShortIsNoListing) {
  std::string text = Modules(2).Text();
  const auto dep = text.find("\ndep ") + 1;
  text.erase(text.find('\n', dep) - 6, 6);
  ListText(text);
  Refresh drivers = RefreshOf("peer-cut", SERVICE_DRIVER);
  EXPECT_FALSE(drivers.listed);
  EXPECT_EQ(drivers.error, static_cast<DWORD>(ERROR_INVALID_DATA));
  EXPECT_TRUE(drivers.names.empty());
}

// Names no module or unit can have (control characters, a zero, a blank)
// cut no list short: a module's is shown with '?' and opens; a unit's is
// left out, since systemd would be asked about no such name.
TEST_F(HostilePeer, NamesNoComputerHasCutNoListShort) {
  Listing l;
  l.modules = {"alpha", "be\x01ta", std::string("ga\0mma", 6), "zeta"};
  List(l);
  Refresh drivers = RefreshOf("peer-odd", SERVICE_DRIVER);
  EXPECT_TRUE(drivers.listed);
  EXPECT_EQ(drivers.names, (std::vector<std::string>{"alpha", "be?ta", "ga?mma", "zeta"}));
  EXPECT_EQ(drivers.opened, 4u);

  std::map<std::string, testing::FakeUnit> units;
  for (const char* name : {"alpha", "be\x01ta", "de lta", "zeta"})
    units[std::string(name) + ".service"].description = name;
  m_systemd.SetUnits(units);
  Refresh services = RefreshOf("peer-odd-units", SERVICE_WIN32);
  EXPECT_TRUE(services.listed);
  EXPECT_EQ(services.names, (std::vector<std::string>{"alpha", "zeta"}));
  EXPECT_EQ(services.opened, 2u);
}

// What the bus bridge of another computer writes on its standard error is
// that computer's text: it reaches the trace channel, escaped, and not the
// console's own standard error.
TEST_F(HostilePeer, TheBridgesErrorsGoToTheTraceChannel) {
  List(Modules(1));
  Set("HOSTILE_BRIDGE_SAYS", "\\033[31mred\\033[0m\\n");
  ::testing::internal::CaptureStderr();
  Refresh quiet = RefreshOf("peer-says", SERVICE_WIN32);
  const std::string untraced = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(quiet.names.size(), 50u);
  EXPECT_EQ(untraced.find("red"), std::string::npos) << untraced;

  trace::Configure("ssh");
  ::testing::internal::CaptureStderr();
  RefreshOf("peer-says-traced", SERVICE_WIN32);
  backend::ResetForTesting();  // the bridge ends, and its last words are read
  std::string traced;
  for (int i = 0; i < 100 && traced.find("red") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    traced += ::testing::internal::GetCapturedStderr();
    ::testing::internal::CaptureStderr();
  }
  traced += ::testing::internal::GetCapturedStderr();
  trace::Configure("");
  EXPECT_NE(traced.find("ssh peer-says-traced says 0.000 ms ok ?[31mred?[0m"), std::string::npos)
      << traced;
}

}  // namespace
}  // namespace tolvane
