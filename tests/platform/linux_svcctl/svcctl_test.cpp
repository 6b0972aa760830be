// SPDX-License-Identifier: GPL-3.0-or-later
// The pieces of the Windows computers' back end that need no computer: the
// administrator's list, the names handed to the library, the guard of the
// library's interface.
#include <gtest/gtest.h>

#include "platform/linux/svcctl/abi.h"
#include "platform/linux/svcctl/computers.h"
#include "platform/linux/svcctl/samba.h"
#include "platform/linux/svcctl/svcctl_services.h"
#include "tests/platform/linux_support/files.h"
#include "tests/platform/linux_support/private_bus.h"
#include "tests/platform/linux_support/programs.h"

namespace tolvane::linux_be::svcctl {
namespace {

TEST(WindowsComputerList, ReadsComputersAndTheirAddresses) {
  const auto list = ReadComputerList(
      "# the office\n"
      "Computer FILESERVER\n"
      "    Address 192.0.2.20   # its fixed address\n"
      "computer 192.0.2.30 nas1\n"
      "  address 192.0.2.99\n"     // not for a line of two names
      "Computer bad;name other\n"  // dropped whole
      "    Address 192.0.2.40\n"
      "Computer -oProxy\n"
      "Computer fileserver\n"  // once, the first wins
      "    Address 192.0.2.21\n"
      "Computer Lone\n"
      "    Address bad/address\n"
      "Nonsense words\n");
  // An ASSERT, since the lines below index up to list[3]. The second fileserver, the line with
  // "bad;name" and "-oProxy" add no entry.
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].name, "FILESERVER");
  EXPECT_EQ(list[0].address, "192.0.2.20");
  EXPECT_EQ(list[1].name, "192.0.2.30");
  EXPECT_EQ(list[1].address, "192.0.2.30");
  EXPECT_EQ(list[2].name, "nas1");
  EXPECT_EQ(list[2].address, "nas1");
  EXPECT_EQ(list[3].name, "Lone");
  EXPECT_EQ(list[3].address, "Lone");
}

TEST(WindowsComputerList, TheUsersFileComesBeforeTheSystems) {
  testing::TempDir dir;
  testing::WriteFile(dir.path() + "/user",
                     "Computer alpha\nComputer Shared\n  Address 192.0.2.1\n");
  testing::WriteFile(dir.path() + "/system",
                     "Computer SHARED\n  Address 192.0.2.2\nComputer beta\n");
  // The order of the paths is the order of precedence. Names compare without regard to case, so
  // Shared and SHARED are one computer and 2 + 2 names give 3 entries, with the first file's
  // address kept.
  const auto list = ListedComputers({dir.path() + "/user", dir.path() + "/system"});
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1].name, "Shared");
  EXPECT_EQ(list[1].address, "192.0.2.1");
  EXPECT_EQ(list[2].name, "beta");
}

TEST(WindowsComputerNames, OnlyPlainNamesAndAddressesReachTheLibrary) {
  for (const char* good : {"PEER1", "fileserver.example", "192.0.2.1", "nas_2", "a-b"})
    EXPECT_TRUE(IsValidComputerName(good)) << good;
  // Anything that could read as a binding's options, a path or an option.
  for (const char* bad : {"", "-x", ".hidden", "host[krb5]", "host,sign", "ncacn_ip_tcp:h", "a b",
                          "h\xc3\xa9", "\\\\server", "a/b", "x%y"})
    EXPECT_FALSE(IsValidComputerName(bad)) << bad;
}

TEST(LibraryInterface, TheLoadedTableMatchesThisBuild) { EXPECT_EQ(CheckInterface(), ""); }

TEST(LibraryInterface, ACallOfAnotherSizeOrNameIsRefused) {
  // A copy of the calls, so that the edits below leave the library's own table alone. The table
  // points into this vector, which must not grow or go away while it is checked.
  std::vector<ndr_interface_call> calls(ndr_table_svcctl.calls,
                                        ndr_table_svcctl.calls + ndr_table_svcctl.num_calls);
  ndr_interface_table table = ndr_table_svcctl;
  table.calls = calls.data();
  calls[NDR_SVCCTL_OPENSERVICEW].struct_size += 8;
  EXPECT_NE(CheckTable(table).find("svcctl_OpenServiceW"), std::string::npos);
  // Put back first, so that the next refusal can come from the changed name alone.
  calls[NDR_SVCCTL_OPENSERVICEW].struct_size -= 8;
  calls[NDR_SVCCTL_STARTSERVICEW].name = "svcctl_SomethingElse";
  // The message names the call that was expected, not the name found in its place.
  EXPECT_NE(CheckTable(table).find("svcctl_StartServiceW"), std::string::npos);
  calls[NDR_SVCCTL_STARTSERVICEW].name = ndr_table_svcctl.calls[NDR_SVCCTL_STARTSERVICEW].name;
  // A count equal to this call's index ends the table just before it.
  table.num_calls = NDR_SVCCTL_OPENSERVICEW;
  EXPECT_NE(CheckTable(table), "");
  // With every edit undone the copy passes, which shows that each refusal came from its edit.
  table.num_calls = ndr_table_svcctl.num_calls;
  EXPECT_EQ(CheckTable(table), "");
}

}  // namespace
}  // namespace tolvane::linux_be::svcctl
