// SPDX-License-Identifier: GPL-3.0-or-later
// Listing the services of a computer: which units are services, their
// states, and the snapshot a refresh takes, read whole or in parts, against
// the stand-in for systemd.
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/base/service_codes.h"
#include "platform/linux/computer/computer.h"
#include "tests/platform/linux_support/systemd_fixture.h"

namespace tolvane::linux_be::systemd {
namespace {

using computer::MakeServiceBackend;
using testing::FakeSystemd;
using testing::FakeUnit;
using testing::NamesOf;
using testing::PrivateBus;
using testing::SystemdTest;
using testing::TempDir;
using testing::Unit;

// Puts in front of the listing a service known by its file alone, one with no file, a not-found
// unit, one without a description, an alias, a bare template and two units of other types. Four
// names must remain, in name order, and the checks by index below rely on that order.
TEST_F(SystemdTest, ListsLoadedAndInstalledServiceUnitsByName) {
  FakeUnit cron = Unit("Regular background program processing daemon");
  cron.inMemory = false;  // installed, disabled, never loaded
  cron.unitFileState = "disabled";
  FakeUnit getty = Unit("Getty on tty1", "active");
  getty.hasFile = false;
  FakeUnit ghost = Unit("", "inactive");
  // The load state is what keeps this one out, not the lack of a file: getty has no file either
  // and is still listed.
  ghost.loadState = "not-found";
  ghost.hasFile = false;
  FakeUnit ssh = Unit("OpenBSD Secure Shell server", "active");
  FakeUnit blank = Unit("");
  s_fake->SetUnits({{"cron.service", cron},
                    {"getty@tty1.service", getty},
                    {"ghost.service", ghost},
                    {"ssh.service", ssh},
                    {"blank.service", blank},
                    {"dbus.socket", Unit("D-Bus socket", "active")},
                    {"multi-user.target", Unit("Multi-User", "active")}},
                   {{"/lib/systemd/system/sshd.service", "alias"},
                    {"/lib/systemd/system/getty@.service", "enabled"}});
  auto m = Open();
  ASSERT_TRUE(m);

  std::vector<backend::ServiceEntry> all;
  ASSERT_EQ(m->Enumerate(codes::kTypeWin32, codes::kStateAll, all), ERROR_SUCCESS);
  // The alias sshd.service, the template getty@.service, the socket and the target add no rows. A
  // mismatch has to stop the test here, because the lines below index the result by position.
  ASSERT_EQ(NamesOf(all), (std::vector<std::string>{"blank", "cron", "getty@tty1", "ssh"}));
  EXPECT_EQ(all[0].displayName, "blank");  // no description: the name
  EXPECT_EQ(all[1].displayName, "Regular background program processing daemon");
  // Although never loaded, cron gets a status like the others: state 1, the same as an inactive
  // unit in the next test, so the inactive filter below finds it.
  EXPECT_EQ(all[1].status.currentState, 1u);
  EXPECT_EQ(all[1].status.serviceType, 0x10u);
  EXPECT_EQ(all[2].status.serviceType, 0x20u);  // an instance of a template
  EXPECT_EQ(all[3].status.currentState, 4u);
  EXPECT_EQ(all[3].status.controlsAccepted, 1u);

  // Type and state narrow the list together. Own and shared process split the four names into
  // three and one, active and inactive into two and two. A type that matches nothing gives success
  // with an empty list, not an error.
  struct {
    DWORD type, state;
    std::vector<std::string> names;
  } const filters[] = {
      {codes::kTypeWin32, codes::kStateActive, {"getty@tty1", "ssh"}},
      {codes::kTypeWin32, codes::kStateInactive, {"blank", "cron"}},
      {codes::kOwnProcess, codes::kStateAll, {"blank", "cron", "ssh"}},
      {codes::kShareProcess, codes::kStateAll, {"getty@tty1"}},
      {codes::kTypeDriver, codes::kStateAll, {}},
  };
  for (const auto& f : filters) {
    std::vector<backend::ServiceEntry> some;
    ASSERT_EQ(m->Enumerate(f.type, f.state, some), ERROR_SUCCESS);
    EXPECT_EQ(NamesOf(some), f.names) << "type " << f.type << " state " << f.state;
  }
}

// Accepted adds 1 when the unit can be stopped and 2 when it can be frozen, so 3 offers both. The
// 2 counts only in states 4 and 7, not while a change is under way, and in state 1 nothing is
// offered. A frozen unit is still active to systemd, so the active state alone cannot tell 4 from
// 7.
TEST_F(SystemdTest, StatesReadFromActiveAndFreezerState) {
  struct Case {
    const char* active;
    const char* freezer;
    bool canStop, canFreeze;
    DWORD state, accepted;
  } const cases[] = {
      {"active", "running", true, false, 4, 1},
      {"active", "running", false, true, 4, 2},
      {"reloading", "running", true, true, 4, 3},
      {"active", "frozen", true, true, 7, 3},
      {"active", "frozen-by-parent", true, true, 7, 3},
      {"active", "freezing", true, true, 6, 1},
      {"active", "thawing", true, true, 5, 1},
      // A hung start or a restart loop: systemd stops it, so STOP is offered.
      {"activating", "running", true, true, 2, 1},
      {"activating", "running", false, true, 2, 0},
      {"deactivating", "running", true, true, 3, 1},
      {"inactive", "running", true, true, 1, 0},
      {"failed", "running", true, true, 1, 0},
      {"maintenance", "running", true, true, 1, 0},
  };
  std::map<std::string, FakeUnit> units;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    FakeUnit u = Unit("case", cases[i].active);
    u.freezerState = cases[i].freezer;
    u.canStop = cases[i].canStop;
    u.canFreeze = cases[i].canFreeze;
    // The row number goes into the unit name because the listing comes back in name order, where
    // case10 stands before case2. For case12, substr(4) gives 12, the last row of the table.
    units["case" + std::to_string(i) + ".service"] = u;
  }
  s_fake->SetUnits(units);
  auto m = Open();
  ASSERT_TRUE(m);
  std::vector<backend::ServiceEntry> entries;
  ASSERT_EQ(m->Enumerate(codes::kTypeWin32, codes::kStateAll, entries), ERROR_SUCCESS);
  // The loop below checks just the entries that came back, so a missing one would otherwise go
  // unnoticed.
  ASSERT_EQ(entries.size(), std::size(cases));
  for (const auto& e : entries) {
    const Case& c = cases[std::stoul(e.name.substr(4))];
    SCOPED_TRACE(std::string(c.active) + "/" + c.freezer);
    EXPECT_EQ(e.status.currentState, c.state);
    EXPECT_EQ(e.status.controlsAccepted, c.accepted);
    backend::ServiceStatus status;
    // Checks the same row by a second path: the listing's status comes from the snapshot, while
    // QueryStatus asks systemd about this one unit. Both must translate the states alike.
    ASSERT_EQ(OpenService(*m, e.name)->QueryStatus(status), ERROR_SUCCESS);
    EXPECT_EQ(status.currentState, c.state);
    EXPECT_EQ(status.controlsAccepted, c.accepted);
  }
}

// A shortened list would look as if the service did not exist, so an unreadable unit turns the
// whole listing into an error with no rows. A unit that reads as not-found is different: it is
// left out, and the other two come back with success.
TEST_F(SystemdTest, AListedUnitThatCannotBeReadFailsTheListingNeverShortensIt) {
  struct Case {
    const char* what;
    bool inMemory;
    const char* loadState;  // what systemd says of the unit when it is read
    const char* error;      // the answer to every read of its properties
    DWORD expected;
    std::size_t rows;
  } const cases[] = {
      {"a unit in memory whose object is unknown", true, "loaded",
       "org.freedesktop.DBus.Error.UnknownObject", ERROR_SERVICE_DOES_NOT_EXIST, 0},
      {"a unit not in memory whose object is unknown", false, "loaded",
       "org.freedesktop.DBus.Error.UnknownObject", ERROR_SERVICE_DOES_NOT_EXIST, 0},
      {"a unit systemd will not read", true, "loaded", "org.freedesktop.DBus.Error.AccessDenied",
       ERROR_ACCESS_DENIED, 0},
      // Its file went away between the listing and the reads: it is gone.
      {"a unit whose file is gone when it is read", false, "not-found", "", ERROR_SUCCESS, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeUnit odd = Unit("Odd one");
    odd.inMemory = c.inMemory;
    odd.loadState = c.loadState;
    // Rows that name an error make the property reads of this unit fail; the last row relies on
    // the load state instead.
    if (*c.error) odd.errors["Properties"] = c.error;
    // The odd unit sorts between two good ones, so a listing that stopped at it would show one row
    // and a listing that skipped it two, where the failing cases expect none.
    s_fake->SetUnits({{"a.service", Unit("A")}, {"b.service", odd}, {"c.service", Unit("C")}});
    // A manager keeps the snapshot it took, so each case opens its own.
    auto m = Open();
    ASSERT_TRUE(m);
    std::vector<backend::ServiceEntry> entries;
    EXPECT_EQ(m->Enumerate(codes::kTypeWin32, codes::kStateAll, entries), c.expected);
    EXPECT_EQ(entries.size(), c.rows);
  }
}

// Checks the traffic as well as the results: two listings and 300 opened services must be served
// by one set of calls, both with the pattern forms and without them.
TEST_F(SystemdTest, ARefreshIsOneSnapshotThatAnswersTheWholeListing) {
  std::map<std::string, FakeUnit> units;
  // Even numbers are in memory and odd ones exist as files alone, 150 of each. Names start at
  // u1000 so that all have four digits and name order is number order.
  for (int i = 0; i < 300; ++i) {
    FakeUnit u = Unit("Unit " + std::to_string(i), i % 3 == 0 ? "active" : "inactive");
    u.inMemory = i % 2 == 0;
    u.execPath = "/bin/u" + std::to_string(i);
    units["u" + std::to_string(1000 + i) + ".service"] = u;
  }
  // The older calls have no pattern to leave the socket out, so there the backend has to drop it
  // by itself.
  units["sock.socket"] = Unit("not a service", "active");
  for (bool withPatterns : {true, false}) {
    SCOPED_TRACE(withPatterns ? "a systemd with the pattern forms" : "an old systemd");
    s_fake->SetWithoutPatterns(!withPatterns);
    s_fake->SetUnits(units);
    // Reads are counted as a difference from here, so that those of an earlier pass do not enter.
    const int readsBefore = s_fake->PropertyReads();
    auto m = Open();
    ASSERT_TRUE(m);
    // As the console does it: size, list, then open and read every row.
    std::vector<backend::ServiceEntry> sizing, listing;
    ASSERT_EQ(m->Enumerate(codes::kTypeAll, codes::kStateAll, sizing), ERROR_SUCCESS);
    ASSERT_EQ(m->Enumerate(codes::kTypeWin32, codes::kStateAll, listing), ERROR_SUCCESS);
    ASSERT_EQ(listing.size(), 300u);
    // The first listing also asked for drivers. Equal names show that none came in and that both
    // answers describe the same units.
    EXPECT_EQ(NamesOf(sizing), NamesOf(listing));
    std::vector<std::unique_ptr<backend::Service>> rows;
    for (const auto& e : listing) {
      rows.push_back(OpenService(*m, e.name));
      backend::ServiceConfig config;
      // Answered from the snapshot while the manager is open: the count of reads further down
      // leaves no room for these 300 calls. As an example, u1007 must give /bin/u7.
      ASSERT_EQ(rows.back()->QueryConfig(config), ERROR_SUCCESS);
      EXPECT_EQ(config.binaryPathName,
                "/bin/u" + std::to_string(std::stoi(e.name.substr(1)) - 1000));
    }
    // Comparing the whole map also catches a method that should not have been called at all. The
    // 150 names go out as 64, 64 and 22, hence three calls of ListUnitsByNames.
    std::map<std::string, int> methods;
    for (const auto& c : s_fake->Calls()) ++methods[c.method];
    // The 150 units not in memory are named 64 at a time.
    auto expected = withPatterns
                        ? std::map<std::string, int>{{"ListUnitsByPatterns", 1},
                                                     {"ListUnitFilesByPatterns", 1},
                                                     {"ListUnitsByNames", 3}}
                        : std::map<std::string, int>{
                              {"ListUnits", 1}, {"ListUnitFiles", 1}, {"ListUnitsByNames", 3}};
    EXPECT_EQ(methods, expected);
    // Read whole only in memory: of the others, all but the unit file state.
    EXPECT_EQ(s_fake->PropertyReads() - readsBefore, 150);
    for (const auto& c : s_fake->Calls())
      if (c.method == "ListUnitsByPatterns" || c.method == "ListUnitFilesByPatterns") {
        EXPECT_EQ(c.arguments, std::vector<std::string>{"*.service"});
      }

    // Status always asks systemd; Service Info after the manager closed too.
    backend::ServiceStatus status;
    // rows[0] is u1000, a unit in memory. This status read takes the count from 150 to 151, and
    // the configuration read after the close takes it to 152.
    ASSERT_EQ(rows[0]->QueryStatus(status), ERROR_SUCCESS);
    // An opened service must stay usable without its manager. With the manager gone, its
    // configuration is read from systemd again.
    m.reset();
    backend::ServiceConfig config;
    ASSERT_EQ(rows[0]->QueryConfig(config), ERROR_SUCCESS);
    EXPECT_EQ(s_fake->PropertyReads() - readsBefore, 152);
  }
  // Puts back what the last pass changed, as other tests expect the pattern forms.
  s_fake->SetWithoutPatterns(false);
}

// With many unit files a unit in memory is read property by property, so
// that systemd need not work out its unit file state again; the snapshot
// must still say what a whole read of the unit says.
TEST_F(SystemdTest, WithManyUnitFilesAUnitInMemoryReadInPartsSaysWhatAWholeReadSays) {
  std::map<std::string, FakeUnit> units;
  // One unit in a hundred is in memory, ten in all. So many unit files make the backend read in
  // parts, whereas the 300 units of the test before were still read whole.
  for (int i = 0; i < 1000; ++i) {
    FakeUnit u = Unit("Unit " + std::to_string(i), i % 200 == 0 ? "active" : "inactive");
    u.inMemory = i % 100 == 0;
    u.unitFileState = i % 200 == 0 ? "enabled" : "disabled";
    u.execPath = "/bin/u";
    units["u" + std::to_string(1000 + i) + ".service"] = u;
  }
  // Gives the reading in parts something to lose: a frozen state, four kinds of dependency,
  // arguments and a user. A property left out of the reads would show as a difference below.
  FakeUnit paused = Unit("Paused one", "active");
  paused.freezerState = "frozen";
  paused.canFreeze = true;
  paused.canStop = false;
  paused.requirements = {"sysinit.target", "db.service"};
  paused.requisites = {"mount-ready.service"};
  paused.bindings = {"net.service"};
  paused.wants = {"cache.service"};
  paused.execPath = "/usr/bin/paused";
  paused.execArgv = {"paused", "-x"};
  paused.user = "nobody";
  FakeUnit generated = Unit("Generated one", "active");
  generated.unitFileState = "generated";
  generated.wantedBy = {"multi-user.target"};
  units["paused.service"] = paused;
  units["generated.service"] = generated;
  s_fake->SetUnits(units);

  const int wholeReadsBefore = s_fake->PropertyReads();
  auto m = Open();
  ASSERT_TRUE(m);
  std::vector<backend::ServiceEntry> entries;
  ASSERT_EQ(m->Enumerate(codes::kTypeWin32, codes::kStateAll, entries), ERROR_SUCCESS);
  ASSERT_EQ(entries.size(), 1002u);
  std::vector<std::unique_ptr<backend::Service>> rows;
  // These configurations come from the snapshot. They are kept to be compared with the whole reads
  // made once the manager is closed.
  std::vector<backend::ServiceConfig> configs(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    rows.push_back(OpenService(*m, entries[i].name));
    ASSERT_EQ(rows[i]->QueryConfig(configs[i]), ERROR_SUCCESS);
  }
  EXPECT_EQ(s_fake->PropertyReads(), wholeReadsBefore);  // no unit read whole
  // From here on the same rows answer from systemd with a whole read, which gives the second side
  // of the comparison.
  m.reset();

  int compared = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!units[entries[i].name + ".service"].inMemory) continue;
    SCOPED_TRACE(entries[i].name);
    backend::ServiceConfig whole;
    backend::ServiceStatus status;
    ASSERT_EQ(rows[i]->QueryConfig(whole), ERROR_SUCCESS);  // the manager closed
    ASSERT_EQ(rows[i]->QueryStatus(status), ERROR_SUCCESS);
    EXPECT_EQ(configs[i].startType, whole.startType);
    EXPECT_EQ(configs[i].displayName, whole.displayName);
    EXPECT_EQ(configs[i].binaryPathName, whole.binaryPathName);
    EXPECT_EQ(configs[i].serviceStartName, whole.serviceStartName);
    EXPECT_EQ(configs[i].dependencies, whole.dependencies);
    // The left side is the status recorded by the listing. The fake's units do not change in
    // between, so a difference can only come from the way they were read.
    EXPECT_EQ(entries[i].status.currentState, status.currentState);
    EXPECT_EQ(entries[i].status.controlsAccepted, status.controlsAccepted);
    ++compared;
  }
  // Ten numbered units plus paused and generated. Without this count, a loop that skipped
  // everything would pass.
  EXPECT_EQ(compared, 12);
  // Gives the number of entries when the name is missing, which the two ASSERT_LT checks below
  // catch before the value is used as an index.
  auto row = [&](const std::string& name) {
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (entries[i].name == name) return i;
    return entries.size();
  };
  const std::size_t p = row("paused"), g = row("generated");
  ASSERT_LT(p, entries.size());
  ASSERT_LT(g, entries.size());
  EXPECT_EQ(entries[p].status.currentState, 7u);      // paused
  EXPECT_EQ(entries[p].status.controlsAccepted, 2u);  // pause and continue only
  // The order is requirements, requisites, bindings, wants. The .service suffix is dropped, while
  // sysinit.target becomes +sysinit, so a target stays distinct from a service of the same name.
  EXPECT_EQ(configs[p].dependencies,
            (std::vector<std::string>{"+sysinit", "db", "mount-ready", "net", "cache"}));
  // The program comes from execPath and takes the place of the first argument: paused and -x
  // become /usr/bin/paused -x.
  EXPECT_EQ(configs[p].binaryPathName, "/usr/bin/paused -x");
  EXPECT_EQ(configs[p].serviceStartName, std::optional<std::string>("nobody"));
  EXPECT_EQ(configs[g].startType, 2u);  // generated and wanted: automatic
}

