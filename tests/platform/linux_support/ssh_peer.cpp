// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/platform/linux_support/ssh_peer.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvane::testing {

namespace fs = std::filesystem;

SshPeer::~SshPeer() {
  m_sshd.Stop();
  m_systemd.reset();
  m_bus.reset();
  Kill(m_holder);
}

// Stops at the first step that fails and returns the reason; what was made by then stays in the
// members for the destructor.
std::string SshPeer::Start(int units, const std::vector<std::string>& knownAs,
                           const std::vector<Mount>& mounts) {
  if (::geteuid() != 0) return "needs root for a network namespace with sshd";
  const std::string& d = m_dir.path();
  ::chmod(d.c_str(), 0755);
  m_holder = NamespaceHolder();
  if (m_holder < 0 || RunIn(m_holder, {"ip", "link", "set", "lo", "up"}, "/dev/null") != 0)
    return "no network namespace may be made here";
  // "id" is the key the client logs in with, "host" the one sshd shows.
  if (!MakeKey(d, "id") || !MakeKey(d, "host")) return "ssh-keygen failed";
  WriteFile(d + "/authorized_keys", ReadText(d + "/id.pub"));
  std::string known;
  // One line for each address, all with the same host key; the public key file brings its own line
  // end.
  for (const auto& address : knownAs) known += address + " " + ReadText(d + "/host.pub");
  WriteFile(d + "/known_hosts", known);
  WriteFile(d + "/ssh_config", "");
  WriteSshWrapper(d + "/bin/ssh", m_holder, d + "/ssh_config", d + "/id", d + "/known_hosts");
  for (const char* sub : {"/run/dbus", "/run/sshd", "/home", "/rt"})
    fs::create_directories(d + sub);
  ::chmod((d + "/rt").c_str(), 0700);
  m_bus = std::make_unique<PrivateBus>(d + "/bus");
  m_systemd = std::make_unique<FakeSystemd>(m_bus->address());
  if (!m_systemd->ok()) return "no stand-in for systemd";
  std::map<std::string, FakeUnit> table;
  for (int i = 0; i < units; ++i) table["unit" + std::to_string(i) + ".service"].description = "A";
  m_systemd->SetUnits(table);
  // Once d/run is mounted over /run, this link is /run/dbus/system_bus_socket there, so programs
  // under sshd that look for the system bus reach the private one.
  fs::create_symlink(d + "/bus/bus", d + "/run/dbus/system_bus_socket");
  m_sshd.config = d + "/sshd.conf";
  m_sshd.hostKey = d + "/host";
  m_sshd.listen = {"127.0.0.1"};
  m_sshd.authorizedKeys = d + "/authorized_keys";
  // An empty home for the login: what this machine's own shell start-up
  // files do is no part of a measurement.
  m_sshd.mounts = {{d + "/run", "/run", "", ""}, {d + "/home", "/root", "", ""}};
  // The caller's mounts follow the two above.
  m_sshd.mounts.insert(m_sshd.mounts.end(), mounts.begin(), mounts.end());
  m_sshd.log = d + "/sshd.log";
  // PATH is changed only after this, so a failed start leaves it alone.
  if (!m_sshd.Start(m_holder)) return "sshd did not start: " + ReadText(m_sshd.log);
  ::setenv("PATH", (d + "/bin:" + std::getenv("PATH")).c_str(), 1);
  return {};
}

}  // namespace tolvane::testing
