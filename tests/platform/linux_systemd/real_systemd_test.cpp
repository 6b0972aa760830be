// SPDX-License-Identifier: GPL-3.0-or-later
// The services back end against a real systemd, booted in a container from a
// Debian tree made by scripts/prepare-systemd-root.sh, compared with what
// systemctl says in the same container. Skipped at once when there is no
// tree, no systemd-nspawn or no root.
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <signal.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/base/service_codes.h"
#include "platform/linux/computer/computer.h"
#include "platform/linux/systemd/mapping.h"
#include "tests/platform/linux_support/await_state.h"
#include "tests/platform/linux_support/container.h"
#include "tests/platform/linux_support/files.h"

namespace tolvane::linux_be::systemd {
namespace {

using computer::MakeServiceBackend;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing::AwaitState;
using testing::WriteFile;

// Boots one container for the whole suite and compares what the back end reports with what
// systemctl prints inside it. The suite's setup leaves either a reason for skipping or a booted
// container and its bus address in static members, which the helpers and tests then use. Show
// gives systemd's own view of a unit, and AsUser runs a control as an unprivileged account. The
// container's state carries over between tests, so those that start a unit wait until it is
// stopped before they end. One test removes the polkit rule for good, so no other test may count
// on it.
class RealSystemd : public ::testing::Test {
 protected:
  // The files are written before Boot so that systemd and polkit find them on their first reading.
  // This matters most for the links in multi-user.target.wants: they start their units at boot
  // only when they are there as the boot is planned.
  static void SetUpTestSuite() {
    s_reason = testing::ContainerUnavailable();
    // From here s_container stays null, and SetUp must skip the tests before one of them uses it.
    if (!s_reason.empty()) return;
    s_container = new testing::Container;
    const std::string units = s_container->upper() + "/etc/systemd/system";
    WriteFile(units + "/tolvane-sleep.service",
              "[Unit]\nDescription=Tolvane sleeper\nWants=tolvane-helper.service\n"
              "Requires=sysinit.target\n"
              "[Service]\nExecStart=/bin/sleep infinity\nUser=nobody\n");
    // The quoted argument is one word with a space in it. The configuration has to show it in
    // quotes again, or it would read as two words.
    WriteFile(
        units + "/tolvane-helper.service",
        "[Unit]\nDescription=Tolvane helper\n[Service]\nExecStart=/bin/echo \"one day\" later\n");
    // A link to /dev/null is how systemd masks a unit: the name is known, but it cannot be
    // started.
    fs::create_symlink("/dev/null", units + "/tolvane-masked.service");
    // Dependencies of every kind, an account, a description from a drop-in.
    WriteFile(units + "/tolvane-kinds.service",
              "[Unit]\nDescription=Kinds\nRequires=tolvane-helper.service\n"
              "Requisite=tolvane-sleep.service\nBindsTo=tolvane-bound.service\n"
              "Wants=network-online.target tolvane-wanted.service\nAfter=network.target\n"
              "[Service]\nExecStart=/bin/sleep 1000\nUser=daemon\n");
    // The drop-in is read after the unit file, so its description replaces "Kinds". The bytes are
    // UTF-8 for umlauts and a sharp s. The literal is split before the last letter because an e
    // directly after \x9f would be taken as another hex digit of the escape.
    WriteFile(units + "/tolvane-kinds.service.d/name.conf",
              "[Unit]\nDescription=Dienst f\xc3\xbcr Gr\xc3\xbc\xc3\x9f"
              "e\n");
    WriteFile(units + "/tolvane-bound.service", "[Service]\nExecStart=/bin/sleep 1000\n");
    WriteFile(units + "/tolvane-wanted.service", "[Service]\nExecStart=/bin/sleep 1000\n");
    // A unit that fails at boot and a template's instance that runs.
    WriteFile(units + "/tolvane-fail.service",
              "[Unit]\nDescription=Tolvane failure\n[Service]\nType=oneshot\nExecStart=/bin/false\n"
              "[Install]\nWantedBy=multi-user.target\n");
    // RemainAfterExit keeps the instance active after /bin/true has ended, so that a test can
    // still find it running. %i becomes the text between the @ and the suffix, here "one".
    WriteFile(units + "/tolvane-tmpl@.service",
              "[Unit]\nDescription=Tolvane instance %i\n[Service]\nType=oneshot\n"
              "RemainAfterExit=yes\nExecStart=/bin/true\n[Install]\nWantedBy=multi-user.target\n");
    fs::create_directories(units + "/multi-user.target.wants");
    fs::create_symlink("../tolvane-fail.service",
                       units + "/multi-user.target.wants/tolvane-fail.service");
    fs::create_symlink("../tolvane-tmpl@.service",
                       units + "/multi-user.target.wants/tolvane-tmpl@one.service");
    // A desktop user, and a polkit rule that lets them manage units.
    const std::string root = s_container->upper();
    fs::create_directories(root + "/usr/local/bin");
    fs::copy_file(CONTROL_PROBE_PATH, root + "/usr/local/bin/control-probe");
    // The tree's own files are copied before the line is added, so that the accounts the system
    // needs to boot stay in them. The number 1500 must match the one AsUser passes to setpriv.
    for (const char* file : {"/etc/passwd", "/etc/group"}) {
      fs::copy_file(testing::SystemdTreePath() + file, root + file);
      std::ofstream(root + file, std::ios::app)
          << (std::string(file) == "/etc/passwd"
                  ? "tolvane-user:x:1500:1500::/nonexistent:/usr/sbin/nologin\n"
                  : "tolvane-user:x:1500:\n");
    }
    // The rule answers for one action and one user. For everything else the function returns
    // nothing, which leaves the decision to polkit's other rules and defaults.
    WriteFile(root + kRule,
              "polkit.addRule(function(action, subject) {\n"
              "  if (action.id == \"org.freedesktop.systemd1.manage-units\" &&\n"
              "      subject.user == \"tolvane-user\") return polkit.Result.YES;\n"
              "});\n");
    // Starts that fail, each its own way.
    WriteFile(units + "/tolvane-exits.service", "[Service]\nExecStart=/bin/false\n");
    WriteFile(units + "/tolvane-oneshot-fails.service",
              "[Service]\nType=oneshot\nExecStart=/bin/false\n");
    WriteFile(units + "/tolvane-missing.service",
              "[Service]\nExecStart=/nonexistent/tolvane-program\n");
    WriteFile(units + "/tolvane-no-account.service",
              "[Service]\nExecStart=/bin/sleep infinity\nUser=tolvane-no-such-user\n");
    // Requires alone would start both units side by side. After makes this one wait for the
    // oneshot's result, so that its failure is seen as a failed dependency and sleep is not
    // started.
    WriteFile(units + "/tolvane-needs-failing.service",
              "[Unit]\nRequires=tolvane-oneshot-fails.service\n"
              "After=tolvane-oneshot-fails.service\n[Service]\nExecStart=/bin/sleep infinity\n");
    WriteFile(units + "/tolvane-polkit.service",
              "[Unit]\nDescription=Tolvane managed by a user\n[Service]\nExecStart=/bin/sleep "
              "infinity\n");
    // An empty reason means the container runs. A failed boot leaves its reason here, and the
    // tests are skipped just as when no container can be had.
    s_reason = s_container->Boot();
    s_options.localBusAddress = "unix:path=" + s_container->busSocket();
  }

