// SPDX-License-Identifier: GPL-3.0-or-later
// Drivers read from a modules folder that the test builds and indexes with
// depmod, a list of loaded modules of its own, and a modprobe configuration of
// its own; loading and unloading go to a stand-in for the kernel.
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/service_codes.h"
#include "platform/linux/kmod/descriptions.h"
#include "platform/linux/kmod/drivers.h"
#include "platform/linux/kmod/listing.h"
#include "platform/linux/kmod/modprobe_config.h"
#include "platform/linux/kmod/module_names.h"
#include "tests/platform/linux_support/files.h"
#include "tests/platform/linux_support/programs.h"

namespace tolvane::linux_be::kmod {
namespace {

namespace fs = std::filesystem;
using testing::ProgramExists;
using testing::RunProgram;
using testing::TempDir;
using testing::WriteFile;

// Used both in the folder's path and as depmod's argument; the two must agree or depmod would
// index another folder.
constexpr const char* kRelease = "9.9.9-fake";

// Takes the place of loading and unloading: it notes what it was asked and gives back the answer
// the test chose. It changes no module list, so a module "inserted" here is still listed as not
// loaded.
class StandInKernel : public ModuleControl {
 public:
  bool Permitted() override { return permitted; }
  int Insert(const std::string& name) override {
    calls.push_back("insert " + name);
    return answer;
  }
  int Remove(const std::string& name) override {
    calls.push_back("remove " + name);
    return answer;
  }
  bool permitted = true;
  // Returned by Insert and Remove alike: 0 for success, or a negative errno or one of
  // ModuleControl's own codes for a refusal.
  int answer = 0;
  // The requests in order, as text such as "insert fakefs"; an empty list means that the driver
  // code decided without asking.
  std::vector<std::string> calls;
};

class KmodTest : public ::testing::Test {
 protected:
  // The order counts: the module files and the list of built-in modules have to be in place before
  // depmod indexes the folder at the end.
  static void SetUpTestSuite() {
    s_tree = new TempDir;
    // Readable by the unprivileged user that one test becomes.
    fs::permissions(s_tree->path(), fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
    s_dir = s_tree->path() + "/lib/modules/" + kRelease;
    // Where a file goes in the tree, and which built object it is copied from. Several modules
    // share plain.ko because just their names and places matter. Some names have a dash and others
    // an underscore, to test that both lead to one module name.
    const std::pair<const char*, const char*> files[] = {
        {"kernel/drivers/fake/fake_a.ko", "fake_a.ko"},
        {"kernel/lib/fake-b.ko", "fake-b.ko"},
        {"kernel/fs/fakefs/fakefs.ko", "fakefs.ko"},
        {"kernel/drivers/fake/fake_blocked.ko", "plain.ko"},
        {"kernel/drivers/fake/fake-cmd.ko", "plain.ko"},
        {"kernel/drivers/fake/fake_c.ko", "plain.ko"},
        {"kernel/drivers/fake/fake_perm.ko", "plain.ko"},
        {"kernel/drivers/fake/fake_loading.ko", "plain.ko"},
    };
    for (const auto& [to, from] : files) {
      // Copying a file does not make its folder, so that comes first.
      fs::create_directories(fs::path(s_dir + "/" + to).parent_path());
      fs::copy_file(std::string(FAKE_MODULES_DIR) + "/" + from, s_dir + "/" + to);
    }
    // Built-in modules have an entry here but no file in the tree, which is why their
    // configuration shows no path.
    WriteFile(s_dir + "/modules.builtin",
              "kernel/fs/builtinfs/builtinfs.ko\nkernel/drivers/core/corething.ko\n");
    // Records of the form module.key=value, each ended by a zero byte. The array's size is used
    // because a plain C string would stop at the first zero, and one is taken off for the
    // terminator the compiler adds after the last written one.
    const char modinfo[] =
        "builtinfs.description=Built-in file system\0builtinfs.license=GPL\0"
        "corething.license=GPL\0";
    WriteFile(s_dir + "/modules.builtin.modinfo", std::string(modinfo, sizeof modinfo - 1));
    // Two ways to keep a module from loading: a blacklist line, and an install line that runs a
    // command instead. The tests expect both modules to be reported as disabled.
    WriteFile(s_tree->path() + "/modprobe.d/test.conf",
              "blacklist fake_blocked\ninstall fake-cmd /bin/true\n");
    // fake_a uses fake_b; userspace holds fake_c.
    WriteFile(s_tree->path() + "/proc-modules",
              "fake_b 16384 1 fake_a, Live 0x0000000000000000\n"
              "fake_a 16384 0 - Live 0x0000000000000000\n"
              "fake_c 16384 2 - Live 0x0000000000000000\n"
              "fake_perm 16384 0 [permanent], Live 0x0000000000000000\n"
              "fake_loading 16384 0 - Loading 0x0000000000000000\n"
              "out_of_tree 16384 0 - Live 0x0000000000000000 (OE)\n");
    // Checked from left to right, so depmod is not run when it is missing. Its exit status is not
    // taken as enough: the binary index must really be there.
    s_indexed = ProgramExists("depmod") &&
                RunProgram({"depmod", "-b", s_tree->path(), kRelease}) == 0 &&
                fs::exists(s_dir + "/modules.dep.bin");
  }
  static void TearDownTestSuite() {
    delete s_tree;
    s_tree = nullptr;
  }

  void SetUp() override {
    if (!s_indexed) GTEST_SKIP() << "depmod (package kmod) is needed to index the modules folder";
    // Descriptions are remembered for the whole process, beyond one Drivers object, so without
    // this a test could pass on what an earlier one had read.
    ForgetDescriptions();
    m_options.modulesDir = s_dir;
    m_options.configPaths = {s_tree->path() + "/modprobe.d"};
    m_options.procModules = s_tree->path() + "/proc-modules";
    // Shared between the fixture and the options, so the test can set the answer and read the
    // calls while the drivers use the same object.
    m_kernel = std::make_shared<StandInKernel>();
    m_options.control = m_kernel;
  }

  // A failure is recorded but does not stop the test, so the pointer returned may be null.
  std::unique_ptr<backend::Service> Open(Drivers& drivers, const std::string& name) {
    std::unique_ptr<backend::Service> service;
    EXPECT_EQ(drivers.OpenService(name, service), ERROR_SUCCESS) << name;
    return service;
  }

  static TempDir* s_tree;
  static std::string s_dir;
  static bool s_indexed;
  Options m_options;
  std::shared_ptr<StandInKernel> m_kernel;
};

TempDir* KmodTest::s_tree = nullptr;
std::string KmodTest::s_dir;
bool KmodTest::s_indexed = false;

TEST_F(KmodTest, ListsLoadedBuiltInAndAvailableModules) {
  // The numbers are those of the Windows service API. Type 1 is a kernel driver and 2 a file
  // system driver; state 1 is stopped, 2 starting and 4 running; start type 0 is boot, 1 system, 3
  // on demand and 4 disabled; accepted 1 means that stop is accepted.
  struct Expected {
    DWORD type, state, startType, accepted;
    std::string displayName;
  };
  // Built-in modules run from boot and accept no stop. Loaded ones have start type 1, modules
  // merely available 3 and refused ones 4. fake_b and fake_c accept stop although they are in use:
  // that is found out when a stop is tried. fake_perm and fake_loading do not accept it.
  const std::map<std::string, Expected> expected = {
      {"builtinfs", {2, 4, 0, 0, "Built-in file system"}},
      {"corething", {1, 4, 0, 0, "corething"}},
      {"fake_a", {1, 4, 1, 1, "Fake A driver"}},
      {"fake_b", {1, 4, 1, 1, "Fake B"}},
      {"fake_blocked", {1, 1, 4, 0, "fake_blocked"}},
      {"fake_c", {1, 4, 1, 1, "fake_c"}},
      {"fake_cmd", {1, 1, 4, 0, "fake_cmd"}},
      {"fake_loading", {1, 2, 1, 0, "fake_loading"}},
      {"fake_perm", {1, 4, 1, 0, "fake_perm"}},
      {"fakefs", {2, 1, 3, 0, "Fake file system"}},
      {"out_of_tree", {1, 4, 1, 1, "out_of_tree"}},
  };
  auto drivers = OpenDrivers(m_options);
  std::vector<backend::ServiceEntry> entries;
  ASSERT_EQ(drivers->Enumerate(codes::kTypeDriver, codes::kStateAll, entries), ERROR_SUCCESS);
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  std::vector<std::string> wanted;
  for (const auto& [name, x] : expected) wanted.push_back(name);
  // The map is in byte order, so this checks the sorting too: "fakefs" follows "fake_perm" because
  // an underscore sorts before "f". It must stop the test on a difference, as the lookup below
  // throws for an unknown name.
  ASSERT_EQ(names, wanted);

  for (const auto& e : entries) {
    SCOPED_TRACE(e.name);
    const Expected& x = expected.at(e.name);
    EXPECT_EQ(e.status.serviceType, x.type);
    EXPECT_EQ(e.status.currentState, x.state);
    EXPECT_EQ(e.status.controlsAccepted, x.accepted);
    EXPECT_EQ(e.displayName, x.displayName);
    backend::ServiceConfig config;
    // The list and the opened driver must tell the same story, so type and display name are
    // compared in both.
    ASSERT_EQ(Open(*drivers, e.name)->QueryConfig(config), ERROR_SUCCESS);
    EXPECT_EQ(config.startType, x.startType);
    EXPECT_EQ(config.serviceType, x.type);
    EXPECT_EQ(config.displayName, x.displayName);
    EXPECT_EQ(config.serviceStartName, std::nullopt);
  }

  // The counts follow from the table above: 2 file system drivers and 9 kernel drivers make 11.
  // Active are 8, with fake_loading among them although it is still starting, and inactive are
  // fake_blocked, fake_cmd and fakefs. Asking for services gives an empty list, not an error.
  struct {
    DWORD type, state;
    std::size_t count;
  } const filters[] = {{codes::kFileSystemDriver, codes::kStateAll, 2},
                       {codes::kKernelDriver, codes::kStateAll, 9},
                       {codes::kTypeDriver, codes::kStateActive, 8},
                       {codes::kTypeDriver, codes::kStateInactive, 3},
                       {codes::kTypeWin32, codes::kStateAll, 0}};
  for (const auto& f : filters) {
    // The same vector is used again and again, so the counts hold only if each listing replaces
    // what was in it.
    ASSERT_EQ(drivers->Enumerate(f.type, f.state, entries), ERROR_SUCCESS);
    EXPECT_EQ(entries.size(), f.count) << "type " << f.type << " state " << f.state;
  }
}

TEST_F(KmodTest, ConfigNamesTheFileAndWhatItDependsOn) {
  auto drivers = OpenDrivers(m_options);
  // "fake-b" is opened with its dash and still finds the module, while dependencies are given with
  // an underscore. The path keeps the file's own spelling. builtinfs and out_of_tree have no file
  // in the folder, so their path is empty, which is no error.
  const std::tuple<const char*, std::string, std::vector<std::string>> cases[] = {
      {"fakefs", s_dir + "/kernel/fs/fakefs/fakefs.ko", {"fake_b"}},
      {"fake_a", s_dir + "/kernel/drivers/fake/fake_a.ko", {"fake_b"}},
      {"fake-b", s_dir + "/kernel/lib/fake-b.ko", {}},
      {"builtinfs", "", {}},
      {"out_of_tree", "", {}},
  };
  for (const auto& [name, path, dependencies] : cases) {
    backend::ServiceConfig config;
    ASSERT_EQ(Open(*drivers, name)->QueryConfig(config), ERROR_SUCCESS) << name;
    EXPECT_EQ(config.binaryPathName, path) << name;
    EXPECT_EQ(config.dependencies, dependencies) << name;
  }
  std::unique_ptr<backend::Service> service;
  EXPECT_EQ(drivers->OpenService("no_such_module", service), ERROR_SERVICE_DOES_NOT_EXIST);
  EXPECT_FALSE(service);
}

TEST_F(KmodTest, StartAndStopAreRefusedOrHandedToTheKernel) {
  // Not a control code, since those begin at 1; it marks the rows that call Start instead of
  // Control.
  constexpr DWORD kStart = 0;
  // A row without a call is decided from the module list and the configuration alone. Stopping
  // fake_b is refused because fake_a uses it, and stopping fake_c because its use count is 2 with
  // no module named as user. The rows with a call show how the kernel's answer becomes an error:
  // -ENOENT, for one, becomes ERROR_FILE_NOT_FOUND.
  struct Case {
    const char* name;
    DWORD control;
    int answer;  // what the kernel says, when it is asked
    DWORD expected;
    const char* call;  // what reached the kernel, or nullptr
  } const cases[] = {
      {"fakefs", kStart, 0, 0, "insert fakefs"},
      {"fakefs", kStart, -ENOENT, ERROR_FILE_NOT_FOUND, "insert fakefs"},
      {"fakefs", kStart, -ENOEXEC, ERROR_BAD_FORMAT, "insert fakefs"},
      {"fakefs", kStart, -EPERM, ERROR_ACCESS_DENIED, "insert fakefs"},
      {"fakefs", kStart, ModuleControl::kBlacklisted, ERROR_SERVICE_DISABLED, "insert fakefs"},
      {"fake_a", kStart, 0, ERROR_SERVICE_ALREADY_RUNNING, nullptr},
      {"builtinfs", kStart, 0, ERROR_SERVICE_ALREADY_RUNNING, nullptr},
      {"fake_blocked", kStart, 0, ERROR_SERVICE_DISABLED, nullptr},
      {"fake_cmd", kStart, 0, ERROR_SERVICE_DISABLED, nullptr},
      {"fake_a", 1, 0, 0, "remove fake_a"},
      {"fake_a", 1, -EBUSY, ERROR_SERVICE_CANNOT_ACCEPT_CTRL, "remove fake_a"},
      {"fake_b", 1, 0, ERROR_DEPENDENT_SERVICES_RUNNING, nullptr},
      {"fake_c", 1, 0, ERROR_SERVICE_CANNOT_ACCEPT_CTRL, nullptr},
      {"fake_loading", 1, 0, ERROR_SERVICE_CANNOT_ACCEPT_CTRL, nullptr},
      {"fake_perm", 1, 0, ERROR_INVALID_SERVICE_CONTROL, nullptr},
      {"builtinfs", 1, 0, ERROR_INVALID_SERVICE_CONTROL, nullptr},
      {"fakefs", 1, 0, ERROR_SERVICE_NOT_ACTIVE, nullptr},
      {"fake_a", 2, 0, ERROR_INVALID_SERVICE_CONTROL, nullptr},
      {"fake_a", 3, 0, ERROR_INVALID_SERVICE_CONTROL, nullptr},
      {"fake_a", 4, 0, 0, nullptr},
      {"fakefs", 4, 0, ERROR_SERVICE_NOT_ACTIVE, nullptr},
  };
  // One object serves all rows. The list of loaded modules is a fixed file, so a successful start
  // or stop in one row does not change what the next row finds.
  auto drivers = OpenDrivers(m_options);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " control " + std::to_string(c.control));
    // Cleared for each row, or a request from an earlier row would be taken for this one's.
    m_kernel->calls.clear();
    m_kernel->answer = c.answer;
    auto service = Open(*drivers, c.name);
    ASSERT_TRUE(service);
    backend::ServiceStatus status;
    DWORD e = c.control == kStart ? service->Start() : service->Control(c.control, status);
    EXPECT_EQ(e, c.expected);
    if (c.call == nullptr) {
      EXPECT_TRUE(m_kernel->calls.empty());
    } else {
      EXPECT_EQ(m_kernel->calls, std::vector<std::string>{c.call});
    }
  }

