// SPDX-License-Identifier: GPL-3.0-or-later
// A login that is not root controls another computer's services over ssh,
// as the README tells that computer's administrator to allow it: a real
// systemd in a container, its own sshd with Debian's settings, a user in the
// README's group and the README's polkit rule, word for word. The group's
// member starts and stops a service through the services back end; pause
// stays refused; out of the group, polkit refuses, the service stays as it
// was, and the refusal is written once.
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <list>
#include <string>
#include <thread>
#include <unistd.h>

#include "platform/base/service_codes.h"
#include "platform/base/trace.h"
#include "platform/linux/computer/computer.h"
#include "platform/linux/ssh/client.h"
#include "platform/linux/ssh/directory.h"
#include "tests/platform/linux_support/await_state.h"
#include "tests/platform/linux_support/container.h"
#include "tests/platform/linux_support/files.h"
#include "tests/platform/linux_support/netns.h"
#include "tests/platform/linux_support/programs.h"
#include "tests/platform/linux_support/setting.h"
#include "tests/platform/linux_support/sshd.h"

namespace tolvane::linux_be {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing::AwaitState;
using testing::ReadText;
using testing::RunIn;
using testing::RunProgram;
using testing::WriteFile;

constexpr const char* kServer = "tolvane-server";
constexpr const char* kRulePath = "/etc/polkit-1/rules.d/50-service-admins.rules";

// The README's rule: the code block after the line that names its file.
std::string ReadmeRule() {
  const char* source = std::getenv("TOLVANE_SOURCE_DIR");
  const std::string readme = ReadText(std::string(source != nullptr ? source : ".") + "/README.md");
  const std::size_t named = readme.find(kRulePath);
  const std::size_t open = readme.find("```js\n", named);
  std::size_t close = readme.find("```", open + 6);
  if (named == std::string::npos || open == std::string::npos || close == std::string::npos)
    return {};
  close = readme.rfind('\n', close) + 1;  // where the closing line begins
  // The block is indented as a list item's.
  std::string rule;
  std::size_t at = open + 6;
  while (at < close) {
    std::size_t end = readme.find('\n', at);
    std::string line = readme.substr(at, end - at);
    line.erase(0, std::min(line.find_first_not_of(' '), std::size_t(3)));
    rule += line + "\n";
    at = end + 1;
  }
  return rule;
}

class ControlOverSsh : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string why = testing::ContainerUnavailable(); !why.empty()) GTEST_SKIP() << why;
    for (const char* program : {"nsenter", "ip", "ssh-keygen", "/usr/bin/ssh"})
      if (!testing::ProgramExists(program)) GTEST_SKIP() << program << " is not installed";
    m_rule = ReadmeRule();
    ASSERT_NE(m_rule.find("subject.isInGroup(\"service-admins\")"), std::string::npos)
        << "the README's rule:\n"
        << m_rule;
    m_holder = testing::NamespaceHolder();
    if (m_holder < 0) GTEST_SKIP() << "no network namespaces may be made here";
    const std::string root = m_dir.path();
    ASSERT_EQ(RunIn(m_holder, {"ip", "link", "set", "lo", "up"}, root + "/setup.log"), 0);
    for (const char* key : {"id", "host"}) ASSERT_TRUE(testing::MakeKey(root, key));

    // The server: Debian's sshd on the namespace's loopback with a host
    // key the test knows, a service, the rule, the login's key to put in.
    m_container = std::make_unique<testing::Container>();
    const std::string upper = m_container->upper();
    WriteFile(upper + "/etc/ssh/sshd_config.d/tolvane.conf",
              "ListenAddress 127.0.0.1\nHostKey /etc/ssh/tolvane_host_key\n");
    fs::copy_file(root + "/host", upper + "/etc/ssh/tolvane_host_key");
    ::chmod((upper + "/etc/ssh/tolvane_host_key").c_str(), 0600);
    WriteFile(upper + "/etc/systemd/system/tolvane-demo.service",
              "[Unit]\nDescription=Demo\n[Service]\nExecStart=/bin/sleep infinity\n");
    WriteFile(upper + kRulePath, m_rule);
    fs::copy_file(root + "/id.pub", upper + "/etc/tolvane-admin.pub");
    for (std::string option :
         {std::string("--hostname=") + kServer,
          "--network-namespace-path=/proc/" + std::to_string(m_holder) + "/ns/net"})
      m_container->AddOption(std::move(option));
    if (std::string why = m_container->Boot(); !why.empty()) FAIL() << why;
    // The login, as the administrator makes it, in the README's group.
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"groupadd", "--system", "service-admins"},
          {"useradd", "-m", "-u", "1600", "-G", "service-admins", "admin"},
          {"install", "-d", "-o", "admin", "-m", "700", "/home/admin/.ssh"},
          {"install", "-o", "admin", "-m", "600", "/etc/tolvane-admin.pub",
           "/home/admin/.ssh/authorized_keys"}})
      ASSERT_EQ(m_container->Run(words), 0) << words.front();

    // The desktop: an alias for the server, its host key known, and ssh
    // (first on PATH) as that login, in the namespace.
    WriteFile(root + "/ssh_config", std::string("Host ") + kServer + "\n  HostName 127.0.0.1\n");
    WriteFile(root + "/known_hosts", "127.0.0.1 " + ReadText(root + "/host.pub"));
    testing::WriteSshWrapper(root + "/bin/ssh", m_holder, root + "/ssh_config", root + "/id",
                             root + "/known_hosts", "", "admin");
    m_settings.emplace_back("PATH", root + "/bin:" + std::string(std::getenv("PATH")));
    fs::create_directory(root + "/rt");
    ::chmod((root + "/rt").c_str(), 0700);
    m_settings.emplace_back("XDG_RUNTIME_DIR", root + "/rt");
    auto deadline = Clock::now() + std::chrono::seconds(40);
    while (RunProgram({root + "/bin/ssh", "-o", "BatchMode=yes", "-o", "ControlMaster=no", "--",
                       kServer, "true"}) != 0) {
      if (Clock::now() > deadline) FAIL() << "the server's sshd does not let the login in";
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  }

  void TearDown() override {
    if (!m_dir.path().empty() && fs::exists(m_dir.path() + "/bin/ssh"))
      RunProgram({m_dir.path() + "/bin/ssh", "-o",
                  "ControlPath=" + m_dir.path() + "/rt/tolvane-ssh/%C", "-O", "exit", "--",
                  kServer});
    m_container.reset();
    testing::Kill(m_holder);
    m_settings.clear();
  }

  std::unique_ptr<backend::Service> Demo() {
    systemd::Options services;
    services.connectTimeout = std::chrono::seconds(10);
    ssh::Options reach;
    reach.connectTimeout = services.connectTimeout;
    m_backend = computer::MakeServiceBackend(
        services, {}, ssh::Client(reach, std::make_shared<ssh::Directory>()));
    std::unique_ptr<backend::ServiceManager> manager;
    EXPECT_EQ(m_backend->OpenManager(kServer, "ServicesActive", codes::kManagerAllAccess, manager),
              ERROR_SUCCESS);
    std::unique_ptr<backend::Service> service;
    if (manager) {
      EXPECT_EQ(manager->OpenService("tolvane-demo", codes::kServiceAllAccess, service), 0u);
    }
    return service;
  }

  testing::TempDir m_dir;
  std::string m_rule;
  pid_t m_holder = -1;
  std::unique_ptr<testing::Container> m_container;
  std::list<testing::Setting> m_settings;
  std::shared_ptr<backend::ServiceBackend> m_backend;
};