// The resident memory of this process: now, and at its peak since the peak
// was last reset.
std::size_t ResidentKiB(const char* field) {
  std::ifstream in("/proc/self/status");
  // A line holds the field name, blanks, a number and kB. stoul skips the blanks and stops at the
  // unit, but it would throw on a colon, so callers pass the name with its colon.
  for (std::string line; std::getline(in, line);)
    if (line.rfind(field, 0) == 0) return std::stoul(line.substr(std::string(field).size()));
  return 0;
}

TEST(SystemdMemory, ARefreshOfManyUnitsKeepsLittleOfEach) {
  // 200,000 units once took 1.7 GB, 6 KB a unit, every answer of the refresh
  // kept to its end; now it peaks at about 1 KB a unit. Counted here for
  // 20,000 units with the stand-in in a process of its own.
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's own memory would be counted with the refresh's";
#endif
  constexpr int kUnits = 20000;
  TempDir dir;
  PrivateBus bus(dir.path());
  if (bus.address().empty()) GTEST_SKIP() << "dbus-daemon could not be started for a private bus";
  // Carries one byte from the child, written once its units are set, so that the parent does not
  // list before there is something to answer.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  // In a child, the fake's own 20,000 units stay out of this process's resident memory. The bus is
  // started before the fork so that both sides know its address.
  const pid_t peer = ::fork();
  ASSERT_GE(peer, 0);
  if (peer == 0) {
    FakeSystemd fake(bus.address());
    std::map<std::string, FakeUnit> units;
    for (int i = 0; i < kUnits; ++i) {
      FakeUnit u = Unit("Unit " + std::to_string(i));
      // 2,000 units are in memory and 18,000 are known by their files, so both ways of reading
      // weigh on the result.
      u.inMemory = i % 10 == 0;
      u.execPath = "/bin/true";
      u.requirements = {"sysinit.target"};
      units["u" + std::to_string(i) + ".service"] = std::move(u);
    }
    fake.SetUnits(units);
    // After reporting, the child waits for the parent's SIGTERM. It must not return from the test
    // body, because the destructor of its copy of bus would stop the daemon the parent is using.
    const char ok = fake.ok() ? '1' : '0';
    (void)!::write(ready[1], &ok, 1);
    ::pause();
    ::_exit(0);
  }
  // Failure is the starting value, so a read that brings no byte counts as a child that did not
  // come up.
  char ok = '0';
  (void)!::read(ready[0], &ok, 1);
  ::close(ready[0]);
  ::close(ready[1]);
  // The check of ok comes after the clean-up at the end, so that a child that reported failure is
  // still killed and waited for.
  if (ok == '1') {
    Options options;
    options.localBusAddress = bus.address();
    kmod::Options drivers;
    // Paths that do not exist in the fresh folder keep this computer's kernel modules out of the
    // listing and the measurement.
    drivers.modulesDir = dir.path() + "/none";
    drivers.procModules = dir.path() + "/none";
    auto services = MakeServiceBackend(options, drivers, ssh::Client({}, nullptr));
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
    // Taken after the backend is built, so the growth covers opening the manager and listing. The
    // temporary stream above closes at the end of its statement, so the reset is written before
    // this reading.
    const std::size_t before = ResidentKiB("VmRSS:");
    std::unique_ptr<backend::ServiceManager> m;
    ASSERT_EQ(services->OpenManager("", "ServicesActive", codes::kManagerAllAccess, m), 0u);
    std::vector<backend::ServiceEntry> entries;
    ASSERT_EQ(m->Enumerate(codes::kTypeWin32, codes::kStateAll, entries), ERROR_SUCCESS);
    EXPECT_EQ(entries.size(), static_cast<std::size_t>(kUnits));
    // Uses the peak, not the present size, so memory that the refresh took and gave back counts
    // too.
    const std::size_t grown = ResidentKiB("VmHWM:") - before;
    // Allows 3 KiB a unit, 60,000 KiB in all: room above the 1 KB or so expected, and half of what
    // keeping every answer cost.
    EXPECT_LT(grown, kUnits * 3u) << "KiB for " << kUnits << " units";
  }
  ::kill(peer, SIGTERM);
  ::waitpid(peer, nullptr, 0);
  ASSERT_EQ(ok, '1') << "the stand-in did not come up";
}

