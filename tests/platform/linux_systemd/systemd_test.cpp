// The services back end against a stand-in for systemd's manager on a
// private bus, and against the same stand-in reached through a stand-in for
// ssh: listing, configuration, controls, and what reaching systemd may do.
#include <chrono>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>

#include "platform/base/service_codes.h"
#include "platform/base/trace.h"
#include "platform/linux/computer/computer.h"
#include "platform/linux/systemd/mapping.h"
#include "platform/linux/systemd/service_records.h"
#include "tests/platform/linux_support/systemd_fixture.h"

namespace tolvane::linux_be::systemd {
namespace {

using computer::MakeServiceBackend;
using testing::FakeCall;
using testing::FakeSystemd;
using testing::FakeUnit;
using testing::NamesOf;
using testing::PrivateBus;
using testing::RemoteTest;
using testing::SystemdTest;
using testing::TempDir;
using testing::Unit;
using testing::WriteFile;

// Drives the services back end against a fake systemd on a private bus, directly or through a fake
// ssh, and checks both the answers and the calls that reached the fake. A test first gives the
// fake its units, then opens a manager, lists, and opens services to read or control them. The
// first listing takes a snapshot that answers configuration while the manager is open; status, and
// configuration after the manager is gone, come from systemd again. The fake outlives a single
// test, so one that silences it or takes away its pattern calls must put that back.
constexpr DWORD kStart = 0;  // in the control tables: a start, not a control

// ---------------------------------------------------------------- listing

TEST_F(SystemdTest, ListsLoadedAndInstalledServiceUnitsByName) {
  FakeUnit cron = Unit("Regular background program processing daemon");
  cron.inMemory = false;  // installed, disabled, never loaded
  cron.unitFileState = "disabled";
  FakeUnit getty = Unit("Getty on tty1", "active");
  // Running without a unit file, so it comes from the list of loaded units alone.
  getty.hasFile = false;
  FakeUnit ghost = Unit("", "inactive");
  // systemd keeps such an entry when another unit names one that does not exist. It is no service
  // to show.
  ghost.loadState = "not-found";
  ghost.hasFile = false;
  FakeUnit ssh = Unit("OpenBSD Secure Shell server", "active");
  FakeUnit blank = Unit("");
  // Four services must come out of this: ghost is not found, the socket and the target are other
  // unit types, and of the two bare files one is an alias and the other a template without an
  // instance.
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
  ASSERT_EQ(NamesOf(all), (std::vector<std::string>{"blank", "cron", "getty@tty1", "ssh"}));
  EXPECT_EQ(all[0].displayName, "blank");  // no description: the name
  EXPECT_EQ(all[1].displayName, "Regular background program processing daemon");
  EXPECT_EQ(all[1].status.currentState, 1u);
  EXPECT_EQ(all[1].status.serviceType, 0x10u);
  EXPECT_EQ(all[2].status.serviceType, 0x20u);  // an instance of a template
  EXPECT_EQ(all[3].status.currentState, 4u);
  EXPECT_EQ(all[3].status.controlsAccepted, 1u);

  // Type and state filter independently. A template's instance counts as a shared process (0x20),
  // a plain service as its own process (0x10), so the two types split the four names between them.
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

TEST_F(SystemdTest, StatesReadFromActiveAndFreezerState) {
  // Accepted controls are a sum of bits, 1 for stop and 2 for pause and continue. Pause is offered
  // while the unit is settled, running (4) or paused (7). On the way there or back (6 pausing, 5
  // continuing) only stop is left, even if the unit can be frozen. In the stopped states nothing
  // is accepted, whatever canStop and canFreeze say.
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
    // The index in the name leads from a listed entry back to its case.
    units["case" + std::to_string(i) + ".service"] = u;
  }
  s_fake->SetUnits(units);
  auto m = Open();
  ASSERT_TRUE(m);
  std::vector<backend::ServiceEntry> entries;
  ASSERT_EQ(m->Enumerate(codes::kTypeWin32, codes::kStateAll, entries), ERROR_SUCCESS);
  ASSERT_EQ(entries.size(), std::size(cases));
  for (const auto& e : entries) {
    // Skips the four letters of "case" and reads the index. Position in the listing would not do,
    // as names sort as text: case10 comes before case2.
    const Case& c = cases[std::stoul(e.name.substr(4))];
    SCOPED_TRACE(std::string(c.active) + "/" + c.freezer);
    EXPECT_EQ(e.status.currentState, c.state);
    EXPECT_EQ(e.status.controlsAccepted, c.accepted);
    backend::ServiceStatus status;
    // The list took its status from the snapshot, this asks systemd for the single unit. Both ways
    // must come to the same state and controls.
    ASSERT_EQ(OpenService(*m, e.name)->QueryStatus(status), ERROR_SUCCESS);
    EXPECT_EQ(status.currentState, c.state);
    EXPECT_EQ(status.controlsAccepted, c.accepted);
  }
}

TEST_F(SystemdTest, ARefreshIsOneSnapshotThatAnswersTheWholeListing) {
  std::map<std::string, FakeUnit> units;
  for (int i = 0; i < 300; ++i) {
    FakeUnit u = Unit("Unit " + std::to_string(i), i % 3 == 0 ? "active" : "inactive");
    // Even numbers are in memory, odd ones are not: 150 of each, which the counts below rest on.
    u.inMemory = i % 2 == 0;
    u.execPath = "/bin/u" + std::to_string(i);
    // Adding 1000 gives each name four digits, so that order by text is also order by number.
    units["u" + std::to_string(1000 + i) + ".service"] = u;
  }
  units["sock.socket"] = Unit("not a service", "active");
  // The same listing must come out with the calls that filter by pattern and with the older ones
  // that return units of all types, where the back end has to drop the socket itself.
  for (bool withPatterns : {true, false}) {
    SCOPED_TRACE(withPatterns ? "a systemd with the pattern forms" : "an old systemd");
    s_fake->SetWithoutPatterns(!withPatterns);
    s_fake->SetUnits(units);
    // The reads are counted as a difference, so that those of an earlier pass or test do not
    // matter.
    const int readsBefore = s_fake->PropertyReads();
    auto m = Open();
    ASSERT_TRUE(m);
    // As the console does it: size, list, then open and read every row.
    std::vector<backend::ServiceEntry> sizing, listing;
    // Two listings and 300 configurations follow, yet each list call may show up once below: the
    // first listing takes the snapshot and the rest is answered from it.
    ASSERT_EQ(m->Enumerate(codes::kTypeAll, codes::kStateAll, sizing), ERROR_SUCCESS);
    ASSERT_EQ(m->Enumerate(codes::kTypeWin32, codes::kStateAll, listing), ERROR_SUCCESS);
    ASSERT_EQ(listing.size(), 300u);
    EXPECT_EQ(NamesOf(sizing), NamesOf(listing));
    std::vector<std::unique_ptr<backend::Service>> rows;
    for (const auto& e : listing) {
      rows.push_back(OpenService(*m, e.name));
      backend::ServiceConfig config;
      ASSERT_EQ(rows.back()->QueryConfig(config), ERROR_SUCCESS);
      // The path holds the number without the added 1000: u1007 must show /bin/u7. A snapshot that
      // mixed up the answers of two units would fail here.
      EXPECT_EQ(config.binaryPathName,
                "/bin/u" + std::to_string(std::stoi(e.name.substr(1)) - 1000));
    }
    // For the names, 150 units make three calls: 64, 64 and 22.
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
        // The filter goes to systemd, so the socket is left out before it crosses the bus.
        EXPECT_EQ(c.arguments, std::vector<std::string>{"*.service"});
      }

    // Status always asks systemd; Service Info after the manager closed too.
    backend::ServiceStatus status;
    // This adds read 151, though the manager's snapshot is still there.
    ASSERT_EQ(rows[0]->QueryStatus(status), ERROR_SUCCESS);
    // With the snapshot gone, the configuration below costs a read of its own, number 152.
    m.reset();
    backend::ServiceConfig config;
    ASSERT_EQ(rows[0]->QueryConfig(config), ERROR_SUCCESS);
    EXPECT_EQ(s_fake->PropertyReads() - readsBefore, 152);
  }
  // The fake is shared with later tests, which expect the pattern calls to work.
  s_fake->SetWithoutPatterns(false);
}

// With many unit files a unit in memory is read property by property, so
// that systemd need not work out its unit file state again; the snapshot
// must still say what a whole read of the unit says.
TEST_F(SystemdTest, WithManyUnitFilesAUnitInMemoryReadInPartsSaysWhatAWholeReadSays) {
  std::map<std::string, FakeUnit> units;
  // Ten of the thousand are in memory, at i = 0, 100, 200 and so on, half of them active and
  // enabled. With the two units added below, that makes the 12 compared at the end.
  for (int i = 0; i < 1000; ++i) {
    FakeUnit u = Unit("Unit " + std::to_string(i), i % 200 == 0 ? "active" : "inactive");
    u.inMemory = i % 100 == 0;
    u.unitFileState = i % 200 == 0 ? "enabled" : "disabled";
    u.execPath = "/bin/u";
    units["u" + std::to_string(1000 + i) + ".service"] = u;
  }
  FakeUnit paused = Unit("Paused one", "active");
  // Differs from the other units in each thing that is read by itself: freezer state, both
  // abilities, the four kinds of dependency, command line and account. A part that was not read or
  // ended up in the wrong place shows in the comparison.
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
  // For a generated unit the file state does not say whether it starts at boot. That takes the
  // units that want it, which are read in addition.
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
  // Filled from the snapshot and kept, since after the manager is closed the same query gets its
  // answer another way.
  std::vector<backend::ServiceConfig> configs(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    rows.push_back(OpenService(*m, entries[i].name));
    ASSERT_EQ(rows[i]->QueryConfig(configs[i]), ERROR_SUCCESS);
  }
  EXPECT_EQ(s_fake->PropertyReads(), wholeReadsBefore);  // no unit read whole
  // From here the same service objects ask systemd, which gives the whole read to compare with.
  m.reset();

  int compared = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // The comparison is about units in memory. The other 990 are read by a plan of their own.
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
    EXPECT_EQ(entries[i].status.currentState, status.currentState);
    EXPECT_EQ(entries[i].status.controlsAccepted, status.controlsAccepted);
    ++compared;
  }
  // Guards against a loop that skipped too much: without it, a comparison of no units would pass.
  EXPECT_EQ(compared, 12);
  // Returns the number of entries when the name is not listed. The two assertions after it keep
  // that value from being used as an index.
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
  // The order is Requires, Requisite, BindsTo, Wants, and within each the order systemd gave.
  // Targets carry the plus sign.
  EXPECT_EQ(configs[p].dependencies,
            (std::vector<std::string>{"+sysinit", "db", "mount-ready", "net", "cache"}));
  // The command line starts with the path; the first word of the arguments, "paused", is the
  // program's name for itself and is left out.
  EXPECT_EQ(configs[p].binaryPathName, "/usr/bin/paused -x");
  EXPECT_EQ(configs[p].serviceStartName, std::optional<std::string>("nobody"));
  EXPECT_EQ(configs[g].startType, 2u);  // generated and wanted: automatic
}