TEST_F(ControlOverSsh, TheReadmesRuleLetsTheGroupStartAndStopAndNoMore) {
  auto demo = Demo();
  ASSERT_TRUE(demo);
  EXPECT_EQ(demo->Start(), 0u);
  EXPECT_EQ(AwaitState(*demo, codes::kRunning), codes::kRunning);
  backend::ServiceStatus status;
  // Pause is root's alone, whatever polkit says.
  EXPECT_EQ(demo->Control(codes::kControlPause, status), ERROR_ACCESS_DENIED);
  EXPECT_EQ(demo->Control(codes::kControlStop, status), 0u);
  EXPECT_EQ(AwaitState(*demo, codes::kStopped), codes::kStopped);

  // Out of the group: polkit refuses at the next request, over the same
  // connection, and the refusal is written once a round.
  ASSERT_EQ(m_container->Run({"gpasswd", "-d", "admin", "service-admins"}), 0);
  trace::NewRound();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(demo->Start(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(demo->Start(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            std::string("tolvane: ") + kServer +
                ": StartUnit /org/freedesktop/systemd1: "
                "org.freedesktop.DBus.Error.InteractiveAuthorizationRequired: "
                "Interactive authentication required.\n");
  EXPECT_EQ(AwaitState(*demo, codes::kStopped), codes::kStopped);
}

}  // namespace
}  // namespace tolvane::linux_be
