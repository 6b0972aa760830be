// The services back end against a real systemd, booted in a container from a
// Debian tree made by scripts/prepare-systemd-root.sh. Skipped at once when
// there is no tree, no systemd-nspawn or no root.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "platform/linux/systemd/computer.h"
#include "tests/platform/linux_systemd/private_bus.h"

namespace tolvane::linux_be::systemd {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing::TempDir;
using testing::WriteFile;

std::string TreePath() {
  const char* tree = std::getenv("TOLVANE_SYSTEMD_TREE");
  return tree != nullptr && *tree ? tree : "/var/cache/tolvane/systemd-root";
}

// The first child process of parent, or -1.
pid_t ChildOf(pid_t parent) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream status(entry.path() / "status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("PPid:", 0) == 0) {
        if (std::stoi(line.substr(5)) == parent) return std::stoi(name);
        break;
      }
  }
  return -1;
}

class RealSystemd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_reason.clear();
    if (::geteuid() != 0) {
      s_reason = "booting a container needs root";
    } else if (!testing::ProgramExists("systemd-nspawn")) {
      s_reason = "systemd-nspawn (package systemd-container) is not installed";
    } else if (!fs::exists(TreePath() + "/lib/systemd/systemd")) {
      s_reason = "no systemd tree at " + TreePath() +
                 " (make one with scripts/prepare-systemd-root.sh, as root)";
    }
    if (!s_reason.empty()) return;
    s_dir = new TempDir;
    Boot();
  }

  static void Boot() {
    const std::string units = s_dir->path();
    fs::permissions(units, fs::perms::owner_all | fs::perms::others_read |
                               fs::perms::others_exec | fs::perms::group_read |
                               fs::perms::group_exec);
    WriteFile(units + "/tolvane-sleep.service",
              "[Unit]\nDescription=Tolvane sleeper\nWants=tolvane-helper.service\n"
              "Requires=sysinit.target\n"
              "[Service]\nExecStart=/bin/sleep infinity\nUser=nobody\n");
    WriteFile(units + "/tolvane-helper.service",
              "[Unit]\nDescription=Tolvane helper\n[Service]\nExecStart=/bin/echo \"one day\" later\n");
    // Mirrors the host's mixed cgroup layout in its own group.
    s_cgroup = "/sys/fs/cgroup/unified/tolvane-" + std::to_string(::getpid());
    if (!fs::exists("/sys/fs/cgroup/unified"))
      s_cgroup = "/sys/fs/cgroup/tolvane-" + std::to_string(::getpid());
    fs::create_directories(s_cgroup);

    std::vector<std::string> words = {
        "systemd-nspawn", "--register=no", "--keep-unit", "--quiet",
        "--volatile=overlay", "-D", TreePath(), "-b",
        "--bind-ro=" + units + "/tolvane-sleep.service:/etc/systemd/system/tolvane-sleep.service",
        "--bind-ro=" + units + "/tolvane-helper.service:/etc/systemd/system/tolvane-helper.service",
        "--bind-ro=/dev/null:/etc/systemd/system/tolvane-masked.service"};
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::string log = s_dir->path() + "/boot.log";
    s_nspawn = ::fork();
    if (s_nspawn == 0) {
      std::ofstream(s_cgroup + "/cgroup.procs") << ::getpid() << "\n";
      int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int in = ::open("/dev/null", O_RDONLY);
      ::dup2(in, 0);
      ::dup2(out, 1);
      ::dup2(out, 2);
      ::setenv("SYSTEMD_NSPAWN_UNIFIED_HIERARCHY", "1", 1);
      ::execvp(argv[0], argv.data());
      ::_exit(127);
    }
    // Wait for the container's bus and a systemd that lists its units.
    auto deadline = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < deadline) {
      pid_t init = ChildOf(s_nspawn);
      std::string socket = "/proc/" + std::to_string(init) + "/root/run/dbus/system_bus_socket";
      if (init > 0 && fs::exists(socket)) {
        s_options.localBusAddress = "unix:path=" + socket;
        std::unique_ptr<backend::ServiceManager> manager;
        std::vector<backend::ServiceEntry> entries;
        if (Backend()->OpenManager("", "ServicesActive", 0xF003F, manager) == 0 &&
            manager->Enumerate(0x30, 1, entries) == 0 && !entries.empty())
          return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    s_reason = "the container did not come up: " + text.str();
  }

  static void TearDownTestSuite() {
    if (s_nspawn > 0) {
      // nspawn halts the container on SIGTERM.
      ::kill(s_nspawn, SIGTERM);
      auto deadline = Clock::now() + std::chrono::seconds(15);
      while (::waitpid(s_nspawn, nullptr, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
          ::kill(s_nspawn, SIGKILL);
          ::waitpid(s_nspawn, nullptr, 0);
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      s_nspawn = -1;
    }
    if (!s_cgroup.empty() && fs::exists(s_cgroup)) {
      // The container's groups, deepest first.
      std::vector<fs::path> groups;
      for (const auto& e : fs::recursive_directory_iterator(s_cgroup))
        if (e.is_directory()) groups.push_back(e.path());
      std::sort(groups.rbegin(), groups.rend());
      for (const auto& g : groups) ::rmdir(g.c_str());
      ::rmdir(s_cgroup.c_str());
    }
    delete s_dir;
    s_dir = nullptr;
  }

  void SetUp() override {
    if (!s_reason.empty()) GTEST_SKIP() << s_reason;
  }

  static std::shared_ptr<backend::ServiceBackend> Backend() {
    kmod::Options drivers;
    drivers.modulesDir = "/nonexistent";
    drivers.procModules = "/nonexistent";
    return MakeServiceBackend(s_options, drivers);
  }

  std::unique_ptr<backend::ServiceManager> Manager() {
    std::unique_ptr<backend::ServiceManager> manager;
    EXPECT_EQ(Backend()->OpenManager("", "ServicesActive", 0xF003F, manager), 0u);
    return manager;
  }

  // Polls until the service is in state, or gives up after a few seconds.
  static DWORD Await(backend::Service& service, DWORD state) {
    backend::ServiceStatus status;
    auto deadline = Clock::now() + std::chrono::seconds(10);
    do {
      if (service.QueryStatus(status) != 0) return 0;
      if (status.currentState == state) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (Clock::now() < deadline);
    return status.currentState;
  }

  static inline std::string s_reason;
  static inline TempDir* s_dir = nullptr;
  static inline pid_t s_nspawn = -1;
  static inline std::string s_cgroup;
  static inline Options s_options;
};

TEST_F(RealSystemd, ListsConfiguresAndControlsAService) {
  auto m = Manager();
  ASSERT_TRUE(m);
  std::vector<backend::ServiceEntry> entries;
  ASSERT_EQ(m->Enumerate(0x30, 3, entries), 0u);
  std::map<std::string, backend::ServiceEntry> byName;
  for (const auto& e : entries) byName[e.name] = e;
  ASSERT_TRUE(byName.count("tolvane-sleep"));
  EXPECT_EQ(byName["tolvane-sleep"].displayName, "Tolvane sleeper");
  EXPECT_EQ(byName["tolvane-sleep"].status.currentState, 1u);
  ASSERT_TRUE(byName.count("dbus"));
  EXPECT_EQ(byName["dbus"].status.currentState, 4u);
  EXPECT_TRUE(byName.count("tolvane-masked"));
  for (const auto& e : entries) EXPECT_EQ(e.name.find(".service"), std::string::npos);

  std::unique_ptr<backend::Service> sleeper;
  ASSERT_EQ(m->OpenService("tolvane-sleep", 0xF01FF, sleeper), 0u);
  backend::ServiceConfig config;
  ASSERT_EQ(sleeper->QueryConfig(config), 0u);
  EXPECT_EQ(config.binaryPathName, "/bin/sleep infinity");
  EXPECT_EQ(config.serviceStartName, std::optional<std::string>("nobody"));
  EXPECT_EQ(config.startType, 3u);  // no [Install] section: static
  ASSERT_GE(config.dependencies.size(), 2u);
  EXPECT_EQ(config.dependencies[0], "+sysinit");
  EXPECT_NE(std::find(config.dependencies.begin(), config.dependencies.end(), "tolvane-helper"),
            config.dependencies.end());

  std::unique_ptr<backend::Service> helper;
  ASSERT_EQ(m->OpenService("tolvane-helper", 0xF01FF, helper), 0u);
  ASSERT_EQ(helper->QueryConfig(config), 0u);
  EXPECT_EQ(config.binaryPathName, "/bin/echo \"one day\" later");
  EXPECT_EQ(config.serviceStartName, std::nullopt);

  backend::ServiceStatus status;
  EXPECT_EQ(sleeper->Control(1, status), ERROR_SERVICE_NOT_ACTIVE);
  ASSERT_EQ(sleeper->Start(), 0u);
  EXPECT_EQ(Await(*sleeper, 4), 4u);
  EXPECT_EQ(sleeper->Start(), ERROR_SERVICE_ALREADY_RUNNING);
  // Freezing works in the container's own unified cgroup tree.
  ASSERT_EQ(sleeper->QueryStatus(status), 0u);
  EXPECT_EQ(status.controlsAccepted, 3u);
  EXPECT_EQ(sleeper->Control(2, status), 0u);
  EXPECT_EQ(Await(*sleeper, 7), 7u);
  EXPECT_EQ(sleeper->Start(), ERROR_SERVICE_ALREADY_RUNNING);
  EXPECT_EQ(sleeper->Control(3, status), 0u);
  EXPECT_EQ(Await(*sleeper, 4), 4u);
  EXPECT_EQ(sleeper->Control(1, status), 0u);
  EXPECT_EQ(Await(*sleeper, 1), 1u);
}

TEST_F(RealSystemd, RefusesWhatSystemdRefuses) {
  auto m = Manager();
  ASSERT_TRUE(m);
  std::unique_ptr<backend::Service> service;
  EXPECT_EQ(m->OpenService("tolvane-no-such", 0xF01FF, service), ERROR_SERVICE_DOES_NOT_EXIST);
  ASSERT_EQ(m->OpenService("tolvane-masked", 0xF01FF, service), 0u);
  backend::ServiceConfig config;
  ASSERT_EQ(service->QueryConfig(config), 0u);
  EXPECT_EQ(config.startType, 4u);
  EXPECT_EQ(service->Start(), ERROR_SERVICE_DISABLED);
}

}  // namespace
}  // namespace tolvane::linux_be::systemd