TEST(SystemdBusLimits, ABusDaemonWithAFewPendingRepliesStillListsEverything) {
  TempDir dir;
  // The daemon refuses a call when 16 of the connection's calls still wait for an answer. With 200
  // units to read, the listing meets that limit and has to get through without losing a row.
  PrivateBus bus(dir.path(), "  <limit name=\"max_replies_per_connection\">16</limit>\n");
  if (bus.address().empty()) GTEST_SKIP() << "dbus-daemon could not be started for a private bus";
  FakeSystemd fake(bus.address());
  ASSERT_TRUE(fake.ok());
  std::map<std::string, FakeUnit> units;
  for (int i = 0; i < 200; ++i) units["u" + std::to_string(i) + ".service"] = Unit("U");
  fake.SetUnits(units);
  Options options;
  options.localBusAddress = bus.address();
  // Paths that do not exist keep the drivers of the computer running the test out of the listing.
  kmod::Options drivers;
  drivers.modulesDir = dir.path() + "/none";
  drivers.procModules = dir.path() + "/none";
  std::unique_ptr<backend::ServiceManager> m;
  ASSERT_EQ(MakeServiceBackend(options, drivers, ssh::Client({}, nullptr))
                ->OpenManager("", "ServicesActive", codes::kManagerAllAccess, m),
            ERROR_SUCCESS);
  std::vector<backend::ServiceEntry> entries;
  ASSERT_EQ(m->Enumerate(codes::kTypeWin32, codes::kStateAll, entries), ERROR_SUCCESS);
  EXPECT_EQ(entries.size(), 200u);
}

