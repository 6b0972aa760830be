// SPDX-License-Identifier: GPL-3.0-or-later
// The demonstration network shipped with the program loads and shows every
// case the console has something to show for.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <set>
#include <string>

#include "platform/sim/sim.h"

namespace tolvane::sim {
namespace {

// Loads the example network file as ready back ends, parses the same file again as a description,
// and checks that its contents cover the states, types and faults the console can show. The path
// is built from the environment variable TOLVANE_SOURCE_DIR, without which the test is skipped.
// One pass over the computers fills sets of distinct values and counters, which are compared at
// the end, followed by the browser's list.
std::string DemoPath() {
  const char* source = std::getenv("TOLVANE_SOURCE_DIR");
  return source != nullptr ? std::string(source) + "/examples/demo-network.json" : "";
}

TEST(DemoNetwork, LoadsAndShowsEveryCase) {
  std::string path = DemoPath();
  if (path.empty()) GTEST_SKIP() << "TOLVANE_SOURCE_DIR is not set; run the test through ctest";

  std::string error;
  std::optional<backend::Backends> backends = LoadFile(path, error);
  ASSERT_TRUE(backends) << error;
  ASSERT_TRUE(NetworkOf(*backends));

  // The same file read as a description, to look at what it holds.
  std::string text;
  {
    // Binary mode hands the parser the file's bytes unchanged.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    char chunk[4096];
    std::size_t read = 0;
    while ((read = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, read);
    std::fclose(file);
  }
  std::optional<NetworkSpec> spec = ParseText(text, path, error);
  ASSERT_TRUE(spec) << error;

  EXPECT_GE(spec->computers.size(), 5u);
  EXPECT_LE(spec->computers.size(), 6u);
  std::set<DWORD> states, startTypes, types;
  int unreachable = 0, refusing = 0, accounts = 0, groupDependencies = 0, serviceDependencies = 0,
      nonAscii = 0;
  std::size_t longestPath = 0;
  for (const ComputerSpec& computer : spec->computers) {
    unreachable += computer.reachable ? 0 : 1;
    // Taken as unsigned char, since a signed one would never compare as 0x80 or more. This counts
    // bytes, so one accented letter adds at least two.
    for (unsigned char c : computer.name) nonAscii += c >= 0x80 ? 1 : 0;
    int services = 0, drivers = 0;
    // Types with a bit of 0x30 are services (0x10 and 0x20); the others, 0x01, 0x02 and 0x08,
    // count as drivers.
    for (const ServiceSpec& service : computer.services) {
      ((service.type & 0x30) != 0 ? services : drivers) += 1;
      states.insert(service.state);
      startTypes.insert(service.startType);
      types.insert(service.type);
      refusing += service.openRefused ? 1 : 0;
      accounts += service.startName ? 1 : 0;
      longestPath = std::max(longestPath, service.binaryPath.size());
      for (const std::string& dependency : service.dependencies) {
        (dependency[0] == '+' ? groupDependencies : serviceDependencies) += 1;
      }
    }
    if (computer.nt && computer.reachable) {
      EXPECT_GE(services, 12) << computer.name;
      EXPECT_GE(drivers, 12) << computer.name;
    }
  }
  // The sets must match exactly, so a value outside the list fails as surely as an absent one.
  EXPECT_EQ(states, (std::set<DWORD>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(startTypes, (std::set<DWORD>{0, 1, 2, 3, 4}));
  EXPECT_EQ(types, (std::set<DWORD>{0x01, 0x02, 0x08, 0x10, 0x20}));
  EXPECT_EQ(unreachable, 1);
  EXPECT_GE(refusing, 1);
  EXPECT_GE(accounts, 1);
  EXPECT_GT(groupDependencies, 0);
  EXPECT_GT(serviceDependencies, 0);
  EXPECT_GT(nonAscii, 0);
  // At least one path must be too long for a 260-byte buffer with its terminator.
  EXPECT_GT(longestPath, 259u);
  EXPECT_TRUE(spec->registry.count("HKEY_CLASSES_ROOT\\.htm"));

  // The browser lists the NT computers, the unreachable one included.
  std::vector<backend::ServerEntry> servers;
  ASSERT_EQ(backends->browser->EnumerateServers(0x1000, servers), 0u);
  std::size_t nt = 0;
  for (const ComputerSpec& computer : spec->computers) nt += computer.nt ? 1 : 0;
  EXPECT_EQ(servers.size(), nt);
}

}  // namespace
}  // namespace tolvane::sim