  static void TearDownTestSuite() {
    // Deleting a null pointer does nothing, so this also holds when the setup gave up before
    // making a container.
    delete s_container;
    s_container = nullptr;
  }

  void SetUp() override {
    // A skip in SetUp keeps the test's body from running, so the bodies may use s_container
    // without checking it.
    if (!s_reason.empty()) GTEST_SKIP() << s_reason;
  }

  // The driver paths point nowhere, so that no kernel module of the computer running the test gets
  // into the listings. Each call makes a back end of its own; a test that wants to refresh over a
  // kept connection has to hold on to one.
  static std::shared_ptr<backend::ServiceBackend> Backend() {
    kmod::Options drivers;
    drivers.modulesDir = "/nonexistent";
    drivers.procModules = "/nonexistent";
    return MakeServiceBackend(s_options, drivers, ssh::Client({}, nullptr));
  }

  // The back end is a temporary that the caller does not hold, so the manager has to work without
  // it. A failure is recorded but does not end the test; callers therefore check the pointer
  // before they use it.
  std::unique_ptr<backend::ServiceManager> Manager() {
    std::unique_ptr<backend::ServiceManager> manager;
    EXPECT_EQ(Backend()->OpenManager("", "ServicesActive", codes::kManagerAllAccess, manager), 0u);
    return manager;
  }