// ---------------------------------------------------------------- config

TEST_F(SystemdTest, StartTypeReadFromLoadAndUnitFileState) {
  // Start types are those of Windows: 2 automatic, 3 manual, 4 disabled. The wanted flag decides
  // for a generated unit alone: a static one stays at 3 even when another unit wants it. A unit
  // that could not be loaded is unknown, even where its file state says enabled.
  struct Case {
    const char* load;
    const char* file;
    bool wanted;  // another unit wants it
    DWORD startType;
  } const cases[] = {
      {"loaded", "enabled", false, 2},
      {"loaded", "enabled-runtime", false, 2},
      // Linked and aliased files are not wired into the boot.
      {"loaded", "linked", false, 3},
      {"loaded", "linked-runtime", false, 3},
      {"loaded", "alias", false, 3},
      {"loaded", "static", true, 3},
      {"loaded", "indirect", false, 3},
      {"loaded", "disabled", false, 3},
      {"loaded", "transient", false, 3},
      {"loaded", "", false, 3},
      // An init script with start links, and one without.
      {"loaded", "generated", true, 2},
      {"loaded", "generated", false, 3},
      {"loaded", "masked", false, 4},
      {"loaded", "masked-runtime", false, 4},
      {"masked", "masked", false, 4},
      // systemd could not take the unit file: nothing says how it starts.
      {"bad-setting", "enabled", false, kStartTypeUnknown},
      {"error", "disabled", false, kStartTypeUnknown},
  };
  std::map<std::string, FakeUnit> units;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    FakeUnit u = Unit("case");
    u.loadState = cases[i].load;
    u.unitFileState = cases[i].file;
    if (cases[i].wanted) u.wantedBy = {"multi-user.target"};
    units["case" + std::to_string(i) + ".service"] = u;
  }
  s_fake->SetUnits(units);
  auto m = Open();
  ASSERT_TRUE(m);
  // Through a manager that listed them (its snapshot) and through services
  // opened after it is gone (systemd asked again) alike.
  std::vector<backend::ServiceEntry> entries;
  // Takes the snapshot that the first round of queries below is answered from.
  ASSERT_EQ(m->Enumerate(codes::kTypeWin32, codes::kStateAll, entries), ERROR_SUCCESS);
  std::vector<std::unique_ptr<backend::Service>> listed;
  // Opened by index and not by place in the listing, so that listed[i] belongs to cases[i] in both
  // rounds.
  for (std::size_t i = 0; i < std::size(cases); ++i)
    listed.push_back(OpenService(*m, "case" + std::to_string(i)));
  for (bool open : {true, false}) {
    // The manager is closed between the two rounds and not before the first. The services stay and
    // must give the same start types without the snapshot.
    if (!open) m.reset();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      backend::ServiceConfig config;
      ASSERT_EQ(listed[i]->QueryConfig(config), ERROR_SUCCESS);
      EXPECT_EQ(config.startType, cases[i].startType)
          << cases[i].load << "/'" << cases[i].file << "'" << (open ? " listed" : " asked");
    }
  }
}

