// SPDX-License-Identifier: GPL-3.0-or-later
// A service's configuration as Service Info shows it: start type, command
// line, account, dependencies; and the mapping table as the README shows it.
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <map>

#include "platform/base/service_codes.h"
#include "platform/linux/systemd/mapping.h"
#include "platform/linux/systemd/service_records.h"
#include "tests/platform/linux_support/systemd_fixture.h"

namespace tolvane::linux_be::systemd {
namespace {

using testing::FakeUnit;
using testing::SystemdTest;
using testing::Unit;

TEST_F(SystemdTest, StartTypeReadFromLoadAndUnitFileState) {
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
  ASSERT_EQ(m->Enumerate(codes::kTypeWin32, codes::kStateAll, entries), ERROR_SUCCESS);
  std::vector<std::unique_ptr<backend::Service>> listed;
  for (std::size_t i = 0; i < std::size(cases); ++i)
    listed.push_back(OpenService(*m, "case" + std::to_string(i)));
  for (bool open : {true, false}) {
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
  EXPECT_EQ(config.binaryPathName, "/usr/sbin/web --root \"/srv/my site\" \"say \\\"hi\\\"\"");
  EXPECT_EQ(config.serviceStartName, std::optional<std::string>("www-data"));
  EXPECT_EQ(config.loadOrderGroup, "");
  EXPECT_EQ(config.dependencies, (std::vector<std::string>{"+sysinit", "db", "mount-ready", "net",
                                                           "+network-online", "cache"}));

  ASSERT_EQ(OpenService(*m, "plain")->QueryConfig(config), ERROR_SUCCESS);
  EXPECT_EQ(config.displayName, "plain");
  EXPECT_EQ(config.binaryPathName, "");
  EXPECT_EQ(config.serviceStartName, std::nullopt);  // runs as root
  EXPECT_TRUE(config.dependencies.empty());
}

TEST_F(SystemdTest, DependencyListsOfAHundredThousandNamesReadInLinearTime) {
  // Three units, each naming 100,000 others and every one of them twice
  // (Requires= and Wants=). Read and made unique in time linear in the
  // names this takes under a second. Read quadratically, the answers alone
  // outlast the 4 s a read may take, and the check for names listed twice
  // took 46 s for 100,000 names without the second list.
  constexpr int kNames = 100000;
  std::map<std::string, FakeUnit> units;
  for (int u = 0; u < 3; ++u) {
    FakeUnit many = Unit("Many " + std::to_string(u), "active");
    for (int i = 0; i < kNames; ++i)
      many.requirements.push_back("d" + std::to_string(i) + ".service");
    many.wants = many.requirements;
    units["many" + std::to_string(u) + ".service"] = std::move(many);
  }
  s_fake->SetUnits(units);
  auto m = Open();
  ASSERT_TRUE(m);
  std::vector<backend::ServiceEntry> entries;
  ASSERT_EQ(m->Enumerate(codes::kTypeWin32, codes::kStateAll, entries), ERROR_SUCCESS);
  ASSERT_EQ(entries.size(), 3u);
  for (const auto& e : entries) {
    backend::ServiceConfig config;
    ASSERT_EQ(OpenService(*m, e.name)->QueryConfig(config), ERROR_SUCCESS);
    ASSERT_EQ(config.dependencies.size(), static_cast<std::size_t>(kNames));
    EXPECT_EQ(config.dependencies.front(), "d0");
    EXPECT_EQ(config.dependencies.back(), "d" + std::to_string(kNames - 1));
  }
}

TEST(Mapping, TheReadmeShowsTheTableOfTheCode) {
  std::ifstream in(TOLVANE_README);
  ASSERT_TRUE(in) << TOLVANE_README;
  std::vector<std::string> readme;
  std::string line;
  bool inTable = false;
  while (std::getline(in, line)) {
    if (line.rfind("| Field | systemd property |", 0) == 0) inTable = true;
    if (inTable && line.empty()) break;
    if (inTable && line.rfind("| Field", 0) != 0 && line.rfind("|---", 0) != 0)
      readme.push_back(line);
  }
  const char* fields[] = {"Current state", "Start type", "Controls", "Dependencies"};
  std::vector<std::string> code;
  for (const MappingRow& row : Mapping()) {
    char number[16];
    std::snprintf(
        number, sizeof number,
        row.field == MappingField::Controls || row.code == kStartTypeUnknown ? "0x%X" : "%u",
        row.code);
    code.push_back("| " + std::string(fields[static_cast<int>(row.field)]) + " | `" +
                   std::string(row.property) + "` | `" + std::string(row.value) + "` | " +
                   std::string(row.shows) + " | " + number + " |");
  }
  EXPECT_EQ(readme, code);
}

TEST(CommandLine, QuotesWordsThatNeedIt) {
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

}  // namespace
}  // namespace tolvane::linux_be::systemd