  // What `systemctl show -P property unit` prints inside the container.
  static std::string Show(const std::string& unit, const std::string& property) {
    // The output goes beside the upper directory, not into it, so it does not turn up in the
    // container's file system. Each call writes the same file again, so the text must be read
    // before the next call.
    std::string out = s_container->upper() + "/../show.out";
    s_container->Run({"systemctl", "show", "-P", property, unit}, out);
    std::ifstream in(out);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }

  // The control probe's answer, run as the desktop user inside.
  static std::string AsUser(const std::string& unit, const std::string& action) {
    std::string out = s_container->upper() + "/../probe.out";
    // Clearing the groups matters as much as the user number: otherwise the probe would keep the
    // groups of root, who starts it.
    s_container->Run({"setpriv", "--reuid=1500", "--regid=1500", "--clear-groups",
                      "/usr/local/bin/control-probe", unit, action},
                     out);
    // The code is its last line; a failure reported comes before it.
    s_said = testing::ReadText(out);
    // The whole output stays in s_said for tests that look at the messages; the copy is cut down
    // to the answer.
    std::string said = s_said;
    while (!said.empty() && said.back() == '\n') said.pop_back();
    // With no line break left, rfind gives npos, and npos + 1 wraps to 0, so a single line is
    // returned whole. An output of "tolvane: refused", a line break and "5" gives "5".
    return said.substr(said.rfind('\n') + 1);
  }