TEST_F(SystemdTest, ConfigShowsCommandLineAccountAndDependencies) {
  FakeUnit web = Unit("Web server", "active");
  web.execPath = "/usr/sbin/web";
  web.execArgv = {"web", "--root", "/srv/my site", "say \"hi\""};
  web.user = "www-data";
  // The four lists overlap on purpose. db.service is named three times and must appear once, at
  // its first place. The socket and the mount have no counterpart in a list of services and groups
  // and are left out.
  web.requirements = {"sysinit.target", "dbus.socket", "db.service"};
  web.requisites = {"mount-ready.service"};
  web.bindings = {"db.service", "net.service"};
  web.wants = {"network-online.target", "db.service", "cache.service", "tmp.mount"};
  FakeUnit plain = Unit("");
  s_fake->SetUnits({{"web.service", web}, {"plain.service", plain}});
  auto m = Open();
  ASSERT_TRUE(m);

  backend::ServiceConfig config;
  ASSERT_EQ(OpenService(*m, "web")->QueryConfig(config), ERROR_SUCCESS);
  EXPECT_EQ(config.serviceType, 0x10u);
  EXPECT_EQ(config.errorControl, 1u);
  EXPECT_EQ(config.displayName, "Web server");
  // The path replaces the first argument. A word with a space gets quotes, and quotes inside a
  // word get a backslash.
  EXPECT_EQ(config.binaryPathName, "/usr/sbin/web --root \"/srv/my site\" \"say \\\"hi\\\"\"");
  EXPECT_EQ(config.serviceStartName, std::optional<std::string>("www-data"));
  EXPECT_EQ(config.loadOrderGroup, "");
  EXPECT_EQ(config.dependencies, (std::vector<std::string>{"+sysinit", "db", "mount-ready", "net",
                                                           "+network-online", "cache"}));

  ASSERT_EQ(OpenService(*m, "plain")->QueryConfig(config), ERROR_SUCCESS);
  // With no description the service's own name is shown, as in the listing.
  EXPECT_EQ(config.displayName, "plain");
  EXPECT_EQ(config.binaryPathName, "");
  EXPECT_EQ(config.serviceStartName, std::nullopt);  // runs as root
  EXPECT_TRUE(config.dependencies.empty());
}

TEST(Mapping, TheReadmeShowsTheTableOfTheCode) {
  std::ifstream in(TOLVANE_README);
  ASSERT_TRUE(in) << TOLVANE_README;
  std::vector<std::string> readme;
  std::string line;
  // Set at the table's header and followed by the first empty line that ends the reading, so that
  // other tables and text of the readme are left alone. Without the header nothing is collected,
  // and the comparison fails.
  bool inTable = false;
  while (std::getline(in, line)) {
    if (line.rfind("| Field | systemd property |", 0) == 0) inTable = true;
    if (inTable && line.empty()) break;
    // The header and the line of dashes have no counterpart in the code's table.
    if (inTable && line.rfind("| Field", 0) != 0 && line.rfind("|---", 0) != 0)
      readme.push_back(line);
  }
  // Indexed by the value of MappingField, so the order here must follow the enumeration. A new
  // field needs its name added in the same place.
  const char* fields[] = {"Current state", "Start type", "Controls", "Dependencies"};
  std::vector<std::string> code;
  for (const MappingRow& row : Mapping()) {
    // Holds the longest number of either form: ten digits, or 0x and eight hex digits, and the
    // closing zero.
    char number[16];
    std::snprintf(
        number, sizeof number,
        row.field == MappingField::Controls || row.code == kStartTypeUnknown ? "0x%X" : "%u",
        row.code);
    // The whole row is compared as text, with its spaces and backquotes. A change to the mapping
    // therefore needs the same change in the readme, in the same order.
    code.push_back("| " + std::string(fields[static_cast<int>(row.field)]) + " | `" +
                   std::string(row.property) + "` | `" + std::string(row.value) + "` | " +
                   std::string(row.shows) + " | " + number + " |");
  }
  EXPECT_EQ(readme, code);
}