  // Whoever may not load modules is refused before anything is tried.
  m_kernel->permitted = false;
  // Needed because the last row may have left a request behind, and the check below wants to see
  // none at all.
  m_kernel->calls.clear();
  backend::ServiceStatus status;
  EXPECT_EQ(Open(*drivers, "fakefs")->Start(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(Open(*drivers, "fake_a")->Control(codes::kControlStop, status), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(m_kernel->calls.empty());
}

TEST_F(KmodTest, TheKernelsOwnControlRefusesAUserWhoMayNotLoadModules) {
  // This style runs the test program anew for the child instead of going on from a plain fork,
  // which is unreliable once a process has several threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  m_options.control = nullptr;  // libkmod into the running kernel
  // Runs in the child and reports through its exit status: 0 when both were refused, 1 when one
  // was not, 3 when root could not be given up and 4 when a driver could not be opened.
  auto check = [this] {
    // The group goes before the user: once the user is no longer root, the process may not change
    // its group ids. A run that is not root to begin with skips this.
    if (::geteuid() == 0) {
      // Give up root for good in this child: no capability survives.
      if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
        std::_Exit(3);
    }
    // Opened after root is given up, so that whatever is checked on the way sees the unprivileged
    // user.
    auto drivers = OpenDrivers(m_options);
    std::unique_ptr<backend::Service> fakefs, fakeA;
    if (drivers->OpenService("fakefs", fakefs) != 0) std::_Exit(4);
    if (drivers->OpenService("fake_a", fakeA) != 0) std::_Exit(4);
    backend::ServiceStatus status;
    bool refused = fakefs->Start() == ERROR_ACCESS_DENIED &&
                   fakeA->Control(codes::kControlStop, status) == ERROR_ACCESS_DENIED;
    std::_Exit(refused ? 0 : 1);
  };
  EXPECT_EXIT(check(), ::testing::ExitedWithCode(0), "");
}

TEST_F(KmodTest, DescriptionsAreReadWithinTheBudgetAndKept) {
  // A module without a description shows its own name, so the entries whose two names differ are
  // the described ones.
  auto count = [](const std::vector<backend::ServiceEntry>& entries) {
    std::size_t described = 0;
    for (const auto& e : entries) described += e.displayName != e.name;
    return described;
  };
  std::vector<backend::ServiceEntry> entries;
  // builtinfs, fake_a, fake_b and fakefs have a description.
  m_options.describeBudget = std::chrono::milliseconds(10000);
  ASSERT_EQ(OpenDrivers(m_options)->Enumerate(codes::kTypeDriver, codes::kStateAll, entries),
            ERROR_SUCCESS);
  EXPECT_EQ(count(entries), 4u);
  // No time at all to read files: what was read before is known still.
  m_options.describeBudget = std::chrono::milliseconds(0);
  ASSERT_EQ(OpenDrivers(m_options)->Enumerate(codes::kTypeDriver, codes::kStateAll, entries),
            ERROR_SUCCESS);
  // Each listing came from a new Drivers object, so with no time to read files the four can only
  // come from what the process remembered.
  EXPECT_EQ(count(entries), 4u);
  // The budget limits descriptions, not the list: modules whose description is not known are still
  // there.
  EXPECT_EQ(entries.size(), 11u);
}

TEST_F(KmodTest, AMissingFolderListsWhatIsLoaded) {
  m_options.modulesDir = s_tree->path() + "/lib/modules/0.0.0-none";
  std::vector<backend::ServiceEntry> entries;
  ASSERT_EQ(OpenDrivers(m_options)->Enumerate(codes::kTypeDriver, codes::kStateAll, entries),
            ERROR_SUCCESS);
  // The six lines of the list of loaded modules; nothing can be added from a folder that is not
  // there.
  EXPECT_EQ(entries.size(), 6u);
  m_options.procModules = s_tree->path() + "/none";
  ASSERT_EQ(OpenDrivers(m_options)->Enumerate(codes::kTypeDriver, codes::kStateAll, entries),
            ERROR_SUCCESS);
  // With neither source to be read the call still succeeds and gives an empty list, and the six
  // entries from before are gone.
  EXPECT_TRUE(entries.empty());
}

TEST_F(KmodTest, LinesWithoutAModuleNameAreSkipped) {
  TempDir dir;
  // Two lines have no path at all and one has a file called just ".ko", which leaves an empty
  // name. The good line stands between them, so skipping must go on to the next line and not end
  // the reading.
  WriteFile(dir.path() + "/modules.dep", ":\nkernel/drivers/.ko:\nkernel/drivers/real.ko:\n:\n");
  WriteFile(dir.path() + "/modules.builtin", "kernel/fs/.ko\n\n");
  m_options.modulesDir = dir.path();
  // The folder has the text files alone, without depmod's binary index, so the listing has to work
  // from the texts.
  m_options.procModules = dir.path() + "/none";
  std::vector<backend::ServiceEntry> entries;
  ASSERT_EQ(OpenDrivers(m_options)->Enumerate(codes::kTypeDriver, codes::kStateAll, entries),
            ERROR_SUCCESS);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "real");
}

TEST_F(KmodTest, AFileThatBlocksIsNotReadAndLeavesNoThreadBehind) {
  // Linux keeps one folder in /proc/self/task for each thread of the process, so counting them
  // counts the threads.
  auto threads = [] {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& t : fs::directory_iterator("/proc/self/task")) ++n;
    return n;
  };
  TempDir dir;
  fs::create_directories(dir.path() + "/kernel/drivers");
  // Opening a FIFO to read normally waits until someone opens it to write, which nobody does here.
  ASSERT_EQ(::mkfifo((dir.path() + "/kernel/drivers/fifo.ko").c_str(), 0600), 0);
  fs::copy_file(std::string(FAKE_MODULES_DIR) + "/fake_a.ko",
                dir.path() + "/kernel/drivers/described.ko");
  WriteFile(dir.path() + "/modules.dep", "kernel/drivers/fifo.ko:\nkernel/drivers/described.ko:\n");
  m_options.modulesDir = dir.path();
  m_options.procModules = dir.path() + "/none";
  m_options.describeBudget = std::chrono::milliseconds(10000);
  // Taken before the first listing, as the number to which the process must return.
  const std::size_t before = threads();
  for (int refresh = 0; refresh < 3; ++refresh) {
    // Without this the second and third rounds could answer from memory and would not go near the
    // FIFO again.
    ForgetDescriptions();
    std::vector<backend::ServiceEntry> entries;
    ASSERT_EQ(OpenDrivers(m_options)->Enumerate(codes::kTypeDriver, codes::kStateAll, entries),
              ERROR_SUCCESS);
    ASSERT_EQ(entries.size(), 2u);
    // The entries are sorted, so described.ko comes first. Its text is that of fake_a.ko, of which
    // it is a copy, and it must be read although the FIFO stands before it in modules.dep. The
    // FIFO falls back to its module name.
    EXPECT_EQ(entries[0].displayName, "Fake A driver");
    EXPECT_EQ(entries[1].displayName, "fifo");
  }
  // A joined thread can still be listed for a moment while the kernel tears
  // it down; a thread blocked on the FIFO would stay for the whole budget.
  for (int i = 0; i < 200 && threads() != before; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The wait above lasts at most about 200 times 5 ms, one second, well short of the budget of
  // ten, so a reader still stuck on the FIFO would be counted here.
  EXPECT_EQ(threads(), before);
}

TEST(ModuleNames, OnlyPlainNamesGoToAnotherComputersCommands) {
  for (const char* good : {"fake_a", "snd-hda-intel", "x", "A9"})
    EXPECT_TRUE(IsValidModuleName(good)) << good;
  // Refused are the empty name, a leading dash that a command would take for an option, shell
  // characters, a path, a file name with its ending, a letter outside ASCII and a name of 56
  // characters.
  for (const std::string& bad :
       std::vector<std::string>{"", "-r", "a b", "a;reboot", "a'b", "$(id)", "a/b", "a.ko",
                                "h\xc3\xa9", std::string(56, 'a')})
    EXPECT_FALSE(IsValidModuleName(bad)) << bad;
}

// The listing command's output, as another computer gives it: the parts
// decode to the texts the local files would hold, and output that is not the
// command's whole output is refused.
TEST(RemoteListing, IsReadWholeOrNotAtAll) {
  // base64 of "6.1.0-9", "fake_a 16384 0 - Live 0x0\n", "kernel/fake_a.ko:\n",
  // "/etc/modprobe.d/x.conf ", "blacklist fake_a\n", and of
  // "filename:  /lib/modules/6.1.0-9/kernel/fake_a.ko\0description=A\0".
  const std::string good =
      "release Ni4xLjAtOQ==\n"
      "proc ZmFrZV9hIDE2Mzg0IDAgLSBMaXZlIDB4MAo=\n"
      "dep a2VybmVsL2Zha2VfYS5rbzoK\n"
      "builtin \nbuiltin.modinfo \n"
      "conf L2V0Yy9tb2Rwcm9iZS5kL3guY29uZiA=\n"
      "text YmxhY2tsaXN0IGZha2VfYQo=\n"
      "modinfo "
      "ZmlsZW5hbWU6ICAvbGliL21vZHVsZXMvNi4xLjAtOS9rZXJuZWwvZmFrZV9hLmtvAGRlc2NyaXB0aW9uPUEA\n"
      "end\n";
  auto listing = ParseListing(good);
  ASSERT_TRUE(listing);
  // The folder is made from the release: "6.1.0-9" gives /lib/modules/6.1.0-9.
  EXPECT_EQ(listing->tree->texts.dir, "/lib/modules/6.1.0-9");
  EXPECT_EQ(listing->procModules, "fake_a 16384 0 - Live 0x0\n");
  EXPECT_EQ(listing->tree->texts.modulesDep, "kernel/fake_a.ko:\n");
  ASSERT_EQ(listing->config.size(), 1u);
  // The part sent ends in a blank, which must not become part of the path.
  EXPECT_EQ(listing->config[0].first, "/etc/modprobe.d/x.conf");
  EXPECT_EQ(listing->config[0].second, "blacklist fake_a\n");
  // The key is the file's path within the modules folder: /lib/modules/6.1.0-9 is taken off the
  // front, so that it matches the spelling in modules.dep.
  EXPECT_EQ(listing->tree->descriptions.at("kernel/fake_a.ko"), "A");

  // The part must occur in the good output: if it is not found, erase throws instead of returning
  // the text unchanged.
  auto without = [&](const std::string& part) {
    std::string s = good;
    s.erase(s.find(part), part.size());
    return s;
  };
  // Taking off 4 characters removes "end" and its line break. The release becomes part of a path,
  // so ".." and "a/b" are refused even though they decode well.
  const std::string refused[] = {
      "",
      good.substr(0, good.size() - 4),           // no "end"
      without("release Ni4xLjAtOQ==\n"),         // no release
      "release Li4=\nend\n",                     // "..": no release
      "release YS9i\nend\n",                     // "a/b"
      "release Ni4xLjAtOQ==\nproc ***\nend\n",   // not base64
      "release Ni4xLjAtOQ==\ntext YQ==\nend\n",  // a text without its file
      "release Ni4xLjAtOQ==\nnoblank\nend\n",
  };
  for (const auto& output : refused) EXPECT_FALSE(ParseListing(output)) << output;
}

// Another computer's modprobe.d is read from its texts by libkmod's rules:
// the refusals equal libkmod's own reading of the same files laid out in
// folders (less what libkmod takes from this computer's kernel command line).
TEST(ModprobeConfig, AnotherComputersFilesReadAsLibkmodReadsThem) {
  // Listed in order of precedence. The a.conf under /etc hides the one under /run, while b.conf
  // there still counts; c.txt and .hidden.conf try names that may not count as configuration. The
  // long text gathers the awkward lines: a comment, tabs, a keyword without its name, brackets, a
  // carriage return, and "blacklist joined" split by a backslash at the line's end.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"/etc/modprobe.d/a.conf",
       "blacklist fake_a\ninstall fake-b /bin/true\n# blacklist commented\n"
       "  blacklist\tspaced  \nblacklist\nblacklist x[a-b]y\nblacklist bad]name\n"
       "blacklist un[closed\nblack\\\nlist joined\ninstall noprogram\n"
       "options fake_a x=1\nalias other fake_c\nsoftdep fake_d pre: fake_e\n"
       "blacklist\twindows\r\ninstall blanks   \n"},
      {"/run/modprobe.d/a.conf", "blacklist shadowed\n"},
      {"/run/modprobe.d/b.conf", "blacklist from_run\n#\n\n"},
      {"/lib/modprobe.d/c.txt", "blacklist not_conf\n"},
      {"/lib/modprobe.d/.hidden.conf", "blacklist hidden\n"},
      {"/lib/modprobe.d/z.conf",
       "install with-dash echo\nblacklist tab\t\ninstall one \ninstall two  \n"},
  };
  TempDir dir;
  std::vector<std::string> folders;
  for (const auto& [path, text] : files) {
    const std::string folder = dir.path() + fs::path(path).parent_path().string();
    // Each folder is kept once, in the order first met, so libkmod gets them in the same
    // precedence as the list above.
    if (std::find(folders.begin(), folders.end(), folder) == folders.end())
      folders.push_back(folder);
    WriteFile(dir.path() + path, text);
  }
  fs::create_directories(dir.path() + "/none");
  std::set<std::string> expected = RefusedModules(dir.path(), folders);
  // Reading an empty folder yields just what the running kernel's command line refuses, and that
  // is taken away because the texts of another computer know nothing of it.
  for (const auto& fromCommandLine : RefusedModules(dir.path(), {dir.path() + "/none"}))
    expected.erase(fromCommandLine);
  EXPECT_EQ(RefusedByFiles(files), expected);
  // Two empty sets would be equal too, so five names must really be there. They stand for a
  // blacklist line, an install line, a continued line, the second folder and the last one; fake-b
  // and with-dash appear with underscores.
  EXPECT_EQ(expected.count("fake_a") + expected.count("fake_b") + expected.count("joined") +
                expected.count("from_run") + expected.count("with_dash"),
            5u);
}

TEST(ModuleNames, AreTheFileNamesUpToKoWithUnderscores) {
  // The folders go, the name ends at ".ko" whatever compression ending follows, and dashes become
  // underscores. A bare name such as "fuse" comes back unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"kernel/sound/pci/hda/snd-hda-intel.ko", "snd_hda_intel"},
      {"kernel/fs/xfs/xfs.ko.xz", "xfs"},
      {"kernel/fs/btrfs/btrfs.ko.zst", "btrfs"},
      {"/abs/extra/vbox_drv.ko", "vbox_drv"},
      {"fuse", "fuse"},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(ModuleNameOf(path), name) << path;
}

}  // namespace
}  // namespace tolvane::linux_be::kmod