  // The path as seen inside the container: the setup puts the upper directory before it, while a
  // command run inside uses it as it stands.
  static constexpr const char* kRule = "/etc/polkit-1/rules.d/50-tolvane.rules";
  static inline std::string s_said;  // what the last AsUser wrote
  // Empty means the container is up; otherwise the text each skipped test shows.
  static inline std::string s_reason;
  static inline testing::Container* s_container = nullptr;
  static inline Options s_options;
};

TEST_F(RealSystemd, ListsConfiguresAndControlsAService) {
  auto m = Manager();
  ASSERT_TRUE(m);
  std::vector<backend::ServiceEntry> entries;
  ASSERT_EQ(m->Enumerate(codes::kTypeWin32, codes::kStateAll, entries), 0u);
  std::map<std::string, backend::ServiceEntry> byName;
  for (const auto& e : entries) byName[e.name] = e;
  ASSERT_TRUE(byName.count("tolvane-sleep"));
  EXPECT_EQ(byName["tolvane-sleep"].displayName, "Tolvane sleeper");
  // States use the numbers of Windows services: 1 is stopped, 4 running, 7 paused.
  EXPECT_EQ(byName["tolvane-sleep"].status.currentState, 1u);
  ASSERT_TRUE(byName.count("dbus"));
  EXPECT_EQ(byName["dbus"].status.currentState, 4u);
  EXPECT_TRUE(byName.count("tolvane-masked"));
  // Names are listed without their suffix, which is also how OpenService takes them.
  for (const auto& e : entries) EXPECT_EQ(e.name.find(".service"), std::string::npos);

  std::unique_ptr<backend::Service> sleeper;
  ASSERT_EQ(m->OpenService("tolvane-sleep", codes::kServiceAllAccess, sleeper), 0u);
  backend::ServiceConfig config;
  ASSERT_EQ(sleeper->QueryConfig(config), 0u);
  EXPECT_EQ(config.binaryPathName, "/bin/sleep infinity");
  EXPECT_EQ(config.serviceStartName, std::optional<std::string>("nobody"));
  EXPECT_EQ(config.startType, 3u);  // no [Install] section: static
  // systemd adds dependencies of its own to the unit file's, so the count is a lower bound.
  ASSERT_GE(config.dependencies.size(), 2u);
  // A target is shown with a plus sign, the mark Windows uses for a group. Requires is read before
  // Wants, which puts sysinit ahead of the helper.
  EXPECT_EQ(config.dependencies[0], "+sysinit");
  EXPECT_NE(std::find(config.dependencies.begin(), config.dependencies.end(), "tolvane-helper"),
            config.dependencies.end());

  std::unique_ptr<backend::Service> helper;
  ASSERT_EQ(m->OpenService("tolvane-helper", codes::kServiceAllAccess, helper), 0u);
  ASSERT_EQ(helper->QueryConfig(config), 0u);
  EXPECT_EQ(config.binaryPathName, "/bin/echo \"one day\" later");
  // A unit without User= has no account name at all, which is different from an empty one.
  EXPECT_EQ(config.serviceStartName, std::nullopt);

  backend::ServiceStatus status;
  // The unit has not been started yet, so the stop is refused with the code for a service that is
  // not active.
  EXPECT_EQ(sleeper->Control(codes::kControlStop, status), ERROR_SERVICE_NOT_ACTIVE);
  ASSERT_EQ(sleeper->Start(), 0u);
  EXPECT_EQ(AwaitState(*sleeper, 4), 4u);
  EXPECT_EQ(sleeper->Start(), ERROR_SERVICE_ALREADY_RUNNING);
  // Freezing works in the container's own unified cgroup tree.
  ASSERT_EQ(sleeper->QueryStatus(status), 0u);
  // The sum of two bits: 1 for stop, 2 for pause and continue. The second depends on whether the
  // unit can be frozen.
  EXPECT_EQ(status.controlsAccepted, 3u);
  // Control 2 is pause and freezes the unit; control 3 further down is continue and thaws it. Both
  // take effect after the call returns, so the state is awaited.
  EXPECT_EQ(sleeper->Control(2, status), 0u);
  EXPECT_EQ(AwaitState(*sleeper, 7), 7u);
  // A frozen unit is still active for systemd, so a start is no way to continue it.
  EXPECT_EQ(sleeper->Start(), ERROR_SERVICE_ALREADY_RUNNING);
  EXPECT_EQ(sleeper->Control(3, status), 0u);
  EXPECT_EQ(AwaitState(*sleeper, 4), 4u);
  EXPECT_EQ(sleeper->Control(codes::kControlStop, status), 0u);
  EXPECT_EQ(AwaitState(*sleeper, 1), 1u);
}

TEST_F(RealSystemd, AStartThatFailsIsReportedAsTheFailureItIs) {
  auto m = Manager();
  ASSERT_TRUE(m);
  struct Case {
    const char* name;
    DWORD expected;
  } const cases[] = {
      {"tolvane-exits", 1067},  // the program ended at once: "terminated unexpectedly"
      {"tolvane-oneshot-fails", 1067},
      {"tolvane-missing", ERROR_FILE_NOT_FOUND},
      {"tolvane-no-account", ERROR_SERVICE_LOGON_FAILED},
      {"tolvane-needs-failing", ERROR_SERVICE_DEPENDENCY_FAIL},
      // A program that ends well has done what its start asked.
      {"tolvane-helper", ERROR_SUCCESS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<backend::Service> service;
    ASSERT_EQ(m->OpenService(c.name, codes::kServiceAllAccess, service), 0u);
    EXPECT_EQ(service->Start(), c.expected);
    // Even the start that succeeds ends here, since echo is done at once. Waiting also lets the
    // oneshot settle before a later case pulls it in as a dependency.
    EXPECT_EQ(AwaitState(*service, codes::kStopped), codes::kStopped);
  }
}

TEST_F(RealSystemd, ARefreshIsNeverRefusedByTheBusDaemon) {
  // Taken before the first refresh, so that the search at the end leaves out lines that earlier
  // tests or the boot have caused.
  const std::string cursor = s_container->JournalCursor();
  ASSERT_FALSE(cursor.empty());
  long calls = 0;
  {
    testing::CallCounter counter(s_container->busSocket());
    ASSERT_TRUE(counter.ok());
    // A new connection's first refresh, then one on the kept connection.
    auto backend = Backend();
    // The manager goes out of scope at the end of each pass while the back end stays, so the
    // second pass finds the connection of the first.
    for (int refresh = 0; refresh < 2; ++refresh) {
      std::unique_ptr<backend::ServiceManager> m;
      ASSERT_EQ(backend->OpenManager("", "ServicesActive", codes::kManagerAllAccess, m), 0u);
      std::vector<backend::ServiceEntry> sizing, entries;
      ASSERT_EQ(m->Enumerate(codes::kTypeAll, codes::kStateAll, sizing), 0u);
      ASSERT_EQ(m->Enumerate(codes::kTypeWin32, codes::kStateAll, entries), 0u);
      // The bound on the calls further down rests on this: two refreshes of more than 80 rows must
      // make more than 160 calls, or the counter has not seen them.
      ASSERT_GT(entries.size(), 80u);
      for (const auto& e : entries) {
        std::unique_ptr<backend::Service> service;
        ASSERT_EQ(m->OpenService(e.name, codes::kServiceAllAccess, service), 0u);
        backend::ServiceConfig config;
        ASSERT_EQ(service->QueryConfig(config), 0u);
      }
    }
    // The last answers reach the monitor a moment after the console has them.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(counter.refused(), 0);
    // Copied out because the counter ends with this block, while the number is checked after it.
    calls = counter.calls();
  }
  // The counter saw the refreshes: two of them make more calls than rows.
  EXPECT_GT(calls, 160);
  // Each call the daemon refuses is a warning line in the computer's journal.
  EXPECT_EQ(s_container->JournalLinesSince(cursor, "maximum number of pending replies"), 0u);
}

TEST_F(RealSystemd, RefusesWhatSystemdRefuses) {
  auto m = Manager();
  ASSERT_TRUE(m);
  std::unique_ptr<backend::Service> service;
  EXPECT_EQ(m->OpenService("tolvane-no-such", codes::kServiceAllAccess, service),
            ERROR_SERVICE_DOES_NOT_EXIST);
  // A masked unit can be opened and read, unlike one that does not exist. It shows start type 4,
  // disabled, and the start is refused to match.
  ASSERT_EQ(m->OpenService("tolvane-masked", codes::kServiceAllAccess, service), 0u);
  backend::ServiceConfig config;
  ASSERT_EQ(service->QueryConfig(config), 0u);
  EXPECT_EQ(config.startType, 4u);
  EXPECT_EQ(service->Start(), ERROR_SERVICE_DISABLED);
}

}  // namespace
}  // namespace tolvane::linux_be::systemd

namespace tolvane::linux_be::systemd {
namespace {

TEST_F(RealSystemd, ADesktopUserControlsWhatPolkitAllowsAndNothingElse) {
  auto m = Manager();
  ASSERT_TRUE(m);
  std::unique_ptr<backend::Service> service;
  ASSERT_EQ(m->OpenService("tolvane-polkit", codes::kServiceAllAccess, service), 0u);
  // The probe prints the platform's code as a number: "0" is success, "5" access denied.
  EXPECT_EQ(AsUser("tolvane-polkit", "start"), "0");
  EXPECT_EQ(AwaitState(*service, 4), 4u);
  // systemd freezes units for root alone, whatever polkit says.
  EXPECT_EQ(AsUser("tolvane-polkit", "pause"), "5");
  EXPECT_EQ(AwaitState(*service, 4), 4u);
  EXPECT_EQ(AsUser("tolvane-polkit", "stop"), "0");
  EXPECT_EQ(AwaitState(*service, 1), 1u);

  // Without the rule polkit refuses (no agent is there to ask): access
  // denied, and the unit stays as it was.
  ASSERT_EQ(s_container->Run({"rm", kRule}), 0);
  std::string answer;
  // Bounds the wait for polkitd. If the rule still holds after 15 seconds, the loop ends with "0"
  // and the check after it fails.
  auto deadline = Clock::now() + std::chrono::seconds(15);
  while ((answer = AsUser("tolvane-polkit", "start")) == "0" && Clock::now() < deadline) {
    // polkitd had not yet read its rules again: undo and retry.
    AwaitState(*service, 4);
    // The unit must be stopped again before the next try. A start of a running unit is refused for
    // that reason alone, and the loop would end on an answer that says nothing about polkit.
    AsUser("tolvane-polkit", "stop");
    AwaitState(*service, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_EQ(answer, "5");
  // Silent for the console, but written where it can be found, once.
  const std::string refusal =
      ": StartUnit /org/freedesktop/systemd1: "
      "org.freedesktop.DBus.Error.InteractiveAuthorizationRequired: ";
  // s_said still holds the refused start, as the loop's condition was the last to call AsUser.
  // Another call before these checks would overwrite it.
  EXPECT_EQ(s_said.rfind("tolvane: ", 0), 0u) << s_said;
  EXPECT_NE(s_said.find(refusal), std::string::npos) << s_said;
  // The first and the last place being the same shows that the refusal was written exactly once.
  EXPECT_EQ(s_said.find(refusal), s_said.rfind(refusal)) << s_said;
  backend::ServiceStatus status;
  ASSERT_EQ(service->QueryStatus(status), 0u);
  EXPECT_EQ(status.currentState, 1u);
}

// systemd's words for a unit, as Service Info and the list must show them.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::stringstream in(text);
  std::string w;
  while (in >> w) words.push_back(w);
  return words;
}

TEST_F(RealSystemd, ListAndServiceInfoSayWhatSystemctlShowSays) {
  auto m = Manager();
  ASSERT_TRUE(m);
  std::vector<backend::ServiceEntry> entries;
  ASSERT_EQ(m->Enumerate(codes::kTypeWin32, codes::kStateAll, entries), 0u);
  std::map<std::string, backend::ServiceEntry> byName;
  for (const auto& e : entries) byName[e.name] = e;
  for (const char* name : {"tolvane-kinds", "tolvane-sleep", "tolvane-masked", "tolvane-fail",
                           "tolvane-tmpl@one", "tolvane-bound", "dbus"}) {
    SCOPED_TRACE(name);
    const std::string unit = std::string(name) + ".service";
    ASSERT_TRUE(byName.count(name));
    const backend::ServiceEntry& entry = byName[name];
    std::string description = Show(unit, "Description");
    EXPECT_EQ(entry.displayName, description.empty() ? std::string(name) : description);
    // The expected state goes through the code's own mapping, so this checks what was read from
    // the bus; a wrong mapping would pass here. The fixed values at the end of the test cover a
    // part of that.
    EXPECT_EQ(entry.status.currentState,
              CurrentStateOf(Show(unit, "ActiveState"), Show(unit, "FreezerState")));
    EXPECT_EQ(entry.status.serviceType,
              std::string(name).find('@') != std::string::npos ? 0x20u : 0x10u);

    std::unique_ptr<backend::Service> service;
    ASSERT_EQ(m->OpenService(name, codes::kServiceAllAccess, service), 0u);
    // While the manager is open (its snapshot) and after (systemd asked).
    for (bool open : {true, false}) {
      std::unique_ptr<backend::ServiceManager> keep;
      if (!open) keep = Manager();
      backend::ServiceConfig config;
      ASSERT_EQ(service->QueryConfig(config), 0u);
      EXPECT_EQ(config.displayName, entry.displayName);
      std::string user = Show(unit, "User");
      EXPECT_EQ(config.serviceStartName,
                user.empty() ? std::nullopt : std::optional<std::string>(user));
      // One unit in either list is enough. The flag only matters for unit file states that do not
      // settle the start type themselves, such as generated.
      bool wanted = !Show(unit, "WantedBy").empty() || !Show(unit, "RequiredBy").empty();
      EXPECT_EQ(config.startType,
                StartTypeOf(Show(unit, "LoadState"), Show(unit, "UnitFileState"), wanted));
      std::vector<std::string> dependencies;
      // Builds the list from systemctl's words: the suffix .service (8 characters) is dropped,
      // .target (7) is replaced by a leading plus, and sockets, mounts, slices and the like are
      // passed over. So sysinit.target becomes "+sysinit".
      for (const char* property : {"Requires", "Requisite", "BindsTo", "Wants"})
        for (const std::string& d : Words(Show(unit, property))) {
          std::string entryName;
          if (d.ends_with(".service"))
            entryName = d.substr(0, d.size() - 8);
          else if (d.ends_with(".target"))
            entryName = "+" + d.substr(0, d.size() - 7);
          else
            continue;
          // A unit named by two properties is listed once.
          if (std::find(dependencies.begin(), dependencies.end(), entryName) == dependencies.end())
            dependencies.push_back(entryName);
        }
      // systemd keeps each kind in a hash table: its order means nothing.
      std::vector<std::string> shown = config.dependencies;
      std::sort(shown.begin(), shown.end());
      std::sort(dependencies.begin(), dependencies.end());
      EXPECT_EQ(shown, dependencies) << (open ? "listed" : "asked");
    }
  }
  // The texts themselves, so that a wrong reading on both sides shows too.
  EXPECT_EQ(byName["tolvane-kinds"].displayName,
            "Dienst f\xc3\xbcr Gr\xc3\xbc\xc3\x9f"
            "e");
  // A failed unit has no state of its own on this side: it shows as stopped.
  EXPECT_EQ(byName["tolvane-fail"].status.currentState, 1u);
  EXPECT_EQ(byName["tolvane-tmpl@one"].status.currentState, 4u);
  EXPECT_EQ(byName["tolvane-tmpl@one"].displayName, "Tolvane instance one");
}

}  // namespace
}  // namespace tolvane::linux_be::systemd