TEST(CommandLine, QuotesWordsThatNeedIt) {
  // Quotes are needed for an empty word, which would otherwise vanish, and for words with white
  // space, a quote of either kind or a backslash, which is doubled. A dollar sign, dashes and an
  // equals sign do not call for them.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{}, ""},
      {{"/bin/true"}, "/bin/true"},
      {{"/bin/x", ""}, "/bin/x \"\""},
      {{"/bin/x", "a\tb"}, "/bin/x \"a\tb\""},
      {{"/bin/x", "c:\\dir"}, "/bin/x \"c:\\\\dir\""},
      {{"/bin/x", "it's"}, "/bin/x \"it's\""},
      {{"/bin/x", "$VAR", "--k=v"}, "/bin/x $VAR --k=v"},
  };
  for (const auto& [words, line] : cases) EXPECT_EQ(CommandLine(words), line);
}

// ---------------------------------------------------------------- controls

TEST_F(SystemdTest, ControlsAreRefusedOrSentAsAServiceManagerWould) {
  // One row is one unit and one request. The refusals are platform codes: 1056 already running,
  // 1058 disabled, 1062 not active, 1052 a control the service does not take, 1061 one it cannot
  // take now. A unit that cannot be stopped shows the difference: 1052 when it runs, 1061 while it
  // is still starting.
  struct Case {
    const char* what;
    const char* active;
    const char* freezer;
    bool canStop, canFreeze;
    DWORD control;
    DWORD expected;
    const char* sent;      // the method that reaches systemd, or nullptr
    DWORD stateAfter = 0;  // checked when the request was accepted
    const char* masked = "";
  } const cases[] = {
      {"start stopped", "inactive", "running", true, false, kStart, 0, "StartUnit", 4},
      {"start failed", "failed", "running", true, false, kStart, 0, "StartUnit", 4},
      {"start running", "active", "running", true, false, kStart, 1056, nullptr},
      {"start starting", "activating", "running", true, false, kStart, 1056, nullptr},
      {"start paused", "active", "frozen", true, true, kStart, 1056, nullptr},
      {"start masked", "inactive", "running", true, false, kStart, 1058, nullptr, 0, "masked"},
      {"stop running", "active", "running", true, false, 1, 0, "StopUnit", 1},
      {"stop stopped", "inactive", "running", true, false, 1, 1062, nullptr},
      {"stop refusing", "active", "running", false, false, 1, 1052, nullptr},
      {"stop stopping", "deactivating", "running", true, false, 1, 0, "StopUnit", 1},
      {"stop starting", "activating", "running", true, false, 1, 0, "StopUnit", 1},
      {"stop unstoppable start", "activating", "running", false, false, 1, 1061, nullptr},
      {"pause running", "active", "running", true, true, 2, 0, "FreezeUnit", 7},
      {"pause unfreezable", "active", "running", true, false, 2, 1052, nullptr},
      {"pause stopped", "inactive", "running", true, true, 2, 1062, nullptr},
      {"continue paused", "active", "frozen", true, true, 3, 0, "ThawUnit", 4},
      {"interrogate running", "active", "running", true, false, 4, 0, nullptr},
      {"interrogate stopped", "inactive", "running", true, false, 4, 1062, nullptr},
      {"unknown control", "active", "running", true, true, 200, 1052, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeUnit u = Unit("unit", c.active);
    u.freezerState = c.freezer;
    u.canStop = c.canStop;
    u.canFreeze = c.canFreeze;
    // Both states are set, as systemd reports a masked unit: its load state and its file state say
    // the same.
    if (*c.masked) u.loadState = u.unitFileState = c.masked;
    // A new set of units for each row, so that the change made by one request does not reach the
    // next.
    s_fake->SetUnits({{"unit.service", u}});
    auto m = Open();
    ASSERT_TRUE(m);
    auto service = OpenService(*m, "unit");
    ASSERT_TRUE(service);
    backend::ServiceStatus status;
    // Start takes no status, so the local one is filled in by Control alone.
    DWORD e = c.control == kStart ? service->Start() : service->Control(c.control, status);
    EXPECT_EQ(e, c.expected);
    auto changes = Changes();
    // What the back end can refuse from the unit's state must not reach systemd. Interrogating a
    // running service succeeds, but it is a question and so sends no change either.
    if (c.sent == nullptr) {
      EXPECT_TRUE(changes.empty());
      continue;
    }
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].method, c.sent);
    EXPECT_EQ(changes[0].arguments.at(0), "unit.service");
    // Starting and stopping queue a job, and "replace" lets it take the place of a conflicting
    // one. Freezing and thawing have no job and take the unit's name alone.
    if (changes[0].method == "StartUnit" || changes[0].method == "StopUnit") {
      EXPECT_EQ(changes[0].arguments.at(1), "replace");
    }
    // polkit may ask the desktop's user for a password.
    EXPECT_TRUE(changes[0].interactive);
    // The status handed back with the control must already show the new state. The query after it
    // checks that systemd agrees.
    if (c.control != kStart) {
      EXPECT_EQ(status.currentState, c.stateAfter);
    }
    ASSERT_EQ(service->QueryStatus(status), ERROR_SUCCESS);
    EXPECT_EQ(status.currentState, c.stateAfter);
  }
}