// The daemon refuses further calls on a connection that already awaits 16 replies. Sending the
// reads of 200 units all at once would run into that, so the backend has to cope with the limit
// and still return every unit.
TEST(SystemdBusLimits, ABusDaemonWithAFewPendingRepliesStillListsEverything) {
  TempDir dir;
  PrivateBus bus(dir.path(), "  <limit name=\"max_replies_per_connection\">16</limit>\n");
  if (bus.address().empty()) GTEST_SKIP() << "dbus-daemon could not be started for a private bus";
  FakeSystemd fake(bus.address());
  ASSERT_TRUE(fake.ok());
  std::map<std::string, FakeUnit> units;
  for (int i = 0; i < 200; ++i) units["u" + std::to_string(i) + ".service"] = Unit("U");
  fake.SetUnits(units);
  Options options;
  options.localBusAddress = bus.address();
  kmod::Options drivers;
  drivers.modulesDir = dir.path() + "/none";
  drivers.procModules = dir.path() + "/none";
  std::unique_ptr<backend::ServiceManager> m;
  // The backend is a temporary that is gone after this statement, so the manager has to work
  // without it.
  ASSERT_EQ(MakeServiceBackend(options, drivers, ssh::Client({}, nullptr))
                ->OpenManager("", "ServicesActive", codes::kManagerAllAccess, m),
            ERROR_SUCCESS);
  std::vector<backend::ServiceEntry> entries;
  ASSERT_EQ(m->Enumerate(codes::kTypeWin32, codes::kStateAll, entries), ERROR_SUCCESS);
  EXPECT_EQ(entries.size(), 200u);
}

}  // namespace
}  // namespace tolvane::linux_be::systemd