TEST_F(SystemdTest, RefusalsOfSystemdAndPolkitMapOntoPlatformCodes) {
  // Several errors share a code where the platform has no finer one. The last name is unknown to
  // the mapping and shows what remains for such errors: 1061.
  const std::pair<const char*, DWORD> cases[] = {
      {"org.freedesktop.DBus.Error.AccessDenied", 5},
      {"org.freedesktop.DBus.Error.InteractiveAuthorizationRequired", 5},
      {"org.freedesktop.PolicyKit1.Error.NotAuthorized", 5},
      {"org.freedesktop.systemd1.UnitMasked", 1058},
      {"org.freedesktop.systemd1.NoSuchUnit", 1060},
      {"org.freedesktop.systemd1.UnitBusy", 1061},
      {"org.freedesktop.systemd1.TransactionIsDestructive", 1061},
      {"org.freedesktop.systemd1.OnlyByDependency", 1052},
      {"org.freedesktop.DBus.Error.NotSupported", 1052},
      {"org.freedesktop.systemd1.UnitInactive", 1062},
      {"org.freedesktop.DBus.Error.NoReply", 1053},
      {"org.example.Unheard.Of", 1061},
  };
  for (const auto& [name, code] : cases) {
    for (const char* method : {"StartUnit", "StopUnit", "FreezeUnit"}) {
      bool start = std::string_view(method) == "StartUnit";
      // The unit must be in a state that allows the request. Otherwise the back end would refuse
      // on its own, and the error prepared for the method would not be asked for.
      FakeUnit u = Unit("unit", start ? "inactive" : "active");
      u.canFreeze = true;
      u.errors[method] = name;
      s_fake->SetUnits({{"unit.service", u}});
      auto m = Open();
      ASSERT_TRUE(m);
      auto service = OpenService(*m, "unit");
      ASSERT_TRUE(service);
      backend::ServiceStatus status;
      DWORD e =
          start ? service->Start()
                : service->Control(method == std::string_view("StopUnit") ? codes::kControlStop
                                                                          : codes::kControlPause,
                                   status);
      EXPECT_EQ(e, code) << method << " answered with " << name;
      // A refused stop or pause still fills in the status, and the unit is as it was: 4, running.
      if (!start) {
        EXPECT_EQ(status.currentState, 4u) << "the status before the refusal";
      }
    }
  }
}

TEST_F(SystemdTest, OpeningNamesThatAreNoService) {
  s_fake->SetUnits({{"real.service", Unit("Real")}, {"sock.socket", Unit("S")}});
  auto m = Open();
  ASSERT_TRUE(m);
  // 1060 means no such service, 123 a name that cannot be one: empty, with a slash or with a
  // space. The socket exists as a unit but not as a service. The full unit name is refused too, as
  // names are given without the suffix.
  const std::pair<const char*, DWORD> cases[] = {
      {"nosuch", 1060}, {"sock", 1060}, {"a/b", 123},
      {"", 123},        {"x y", 123},   {"real.service", 1060},
  };
  for (const auto& [name, code] : cases) {
    std::unique_ptr<backend::Service> service;
    EXPECT_EQ(m->OpenService(name, codes::kServiceAllAccess, service), code) << "'" << name << "'";
    // After a refusal the caller must be left with a null pointer.
    EXPECT_FALSE(service);
  }
  // A service outlives the manager it was opened from.
  auto service = OpenService(*m, "real");
  m.reset();
  backend::ServiceStatus status;
  EXPECT_EQ(service->QueryStatus(status), ERROR_SUCCESS);
}

// ---------------------------------------------------------------- reachability

TEST_F(SystemdTest, UnreachableBusesGiveUpInBoundedTime) {
  TempDir dir;
  // A socket that takes connections into its backlog and never answers.
  std::string mute = dir.path() + "/mute";
  // Nothing accepts on this socket. The kernel completes the connection by itself, so the caller
  // gets as far as sending its greeting and then waits. Only the timeout can end that, unlike the
  // path that does not exist, which fails at once.
  int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", mute.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(listener, 8), 0);

  // Set before the back end is made, since the options are handed over there.
  m_options.connectTimeout = std::chrono::milliseconds(300);
  for (const std::string& address : {"unix:path=" + dir.path() + "/none", "unix:path=" + mute}) {
    m_options.localBusAddress = address;
    DWORD e = 0;
    auto backend = MakeServiceBackend(m_options, m_drivers, Ssh());
    std::unique_ptr<backend::ServiceManager> manager;
    // Opening must not fail when the bus is out of reach, or the drivers would be lost with it.
    // The failure comes with the first listing that asks for services.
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
  // Three different values, with the one for ordinary calls the shortest. A listing or a stop that
  // used it would return after 200 milliseconds, too early for the checks below.
  m_options.callTimeout = std::chrono::milliseconds(200);
  m_options.listTimeout = std::chrono::milliseconds(900);
  m_options.changeTimeout = std::chrono::milliseconds(600);
  auto backend = MakeServiceBackend(m_options, m_drivers, Ssh());
  std::unique_ptr<backend::ServiceManager> m;
  ASSERT_EQ(backend->OpenManager("", "ServicesActive", codes::kManagerAllAccess, m), ERROR_SUCCESS);
  // The service must be opened while the fake still answers. The manager opened after it has not
  // listed yet, so its listing has to ask systemd and runs into the silence.
  auto service = OpenService(*m, "unit");
  ASSERT_EQ(backend->OpenManager("", "ServicesActive", codes::kManagerAllAccess, m), ERROR_SUCCESS);
  s_fake->SetSilent(true);
  using Clock = std::chrono::steady_clock;
  struct {
    const char* what;
    std::function<DWORD()> call;
    std::chrono::milliseconds timeout;
  } const cases[] = {
      {"a listing waits as long as systemd's listings may take",
       [&] {
         std::vector<backend::ServiceEntry> entries;
         return m->Enumerate(codes::kTypeWin32, codes::kStateAll, entries);
       },
       m_options.listTimeout},
      {"a stop waits for a password to be typed",
       [&] {
         backend::ServiceStatus status;
         return service->Control(codes::kControlStop, status);
       },
       m_options.changeTimeout},
  };
  for (const auto& c : cases) {
    auto start = Clock::now();
    EXPECT_EQ(c.call(), ERROR_SERVICE_REQUEST_TIMEOUT) << c.what;
    // Only the lower bound is checked, as a busy machine may take longer than the timeout.
    EXPECT_GE(Clock::now() - start, c.timeout) << c.what;
  }
  // Later tests use the same fake and need its answers.
  s_fake->SetSilent(false);
}

// ---------------------------------------------------------------- over ssh

TEST_F(RemoteTest, ListsAndControlsOverSsh) {
  s_fake->SetUnits({{"ssh.service", Unit("Secure Shell", "active")}});
  // A module of this computer, which a remote listing must not show.
  WriteFile(m_modules.path() + "/modules.dep", "kernel/drivers/local.ko:\n");
  DWORD e = 0;
  auto m = Open("far-host_1.example", &e);
  ASSERT_EQ(e, ERROR_SUCCESS);
  std::vector<backend::ServiceEntry> entries;
  ASSERT_EQ(m->Enumerate(codes::kTypeAll, codes::kStateAll, entries), ERROR_SUCCESS);
  EXPECT_EQ(NamesOf(entries), (std::vector<std::string>{"ssh"}));
  auto service = OpenService(*m, "ssh");
  backend::ServiceStatus status;
  EXPECT_EQ(service->Control(codes::kControlStop, status), ERROR_SUCCESS);
  EXPECT_EQ(Changes().size(), 1u);

  // The bus bridge, then the driver listing.
  auto runs = Runs();
  // Two runs for three requests: the listing and the stop share the bridge's connection and do not
  // start an ssh each.
  ASSERT_EQ(runs.size(), 2u);
  // The first two entries of a run are the fake's own notes, the first of them its process number.
  // The arguments of ssh come after them.
  std::vector<std::string> args(runs[0].begin() + 2, runs[0].end());
  auto dashes = std::find(args.begin(), args.end(), "--");
  // The separator ends the options, so that a host's name is not taken for one. What follows must
  // be exactly the host and the bridge command.
  ASSERT_NE(dashes, args.end());
  EXPECT_EQ(std::vector<std::string>(dashes, args.end()),
            (std::vector<std::string>{"--", "far-host_1.example", "systemd-stdio-bridge"}));
  // The search stops at the separator: an option that came after it would belong to the remote
  // command. BatchMode keeps ssh from asking for a password, which nobody could answer here.
  EXPECT_NE(std::find(args.begin(), dashes, "BatchMode=yes"), dashes);
  EXPECT_NE(std::find(args.begin(), dashes, "ConnectTimeout=3"), dashes);
}

// The line of the trace that begins so and holds that; empty when there is
// none.
std::string TraceLine(const std::string& trace, const std::string& begins,
                      const std::string& holds) {
  // Goes through the text line by line and returns the first match. For a last line without a line
  // break, end is npos; substr then takes the rest and the loop stops after it.
  std::size_t at = 0;
  while (at < trace.size()) {
    std::size_t end = trace.find('\n', at);
    std::string line = trace.substr(at, end - at);
    if (line.rfind(begins, 0) == 0 && line.find(holds) != std::string::npos) return line;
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
  // The setting holds for the whole process, so it is made just before the capture and cleared
  // once the text is taken, to keep trace lines out of other tests.
  trace::Configure("systemd,ssh");
  ::testing::internal::CaptureStderr();
  auto m = Open();
  ASSERT_TRUE(m);
  EXPECT_EQ(OpenService(*m, "unit")->Start(), ERROR_ACCESS_DENIED);
  ::setenv("FAKE_SSH_MODE", "fail", 1);
  // The first part went over the local bus, this one has to go through ssh, so the trace gets
  // lines for both: "local" in one, the host's name in the other.
  DWORD e = 0;
  EXPECT_FALSE(Open("far", &e));
  // Taken before the checks, so that their own messages go to the real error output and a failure
  // shows the whole trace.
  const std::string trace = ::testing::internal::GetCapturedStderr();
  trace::Configure("");
  EXPECT_NE(TraceLine(trace, "tolvane trace: systemd local StartUnit /org/freedesktop/systemd1 ",
                      " error 5 org.freedesktop.PolicyKit1.Error.NotAuthorized"),
            "")
      << trace;
  // One refusal, two lines: the bus side reports 1722, the server being unavailable, and the ssh
  // side 255, the status ssh itself ends with on an error.
  EXPECT_NE(TraceLine(trace, "tolvane trace: systemd far connect ", " error 1722 "), "") << trace;
  EXPECT_NE(TraceLine(trace, "tolvane trace: ssh far end systemd-stdio-bridge ",
                      " error 255 (exit status)"),
            "")
      << trace;
}

TEST_F(RemoteTest, APeerThatDiesDuringTheListingFailsIt) {
  std::map<std::string, FakeUnit> units;
  // Enough units that the listing is still under way when the peer is killed at the 150th read.
  for (int i = 0; i < 400; ++i) units["u" + std::to_string(i) + ".service"] = Unit("U");
  s_fake->SetUnits(units);
  DWORD e = 0;
  auto m = Open("far", &e);
  ASSERT_EQ(e, ERROR_SUCCESS);
  auto runs = Runs();
  // Opening a manager has started one ssh, the bridge, so its process number is the one to kill.
  ASSERT_EQ(runs.size(), 1u);
  pid_t peer = std::stoi(runs[0][0]);
  // Set after the connection is made and before the listing, so that the peer dies between
  // answers. The number is captured by value, as the fake calls this later.
  s_fake->OnPropertyRead(150, [peer] { ::kill(peer, SIGKILL); });
  std::vector<backend::ServiceEntry> entries;
  EXPECT_EQ(m->Enumerate(codes::kTypeWin32, codes::kStateAll, entries), RPC_S_SERVER_UNAVAILABLE);
  // About a third of the units had been read by then. They must not be passed on, or a cut off
  // listing would look like a short but complete one.
  EXPECT_TRUE(entries.empty());
}

TEST_F(RemoteTest, SshThatFailsOrHangsMeansUnavailable) {
  // Both sides get the short limit, the bus connection and the ssh client. Otherwise the hanging
  // ssh would be waited for as long as their usual limits allow.
  m_options.connectTimeout = std::chrono::milliseconds(400);
  m_ssh.connectTimeout = m_options.connectTimeout;
  for (const char* mode : {"fail", "hang"}) {
    ::setenv("FAKE_SSH_MODE", mode, 1);
    DWORD e = 0;
    EXPECT_FALSE(Open("far", &e));
    EXPECT_EQ(e, RPC_S_SERVER_UNAVAILABLE) << mode;
  }
  auto runs = Runs();
  ASSERT_EQ(runs.size(), 2u);
  // Giving up includes ending the child: the process number noted for each run must be gone, also
  // for the one that hung and would not end by itself.
  for (const auto& run : runs) EXPECT_FALSE(Alive(run[0])) << "ssh left behind";
}

}  // namespace
}  // namespace tolvane::linux_be::systemd
