// SPDX-License-Identifier: GPL-3.0-or-later
// The service manager calls over a simulated network: exact sizes and
// packing of the variable-size records, the enumeration's resume position,
// the handle table and the access checks.
#include "platform/advapi/services.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/sim/sim.h"
#include "platform/win32/kernel.h"

namespace {

using tolvane::advapi::testing::GetHandleCounts;
using tolvane::advapi::testing::HandleCounts;
using tolvane::advapi::testing::HandleKind;
using tolvane::advapi::testing::KindOf;

// Caller memory with a guard zone behind it, so that a write past the size
// given to a call shows.
class Block {
 public:
  // Rounds up to whole 8-byte words with at least the guard behind the block: for size 100 it
  // takes 164 / 8 + 1 = 21 words, 168 bytes. All of them are filled, so untouched bytes can be
  // told later.
  explicit Block(std::size_t size) : m_size(size), m_storage((size + kGuard) / 8 + 1) {
    std::memset(m_storage.data(), kFill, m_storage.size() * 8);
  }
  // Views the start of the block as records. The start is 8-aligned, which matters because
  // EnumServicesStatusA refuses a misaligned block.
  template <typename T>
  T* As() {
    return reinterpret_cast<T*>(m_storage.data());
  }
  const char* Begin() const { return reinterpret_cast<const char*>(m_storage.data()); }
  DWORD Size() const { return static_cast<DWORD>(m_size); }
  // Tests the start of a string against the size given to the call; a pointer into the guard zone
  // does not count as inside.
  bool Contains(const char* p) const { return p >= Begin() && p < Begin() + m_size; }
  // Offset 0 asks whether the call wrote nothing at all; the block's own size as the offset asks
  // only about the guard zone.
  bool UntouchedFrom(std::size_t offset) const {
    for (std::size_t i = offset; i < m_size + kGuard; ++i) {
      // The cast is needed: where char is signed, the byte 0xA5 reads as -91 and would not equal
      // kFill.
      if (static_cast<unsigned char>(Begin()[i]) != kFill) return false;
    }
    return true;
  }

 private:
  static constexpr std::size_t kGuard = 64;
  static constexpr unsigned char kFill = 0xA5;
  std::size_t m_size;
  std::vector<std::uint64_t> m_storage;  // 8-aligned like any heap block
};

// Installs a simulated network for each test and checks at the end that as many handles are open
// as before. A test must therefore close what it opens, also where it expects calls to fail.
class ServicesFace : public ::testing::Test {
 protected:
  // The handle table is shared by the whole process, so tests compare with this count and not with
  // zero.
  void SetUp() override { m_before = GetHandleCounts(); }

  void TearDown() override {
    // Every test closes what it opened, so nothing the face did leaks.
    HandleCounts after = GetHandleCounts();
    EXPECT_EQ(after.openManagers, m_before.openManagers);
    EXPECT_EQ(after.openServices, m_before.openServices);
    tolvane::backend::ResetForTesting();
  }

  // A failed load ends this helper but not the test that called it. A second call replaces the
  // network, and m_network then refers to the new one.
  void Install(const std::string& text) {
    std::string error;
    std::optional<tolvane::backend::Backends> backends =
        tolvane::sim::LoadText(text, "t.json", error);
    ASSERT_TRUE(backends) << error;
    tolvane::backend::InstallForTesting(*backends);
    m_network = tolvane::sim::NetworkOf(*backends);
  }

  // One computer "A" with these services.
  void InstallServices(const std::string& services, const std::string& drivers = "") {
    Install(R"({"computers": [{"name": "A", "services": [)" + services + R"(], "drivers": [)" +
            drivers + "]}]}");
  }

  // Reports a failed opening but still returns the null handle, so the test goes on and its later
  // calls fail as well. Tests that expect a refusal call OpenServiceA directly.
  static SC_HANDLE OpenService(SC_HANDLE manager, const char* name,
                               DWORD access = SERVICE_ALL_ACCESS) {
    SC_HANDLE service = OpenServiceA(manager, name, access);
    EXPECT_NE(service, nullptr) << name << " " << GetLastError();
    return service;
  }

  // Gives access to the requests that reached the simulated services. It stays null in tests that
  // install their own back ends without Install.
  std::shared_ptr<tolvane::sim::Network> m_network;
  // Taken in SetUp, before a test opens anything.
  HandleCounts m_before;
};

// ------------------------------------------------------------ configuration

struct ConfigCase {
  const char* name;
  // The service as the network reads it; the fields below say what the caller must get for it.
  std::string json;
  std::string binary;
  std::string group;
  std::vector<std::string> dependencies;
  // nullopt expects a null pointer and no bytes. An empty string expects a pointer to an empty
  // string, which costs one byte for its terminator.
  std::optional<std::string> startName;
  // Where the JSON gives no displayName, the service's name is expected here, as in the case
  // "long".
  std::string display;
};

// The size the caller must be told, worked out from the record and its
// strings.
std::size_t ExpectedConfigSize(const ConfigCase& c) {
  // These three strings are present in every record, so even an empty one takes a byte.
  std::size_t size = sizeof(QUERY_SERVICE_CONFIGA) + c.binary.size() + 1 + c.group.size() + 1 +
                     c.display.size() + 1;
  // The list holds each name with its terminator and one more terminator as its end; without
  // dependencies it takes nothing. In the case "full" that is 11 + 10 + 6 + 1 = 28 bytes, and all
  // its strings together come to 64 behind the record.
  for (const std::string& dependency : c.dependencies) size += dependency.size() + 1;
  if (!c.dependencies.empty()) size += 1;
  if (c.startName) size += c.startName->size() + 1;
  return size;
}

// Walks a list of terminated names up to the empty one that ends it. The list must not be null, so
// callers check for that case first.
std::vector<std::string> DependencyList(const char* list) {
  std::vector<std::string> names;
  for (const char* p = list; *p != '\0'; p += std::strlen(p) + 1) names.emplace_back(p);
  return names;
}

// Asks for each configuration three times: with no block, with one a byte short, and with one that
// fits exactly. The size reported must be the same in the first two and be enough in the third.
TEST_F(ServicesFace, ConfigurationTakesExactlyTheBytesItReports) {
  // 317 characters, longer than the usual 260-character path buffer, so a fixed buffer on the way
  // would show.
  const std::string longPath = "/opt/" + std::string(300, 'p') + "/bin/service";
  // "wide" shows that sizes count UTF-8 bytes: its display name has 9 characters but takes 11
  // bytes and a terminator.
  const ConfigCase cases[] = {
      {"plain",
       R"({"name": "plain", "displayName": "Plain", "binaryPath": "C:\\p.exe"})",
       "C:\\p.exe",
       "",
       {},
       std::nullopt,
       "Plain"},
      {"full",
       R"({"name": "full", "displayName": "Full Service", "type": "shared",
           "startType": "automatic", "binaryPath": "C:\\f.exe -k", "loadOrderGroup": "Base",
           "startName": ".\\svc", "dependencies": ["RemoteCall", "+NetGroup", "Other"]})",
       "C:\\f.exe -k",
       "Base",
       {"RemoteCall", "+NetGroup", "Other"},
       ".\\svc",
       "Full Service"},
      {"long",
       R"({"name": "long", "binaryPath": ")" + longPath + R"(", "startName": ""})",
       longPath,
       "",
       {},
       "",
       "long"},
      {"wide",
       R"({"name": "wide", "displayName": "Bjørk Søk", "dependencies": ["+G"]})",
       "",
       "",
       {"+G"},
       std::nullopt,
       "Bj\xC3\xB8rk S\xC3\xB8k"},
  };
  std::string services;
  for (const ConfigCase& c : cases) services += (services.empty() ? "" : ",") + c.json;
  InstallServices(services);
  SC_HANDLE manager = OpenSCManagerA("A", SERVICES_ACTIVE_DATABASE, SC_MANAGER_ALL_ACCESS);
  ASSERT_NE(manager, nullptr);

  for (const ConfigCase& c : cases) {
    SCOPED_TRACE(c.name);
    SC_HANDLE service = OpenService(manager, c.name);
    const std::size_t expected = ExpectedConfigSize(c);

    // A value no answer can have, so a call that leaves the variable alone is noticed.
    DWORD needed = 7;
    EXPECT_FALSE(QueryServiceConfigA(service, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(needed, expected);

    // One byte short must give nothing. Unlike the enumeration, which delivers the entries that
    // fit, a configuration is written whole or not at all.
    Block shortBlock(expected - 1);
    needed = 0;
    EXPECT_FALSE(QueryServiceConfigA(service, shortBlock.As<QUERY_SERVICE_CONFIGA>(),
                                     shortBlock.Size(), &needed));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(needed, expected);
    EXPECT_TRUE(shortBlock.UntouchedFrom(0));

    Block block(expected);
    needed = 0;
    ASSERT_TRUE(
        QueryServiceConfigA(service, block.As<QUERY_SERVICE_CONFIGA>(), block.Size(), &needed));
    // The exact size was accepted; this shows that the call also kept to it and wrote nothing into
    // the guard zone.
    EXPECT_TRUE(block.UntouchedFrom(expected));
    const QUERY_SERVICE_CONFIGA& config = *block.As<QUERY_SERVICE_CONFIGA>();
    // The record's pointers must lead into the caller's own block and behind the fixed record,
    // since the caller frees nothing else and the strings may not overlap the fields.
    for (const char* p : {config.lpBinaryPathName, config.lpLoadOrderGroup, config.lpDisplayName}) {
      EXPECT_TRUE(block.Contains(p));
      EXPECT_GE(p, block.Begin() + sizeof(QUERY_SERVICE_CONFIGA));
    }
    EXPECT_EQ(config.lpBinaryPathName, c.binary);
    EXPECT_EQ(config.lpLoadOrderGroup, c.group);
    EXPECT_EQ(config.lpDisplayName, c.display);
    // No dependencies are told by a null pointer, not by an empty list.
    if (c.dependencies.empty()) {
      EXPECT_EQ(config.lpDependencies, nullptr);
    } else {
      // Stops here if the pointer is bad, because DependencyList would follow it.
      ASSERT_TRUE(block.Contains(config.lpDependencies));
      EXPECT_EQ(DependencyList(config.lpDependencies), c.dependencies);
    }
    if (!c.startName) {
      EXPECT_EQ(config.lpServiceStartName, nullptr);
    } else {
      ASSERT_TRUE(block.Contains(config.lpServiceStartName));
      EXPECT_EQ(config.lpServiceStartName, *c.startName);
    }
    EXPECT_TRUE(CloseServiceHandle(service));
  }

  // Reads "full" once more for its numeric fields, this time with a block larger than needed,
  // which must be accepted too.
  SC_HANDLE full = OpenService(manager, "full");
  Block block(1024);
  DWORD needed = 0;
  ASSERT_TRUE(QueryServiceConfigA(full, block.As<QUERY_SERVICE_CONFIGA>(), block.Size(), &needed));
  const QUERY_SERVICE_CONFIGA& config = *block.As<QUERY_SERVICE_CONFIGA>();
  EXPECT_EQ(config.dwServiceType, SERVICE_WIN32_SHARE_PROCESS);
  EXPECT_EQ(config.dwStartType, SERVICE_AUTO_START);
  // The JSON sets no error control, so this is the value a service gets by default.
  EXPECT_EQ(config.dwErrorControl, 1u);
  EXPECT_TRUE(CloseServiceHandle(full));
  EXPECT_TRUE(CloseServiceHandle(manager));
}

// Covers the two ways in which a caller's second call can fail although the first gave it a size:
// the read is refused, or the configuration has grown in the meantime.
TEST_F(ServicesFace, ConfigurationFaultsReachTheCaller) {
  InstallServices(R"({"name": "unreadable", "configUnreadable": true},
                     {"name": "grows", "binaryPath": "g.exe", "configGrows": " --more"})");
  SC_HANDLE manager = OpenSCManagerA("A", nullptr, SC_MANAGER_ALL_ACCESS);
  ASSERT_NE(manager, nullptr);

  // The sizing call still learns a size; the reading call fails.
  SC_HANDLE unreadable = OpenService(manager, "unreadable");
  DWORD needed = 0;
  EXPECT_FALSE(QueryServiceConfigA(unreadable, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // Must be larger than the bare record, because the strings take at least their terminators. It
  // also stops the test before a block of a useless size is made.
  ASSERT_GT(needed, sizeof(QUERY_SERVICE_CONFIGA));
  Block block(needed);
  needed = 0;
  EXPECT_FALSE(
      QueryServiceConfigA(unreadable, block.As<QUERY_SERVICE_CONFIGA>(), block.Size(), &needed));
  // The block had the size asked for, so the failure is the service's own and not one of size.
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(block.UntouchedFrom(0));

  // A configuration that grows between the calls fails the reading call
  // once, with the new size.
  SC_HANDLE grows = OpenService(manager, "grows");
  EXPECT_FALSE(QueryServiceConfigA(grows, nullptr, 0, &needed));
  DWORD first = needed;
  Block sized(first);
  // The block has the size just reported, but by now the command line is longer. Callers therefore
  // need a loop and not just two calls.
  EXPECT_FALSE(
      QueryServiceConfigA(grows, sized.As<QUERY_SERVICE_CONFIGA>(), sized.Size(), &needed));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // Seven bytes more, the length of the added text; its terminator was already counted in the
  // first size.
  EXPECT_EQ(needed, first + std::strlen(" --more"));
  Block larger(needed);
  // The configuration grows once and then stays, so the corrected size is enough.
  ASSERT_TRUE(
      QueryServiceConfigA(grows, larger.As<QUERY_SERVICE_CONFIGA>(), larger.Size(), &needed));
  EXPECT_STREQ(larger.As<QUERY_SERVICE_CONFIGA>()->lpBinaryPathName, "g.exe --more");

  // The size variable is required even when only the size is asked for. Without it the call is
  // refused as a bad parameter, not as a short buffer.
  EXPECT_FALSE(QueryServiceConfigA(grows, nullptr, 0, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(CloseServiceHandle(unreadable));
  EXPECT_TRUE(CloseServiceHandle(grows));
  EXPECT_TRUE(CloseServiceHandle(manager));
}

// ------------------------------------------------------------ enumeration

struct Listed {
  std::string name;
  std::string display;
  // The type and state the caller must see. They are not strings and add nothing to an entry's
  // size beyond the record.
  DWORD type;
  DWORD state;
};

// Out of name order on purpose: the enumeration keeps the computer's order.
const Listed kListed[] = {
    {"zeta", "Zeta Service", SERVICE_WIN32_OWN_PROCESS, SERVICE_RUNNING},
    {"alpha", "Alpha", SERVICE_WIN32_SHARE_PROCESS, SERVICE_STOPPED},
    {"Mid", "Middle \xC3\xB8 Service", SERVICE_WIN32_OWN_PROCESS, SERVICE_PAUSED},
    {"odd", "Odd State", SERVICE_WIN32_OWN_PROCESS, 99},
    {"kbd", "Keyboard Port", SERVICE_KERNEL_DRIVER, SERVICE_RUNNING},
    {"fat", "FAT File System", SERVICE_FILE_SYSTEM_DRIVER, SERVICE_STOPPED},
};

// What one service takes in the enumeration: its record and two terminated strings, with no
// padding between entries counted. For alpha that is the record and 6 + 6 bytes.
std::size_t EntrySize(const Listed& entry) {
  return sizeof(ENUM_SERVICE_STATUSA) + entry.name.size() + 1 + entry.display.size() + 1;
}

// Holds one computer whose services and drivers match kListed entry by entry, and an open manager
// for it. The two must be changed together, since the tests use positions in kListed as resume
// values.
class Enumeration : public ServicesFace {
 protected:
  // The base class comes first, so that its handle count is taken before the manager is opened.
  void SetUp() override {
    ServicesFace::SetUp();
    // Left-out fields show the defaults that kListed expects: a stopped state, an own process for
    // a service, a kernel driver for a driver. The services come before the drivers.
    InstallServices(R"({"name": "zeta", "displayName": "Zeta Service", "state": "running"},
        {"name": "alpha", "displayName": "Alpha", "type": "shared"},
        {"name": "Mid", "displayName": "Middle ø Service", "state": "paused"},
        {"name": "odd", "displayName": "Odd State", "state": 99})",
                    R"({"name": "kbd", "displayName": "Keyboard Port", "state": "running"},
        {"name": "fat", "displayName": "FAT File System", "type": "fileSystem"})");
    m_manager = OpenSCManagerA("\\\\A", SERVICES_ACTIVE_DATABASE, SC_MANAGER_ALL_ACCESS);
    ASSERT_NE(m_manager, nullptr);
  }
  // The manager must be closed before the base class compares the counts, or it would be reported
  // as a leak.
  void TearDown() override {
    EXPECT_TRUE(CloseServiceHandle(m_manager));
    ServicesFace::TearDown();
  }

  // The bytes for the entries from first up to, but not including, last; equal arguments give 0.
  static std::size_t SizeOf(std::size_t first, std::size_t last) {
    std::size_t size = 0;
    for (std::size_t i = first; i < last; ++i) size += EntrySize(kListed[i]);
    return size;
  }

  // Checks the delivered entries against kListed[first...] and that every
  // string lies in the block.
  static void ExpectEntries(const Block& block, const ENUM_SERVICE_STATUSA* entries, DWORD count,
                            std::size_t first) {
    // The caller must have checked that count does not run past the end of kListed from first on.
    for (DWORD i = 0; i < count; ++i) {
      const Listed& want = kListed[first + i];
      SCOPED_TRACE(want.name);
      EXPECT_TRUE(block.Contains(entries[i].lpServiceName));
      EXPECT_TRUE(block.Contains(entries[i].lpDisplayName));
      // The records stand together at the start as an array, with the strings behind the last one
      // delivered. A string placed earlier would overwrite a record.
      EXPECT_GE(entries[i].lpServiceName,
                reinterpret_cast<const char*>(entries + count));  // after the records
      EXPECT_EQ(entries[i].lpServiceName, want.name);
      EXPECT_EQ(entries[i].lpDisplayName, want.display);
      EXPECT_EQ(entries[i].ServiceStatus.dwServiceType, want.type);
      EXPECT_EQ(entries[i].ServiceStatus.dwCurrentState, want.state);
    }
  }

  SC_HANDLE m_manager = nullptr;
};

// Sizes the whole list, then reads it with a block one byte short and with one that fits, to pin
// down how the size, the count and the resume position change together.
TEST_F(Enumeration, ReportsTheExactSizeAndFillsABlockOfThatSize) {
  const std::size_t all = SizeOf(0, std::size(kListed));
  // returned starts with a wrong value, so the check for 0 shows that the call sets it even when
  // it delivers nothing.
  DWORD needed = 0, returned = 5, resume = 0;
  // With no block nothing is delivered, so the resume position stays at the start and needed
  // covers the whole list.
  EXPECT_FALSE(EnumServicesStatusA(m_manager, SERVICE_WIN32 | SERVICE_DRIVER, SERVICE_STATE_ALL,
                                   nullptr, 0, &needed, &returned, &resume));
  EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
  EXPECT_EQ(needed, all);
  EXPECT_EQ(returned, 0u);
  EXPECT_EQ(resume, 0u);

  // One byte short: all entries but the last, which is still owed.
  Block shortBlock(all - 1);
  EXPECT_FALSE(EnumServicesStatusA(m_manager, 0x3B, SERVICE_STATE_ALL,
                                   shortBlock.As<ENUM_SERVICE_STATUSA>(), shortBlock.Size(),
                                   &needed, &returned, &resume));
  EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
  // Five of the six fit. The resume position is the index of the first entry not delivered, here
  // 5.
  EXPECT_EQ(returned, std::size(kListed) - 1);
  EXPECT_EQ(resume, std::size(kListed) - 1);
  // The size told with a partial answer is that of the rest alone, here the entry "fat", not of
  // the whole list again.
  EXPECT_EQ(needed, EntrySize(kListed[std::size(kListed) - 1]));
  EXPECT_TRUE(shortBlock.UntouchedFrom(all - 1));
  ExpectEntries(shortBlock, shortBlock.As<ENUM_SERVICE_STATUSA>(), returned, 0);

  // The short call left 5 here. Without the reset the next call would deliver just the last entry.
  resume = 0;
  Block block(all);
  ASSERT_TRUE(EnumServicesStatusA(m_manager, 0x3B, SERVICE_STATE_ALL,
                                  block.As<ENUM_SERVICE_STATUSA>(), block.Size(), &needed,
                                  &returned, &resume));
  EXPECT_EQ(returned, std::size(kListed));
  // A finished enumeration goes back to 0, so that the same variable can be used for another one.
  EXPECT_EQ(resume, 0u);
  EXPECT_TRUE(block.UntouchedFrom(all));
  ExpectEntries(block, block.As<ENUM_SERVICE_STATUSA>(), returned, 0);
}

TEST_F(Enumeration, TheSizingPassLeavesTheListingPassAtTheFirstService) {
  // As the console does it: size with both types, list with one, one resume
  // variable for both.
  DWORD needed = 0, returned = 0, resume = 0;
  // Returns with an error and a size, as any sizing pass does; what matters here is that the
  // resume variable is still 0 afterwards.
  EnumServicesStatusA(m_manager, 0x3B, SERVICE_STATE_ALL, nullptr, 0, &needed, &returned, &resume);
  EXPECT_EQ(resume, 0u);
  // The size for both types together is enough for either of them, so each pass must succeed at
  // once and leave the shared resume variable at 0 for the next.
  for (DWORD type : {SERVICE_WIN32, SERVICE_DRIVER}) {
    Block block(needed);
    DWORD listed = 0;
    DWORD bytes = 0;
    ASSERT_TRUE(EnumServicesStatusA(m_manager, type, SERVICE_STATE_ALL,
                                    block.As<ENUM_SERVICE_STATUSA>(), block.Size(), &bytes, &listed,
                                    &resume));
    EXPECT_EQ(resume, 0u);
    // The drivers begin at index 4 of kListed, behind the four services. The resume position does
    // not move there, because it is still 0 when the second pass starts.
    std::size_t first = type == SERVICE_WIN32 ? 0 : 4;
    EXPECT_EQ(listed, type == SERVICE_WIN32 ? 4u : 2u);
    ExpectEntries(block, block.As<ENUM_SERVICE_STATUSA>(), listed, first);
  }
}

TEST_F(Enumeration, ASmallBlockDeliversThePortionsInOrder) {
  // Room for two entries at most, often one.
  Block block(sizeof(ENUM_SERVICE_STATUSA) * 2 + 32);
  DWORD resume = 0;
  std::size_t next = 0;
  int calls = 0;
  // The strings have 32 bytes. zeta and alpha need 30 and go together; Mid needs 22 and odd 14, so
  // Mid goes alone; odd and kbd fill the 32 exactly; fat is last. Packed this way, the list takes
  // four calls.
  while (true) {
    // A resume position that stood still would loop for ever; the limit turns that into a failure.
    ASSERT_LT(++calls, 10);
    DWORD needed = 0, returned = 0;
    BOOL done =
        EnumServicesStatusA(m_manager, 0x3B, SERVICE_STATE_ALL, block.As<ENUM_SERVICE_STATUSA>(),
                            block.Size(), &needed, &returned, &resume);
    // A call that delivers nothing would leave next where it is, so each one must bring at least
    // one entry.
    ASSERT_GT(returned, 0u);
    ExpectEntries(block, block.As<ENUM_SERVICE_STATUSA>(), returned, next);
    next += returned;
    if (done) {
      EXPECT_EQ(resume, 0u);
      EXPECT_EQ(needed, 0u);
      break;
    }
    EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
    // The position counts the entries delivered by all calls so far, not those of the last call.
    EXPECT_EQ(resume, next);
    // Shrinks with each portion, since it covers what is still to come; a caller could make one
    // block of this size and finish with it.
    EXPECT_EQ(needed, SizeOf(next, std::size(kListed)));
  }
  EXPECT_EQ(next, std::size(kListed));
  // Makes sure the list was really cut up; a block that took it in one or two calls would prove
  // little about resuming.
  EXPECT_GT(calls, 2);
}

// Type and state both have to match, and the entries that remain keep the computer's order.
TEST_F(Enumeration, SelectsByTypeAndState) {
  struct Case {
    DWORD type;
    DWORD state;
    std::vector<std::string> names;
  };
  // Active means anything but stopped: the paused Mid and even odd, whose state 99 is no known
  // one, are listed with the running zeta. A type may combine service and driver bits.
  const Case cases[] = {
      {SERVICE_WIN32, SERVICE_ACTIVE, {"zeta", "Mid", "odd"}},
      {SERVICE_WIN32, SERVICE_INACTIVE, {"alpha"}},
      {SERVICE_WIN32_SHARE_PROCESS, SERVICE_STATE_ALL, {"alpha"}},
      {SERVICE_DRIVER, SERVICE_ACTIVE, {"kbd"}},
      {SERVICE_FILE_SYSTEM_DRIVER | SERVICE_WIN32_OWN_PROCESS, SERVICE_INACTIVE, {"fat"}},
  };
  for (const Case& c : cases) {
    // Large enough for all six entries, so one call has to finish the listing.
    Block block(4096);
    DWORD needed = 0, returned = 0, resume = 0;
    ASSERT_TRUE(EnumServicesStatusA(m_manager, c.type, c.state, block.As<ENUM_SERVICE_STATUSA>(),
                                    block.Size(), &needed, &returned, &resume));
    std::vector<std::string> names;
    for (DWORD i = 0; i < returned; ++i) {
      names.emplace_back(block.As<ENUM_SERVICE_STATUSA>()[i].lpServiceName);
    }
    EXPECT_EQ(names, c.names) << c.type << " " << c.state;
  }
}

// Each case has one bad argument and is otherwise valid, so the error can only come from that
// argument.
TEST_F(Enumeration, RefusesWhatItCannotDo) {
  Block block(4096);
  auto* entries = block.As<ENUM_SERVICE_STATUSA>();
  DWORD needed = 0, returned = 0, resume = 0;
  struct Case {
    const char* label;
    DWORD type;
    DWORD state;
    ENUM_SERVICE_STATUSA* buffer;
    DWORD size;
    LPDWORD needed;
    LPDWORD returned;
  };
  // The misaligned block begins one byte in and is given as 4000 bytes, so even a call that
  // wrongly wrote to it would stay inside the real 4096.
  const Case cases[] = {
      {"no type", 0, SERVICE_STATE_ALL, entries, 4096, &needed, &returned},
      {"unknown type bit", SERVICE_WIN32 | 0x4, SERVICE_STATE_ALL, entries, 4096, &needed,
       &returned},
      {"no state", SERVICE_WIN32, 0, entries, 4096, &needed, &returned},
      {"unknown state", SERVICE_WIN32, 4, entries, 4096, &needed, &returned},
      {"no bytes-needed", SERVICE_WIN32, SERVICE_STATE_ALL, entries, 4096, nullptr, &returned},
      {"no count", SERVICE_WIN32, SERVICE_STATE_ALL, entries, 4096, &needed, nullptr},
      {"a size without a block", SERVICE_WIN32, SERVICE_STATE_ALL, nullptr, 4096, &needed,
       &returned},
      {"a misaligned block", SERVICE_WIN32, SERVICE_STATE_ALL,
       reinterpret_cast<ENUM_SERVICE_STATUSA*>(reinterpret_cast<char*>(entries) + 1), 4000, &needed,
       &returned},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(EnumServicesStatusA(m_manager, c.type, c.state, c.buffer, c.size, c.needed,
                                     c.returned, &resume))
        << c.label;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << c.label;
  }
  // Checked after all cases: none of the refused calls may have written to the block they shared.
  EXPECT_TRUE(block.UntouchedFrom(0));
}

// What a back end gives is handed on within the platform's limits: names,
// display names, accounts and groups of at most 256 characters (never cut
// inside one), a command line of at most 32,767, at most 1,024 dependencies,
// and a control character as '?'. A name shown otherwise opens what it was
// listed for.
TEST_F(ServicesFace, HandsOnWhatABackEndGivesWithinThePlatformsLimits) {
  // 2000 names, d0 to d1999. Of these 1024 are handed on, so the last one seen must be d1023.
  std::string dependencies;
  for (int i = 0; i < 2000; ++i) dependencies += (i ? ",\"d" : "\"d") + std::to_string(i) + "\"";
  // Each of these letters takes two bytes in UTF-8. The limit counts characters, so 256 of them
  // remain, 512 bytes; a limit on bytes would leave half as many.
  std::string accents;
  for (int i = 0; i < 300; ++i) accents += "\u00e9";
  InstallServices(R"({"name": "Long", "displayName": ")" + std::string(100000, 'D') +
                  R"(", "binaryPath": ")" + std::string(40000, 'B') + R"(", "startName": ")" +
                  std::string(300, 'S') + R"(", "loadOrderGroup": ")" + std::string(300, 'G') +
                  R"(", "dependencies": [)" + dependencies + R"(]},
                  {"name": "Odd\u0001Name", "displayName": "Line\nbreak"},
                  {"name": ")" +
                  std::string(300, 'n') + R"(", "displayName": ")" + accents + R"("})");
  SC_HANDLE manager = OpenSCManagerA("A", nullptr, SC_MANAGER_ALL_ACCESS);
  DWORD needed = 0, returned = 0, resume = 0;
  // Only the size is wanted, so the failure is expected and not checked. A wrong size would show
  // in the next call.
  EnumServicesStatusA(manager, SERVICE_WIN32, SERVICE_STATE_ALL, nullptr, 0, &needed, &returned,
                      &resume);
  Block block(needed);
  auto* entries = block.As<ENUM_SERVICE_STATUSA>();
  ASSERT_TRUE(EnumServicesStatusA(manager, SERVICE_WIN32, SERVICE_STATE_ALL, entries, block.Size(),
                                  &needed, &returned, &resume));
  ASSERT_EQ(returned, 3u);
  std::string accented;
  for (int i = 0; i < 256; ++i) accented += "\xc3\xa9";
  // What the three services must look like after the limits: a display name cut to 256 characters,
  // control characters turned into '?', and a name and accented text cut between characters.
  const std::pair<std::string, std::string> listed[] = {{"Long", std::string(256, 'D')},
                                                        {"Odd?Name", "Line?break"},
                                                        {std::string(256, 'n'), accented}};
  for (DWORD i = 0; i < returned; ++i) {
    EXPECT_EQ(entries[i].lpServiceName, listed[i].first);
    EXPECT_EQ(entries[i].lpDisplayName, listed[i].second);
    // Uses the name as it was listed. "Odd?Name" and the name cut to 256 characters are not what
    // the back end calls these services, yet both must open them.
    SC_HANDLE service = OpenService(manager, entries[i].lpServiceName);
    DWORD bytes = 0;
    QueryServiceConfigA(service, nullptr, 0, &bytes);
    Block config(bytes);
    auto* record = config.As<QUERY_SERVICE_CONFIGA>();
    ASSERT_TRUE(QueryServiceConfigA(service, record, config.Size(), &bytes));
    // The configuration must show the same display name as the listing, so the limits apply on
    // both ways.
    EXPECT_EQ(record->lpDisplayName, listed[i].second);
    // Only the first service was given overlong fields of these kinds.
    if (i == 0) {
      EXPECT_EQ(std::string(record->lpBinaryPathName), std::string(32767, 'B'));
      EXPECT_EQ(std::string(record->lpServiceStartName), std::string(256, 'S'));
      EXPECT_EQ(std::string(record->lpLoadOrderGroup), std::string(256, 'G'));
      std::vector<std::string> names = DependencyList(record->lpDependencies);
      ASSERT_EQ(names.size(), 1024u);
      EXPECT_EQ(names.back(), "d1023");
    }
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
}

// A back end that lists part of what was asked and fails for the rest.
class PartlyListing : public tolvane::backend::ServiceBackend,
                      public tolvane::backend::ServiceManager {
 public:
  // Hands out a new object, since the caller owns the manager it gets while the installed back end
  // is held elsewhere. One class can play both parts because it has no state.
  DWORD OpenManager(const std::string&, const std::string&, DWORD,
                    std::unique_ptr<tolvane::backend::ServiceManager>& manager) override {
    manager = std::make_unique<PartlyListing>();
    return ERROR_SUCCESS;
  }
  // Fills the list and returns an error in the same call, whatever type and state were asked for.
  // The code that calls it has to use both.
  DWORD Enumerate(DWORD, DWORD, std::vector<tolvane::backend::ServiceEntry>& entries) override {
    entries = {{"first", "First", {}}, {"second", "Second", {}}};
    return RPC_S_SERVER_UNAVAILABLE;
  }
  // Not needed for listing; it exists because the interface asks for it, and it knows no service.
  DWORD OpenService(const std::string&, DWORD,
                    std::unique_ptr<tolvane::backend::Service>&) override {
    return ERROR_SERVICE_DOES_NOT_EXIST;
  }
};

// What part a computer could list is handed on, and its failure for the
// rest is told: the bytes needed cover the part, and a block that holds it
// all gets it with the error, not with success.
TEST_F(ServicesFace, APartListedIsHandedOnWithTheErrorOfTheRest) {
  // Only the service back end is set; the others stay empty, and this test does not use m_network.
  tolvane::backend::Backends backends;
  backends.services = std::make_shared<PartlyListing>();
  tolvane::backend::InstallForTesting(backends);
  SC_HANDLE manager = OpenSCManagerA("A", nullptr, SC_MANAGER_ALL_ACCESS);
  ASSERT_NE(manager, nullptr);
  DWORD needed = 0, returned = 0, resume = 0;
  EXPECT_FALSE(EnumServicesStatusA(manager, SERVICE_WIN32 | SERVICE_DRIVER, SERVICE_STATE_ALL,
                                   nullptr, 0, &needed, &returned, &resume));
  // Without a block the short buffer is what the caller learns first. The back end's own error
  // waits until the entries could be delivered.
  EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
  // The four names take 5 + 5 + 6 + 6 bytes, and the 4 stands for their terminators.
  EXPECT_EQ(needed, 2 * sizeof(ENUM_SERVICE_STATUSA) + std::strlen("first") + std::strlen("First") +
                        std::strlen("second") + std::strlen("Second") + 4);
  Block block(needed);
  auto* entries = block.As<ENUM_SERVICE_STATUSA>();
  EXPECT_FALSE(EnumServicesStatusA(manager, SERVICE_WIN32, SERVICE_STATE_ALL, entries, block.Size(),
                                   &needed, &returned, &resume));
  // All entries fit, so ERROR_MORE_DATA would be wrong here and would send the caller into another
  // round. The back end's error comes through instead, together with the two entries.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(RPC_S_SERVER_UNAVAILABLE));
  ASSERT_EQ(returned, 2u);
  EXPECT_STREQ(entries[1].lpServiceName, "second");
  CloseServiceHandle(manager);
}

// The size from the first pass no longer fits at the second. The caller must still get the entries
// that fit and be told where to go on.
TEST_F(ServicesFace, AServiceAddedBetweenThePassesCutsTheListing) {
  InstallServices(R"({"name": "one"}, {"name": "two"},
                     {"name": "late", "appearsAfterListings": 1})");
  SC_HANDLE manager = OpenSCManagerA("A", nullptr, SC_MANAGER_ALL_ACCESS);
  ASSERT_NE(manager, nullptr);
  DWORD needed = 0, returned = 0, resume = 0;
  EnumServicesStatusA(manager, 0x3B, SERVICE_STATE_ALL, nullptr, 0, &needed, &returned, &resume);
  // "late" is still hidden in the first listing. The other two have no displayName, so the name is
  // used twice: 4 + 4 = 8 bytes of strings each.
  EXPECT_EQ(needed, 2 * (sizeof(ENUM_SERVICE_STATUSA) + 8));
  Block block(needed);
  // Now three services are there, but the block holds two, so the call ends as a partial one.
  EXPECT_FALSE(EnumServicesStatusA(manager, SERVICE_WIN32, SERVICE_STATE_ALL,
                                   block.As<ENUM_SERVICE_STATUSA>(), block.Size(), &needed,
                                   &returned, &resume));
  EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
  ASSERT_EQ(returned, 2u);
  EXPECT_STREQ(block.As<ENUM_SERVICE_STATUSA>()[0].lpServiceName, "one");
  EXPECT_STREQ(block.As<ENUM_SERVICE_STATUSA>()[1].lpServiceName, "two");
  // Points at "late", the third entry, so a further call with this variable would go on there.
  EXPECT_EQ(resume, 2u);
  // The size of "late" alone: its name serves as the display name too, 5 + 5 bytes.
  EXPECT_EQ(needed, sizeof(ENUM_SERVICE_STATUSA) + 10);
  EXPECT_TRUE(CloseServiceHandle(manager));
}

// ------------------------------------------------------------ managers

TEST_F(ServicesFace, OpensTheManagerOfTheComputerNamed) {
  // One computer for each way an opening can go: plain, with a letter outside ASCII, switched off,
  // without a service manager, and one that refuses full access.
  Install(R"({"localComputer": "A", "computers": [
      {"name": "A"}, {"name": "BJØRK"}, {"name": "down", "reachable": false},
      {"name": "old", "nt": false}, {"name": "strict", "refuseFullAccess": true}]})");
  struct Case {
    const char* machine;
    const char* database;
    DWORD access;
    DWORD error;  // ERROR_SUCCESS: opened
  };
  // A null or empty machine name means the local computer, A here, and leading backslashes are
  // dropped. The database may be null and is compared without regard to case. "strict" refuses
  // full access but opens with the two smaller rights.
  const Case cases[] = {
      {"A", "ServicesActive", SC_MANAGER_ALL_ACCESS, ERROR_SUCCESS},
      {"\\\\A", "ServicesActive", SC_MANAGER_ALL_ACCESS, ERROR_SUCCESS},
      {nullptr, nullptr, SC_MANAGER_ALL_ACCESS, ERROR_SUCCESS},
      {"", "SERVICESACTIVE", SC_MANAGER_ALL_ACCESS, ERROR_SUCCESS},
      {"BJ\xC3\x98RK", nullptr, SC_MANAGER_ALL_ACCESS, ERROR_SUCCESS},
      {"\\\\BJ\xC3\x98RK", nullptr, SC_MANAGER_ALL_ACCESS, ERROR_SUCCESS},
      {"A", "ServicesFailed", SC_MANAGER_ALL_ACCESS, ERROR_DATABASE_DOES_NOT_EXIST},
      {"nowhere", nullptr, SC_MANAGER_ALL_ACCESS, RPC_S_SERVER_UNAVAILABLE},
      {"down", nullptr, SC_MANAGER_CONNECT, RPC_S_SERVER_UNAVAILABLE},
      {"old", nullptr, SC_MANAGER_CONNECT, RPC_S_SERVER_UNAVAILABLE},
      {"strict", nullptr, SC_MANAGER_ALL_ACCESS, ERROR_ACCESS_DENIED},
      {"strict", nullptr, SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE, ERROR_SUCCESS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.machine != nullptr ? c.machine : "(null)");
    // Clears what the case before left, so that an expected error must come from this call.
    SetLastError(0);
    SC_HANDLE manager = OpenSCManagerA(c.machine, c.database, c.access);
    if (c.error == ERROR_SUCCESS) {
      ASSERT_NE(manager, nullptr) << GetLastError();
      EXPECT_EQ(KindOf(manager), HandleKind::Manager);
      EXPECT_TRUE(CloseServiceHandle(manager));
    } else {
      EXPECT_EQ(manager, nullptr);
      EXPECT_EQ(GetLastError(), c.error);
    }
  }
}

// With no service back end the caller sees the same error as for a computer that does not answer,
// so it needs no handling of its own.
TEST_F(ServicesFace, WithoutAServiceBackEndNoManagerOpens) {
  tolvane::backend::InstallForTesting(tolvane::backend::Backends{});
  EXPECT_EQ(OpenSCManagerA("A", nullptr, SC_MANAGER_ALL_ACCESS), nullptr);
  EXPECT_EQ(GetLastError(), RPC_S_SERVER_UNAVAILABLE);
}

TEST_F(ServicesFace, OpensServicesOrTellsWhyNot) {
  InstallServices(R"({"name": "Spool"}, {"name": "guarded", "openRefused": true})");
  SC_HANDLE manager = OpenSCManagerA("A", nullptr, SC_MANAGER_ALL_ACCESS);
  ASSERT_NE(manager, nullptr);
  // Names are compared without regard to case, so "SPOOL" opens "Spool". An empty name and a null
  // one are told apart by their errors, and both differ from a name that is not found.
  const std::pair<const char*, DWORD> cases[] = {{"SPOOL", ERROR_SUCCESS},
                                                 {"guarded", ERROR_ACCESS_DENIED},
                                                 {"missing", ERROR_SERVICE_DOES_NOT_EXIST},
                                                 {"", ERROR_INVALID_NAME},
                                                 {nullptr, ERROR_INVALID_PARAMETER}};
  for (const auto& [name, error] : cases) {
    // Taken anew for each case, so that a refused opening can be shown not to have made a handle.
    long before = GetHandleCounts().servicesOpened;
    SC_HANDLE service = OpenServiceA(manager, name, SERVICE_ALL_ACCESS);
    if (error == ERROR_SUCCESS) {
      ASSERT_NE(service, nullptr);
      EXPECT_EQ(KindOf(service), HandleKind::Service);
      EXPECT_TRUE(CloseServiceHandle(service));
    } else {
      EXPECT_EQ(service, nullptr) << name;
      EXPECT_EQ(GetLastError(), error) << (name != nullptr ? name : "(null)");
      EXPECT_EQ(GetHandleCounts().servicesOpened, before);
    }
  }
  EXPECT_TRUE(CloseServiceHandle(manager));
}

// ------------------------------------------------------------ handles

TEST_F(ServicesFace, HandlesOfOneKindDoNotServeTheOther) {
  InstallServices(R"({"name": "s", "state": "running"})");
  SC_HANDLE manager = OpenSCManagerA("A", nullptr, SC_MANAGER_ALL_ACCESS);
  ASSERT_NE(manager, nullptr);
  SC_HANDLE service = OpenService(manager, "s");
  // Both kinds live in one table, so their values must differ; otherwise the kind could not be
  // told from the handle.
  ASSERT_NE(service, manager);

  SERVICE_STATUS status{};
  DWORD needed = 0, returned = 0, resume = 0;
  // The calls meant for a service get the manager's handle here. All must fail on the kind of
  // handle, before they touch the service.
  EXPECT_FALSE(QueryServiceStatus(manager, &status));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(QueryServiceConfigA(manager, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(StartServiceA(manager, 0, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(ControlService(manager, SERVICE_CONTROL_STOP, &status));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // The other way round: a service handle cannot list services or open another one.
  EXPECT_FALSE(EnumServicesStatusA(service, 0x30, 3, nullptr, 0, &needed, &returned, &resume));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(OpenServiceA(service, "s", SERVICE_ALL_ACCESS), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // The manager was valid and the service was running, so an empty list shows that the start and
  // stop above were turned away early.
  EXPECT_TRUE(m_network->Requests().empty());

  EXPECT_TRUE(CloseServiceHandle(service));
  EXPECT_TRUE(CloseServiceHandle(manager));
}

TEST_F(ServicesFace, AServiceHandleOutlivesItsManagerAndClosesOnce) {
  InstallServices(R"({"name": "s"})");
  // Sets the running totals to zero for the exact counts below. The numbers of open handles are
  // still compared with m_before.
  tolvane::advapi::testing::ResetHandleCounters();
  SC_HANDLE manager = OpenSCManagerA("A", nullptr, SC_MANAGER_ALL_ACCESS);
  ASSERT_NE(manager, nullptr);
  SC_HANDLE service = OpenService(manager, "s");
  HandleCounts open = GetHandleCounts();
  // The first two count what is open now, the other two what was opened since the reset.
  EXPECT_EQ(open.openManagers, m_before.openManagers + 1);
  EXPECT_EQ(open.openServices, m_before.openServices + 1);
  EXPECT_EQ(open.managersOpened, 1);
  EXPECT_EQ(open.servicesOpened, 1);

  // The manager is closed before its service on purpose: the service handle must keep alive
  // whatever it needs.
  EXPECT_TRUE(CloseServiceHandle(manager));
  EXPECT_EQ(KindOf(manager), HandleKind::None);
  SERVICE_STATUS status{};
  ASSERT_TRUE(QueryServiceStatus(service, &status));
  EXPECT_EQ(status.dwCurrentState, SERVICE_STOPPED);
  // The service has no pending reads set, so the next status already says running.
  EXPECT_TRUE(StartServiceA(service, 0, nullptr));
  ASSERT_TRUE(QueryServiceStatus(service, &status));
  EXPECT_EQ(status.dwCurrentState, SERVICE_RUNNING);

  EXPECT_TRUE(CloseServiceHandle(service));
  // Closing again, closing NULL and closing anything else fail and change
  // nothing.
  SetLastError(0);
  EXPECT_FALSE(CloseServiceHandle(service));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(CloseServiceHandle(manager));
  EXPECT_FALSE(CloseServiceHandle(nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  int unrelated = 0;
  // An address that was not given out as a handle. It has to be looked up as a value and refused,
  // not followed.
  EXPECT_FALSE(CloseServiceHandle(reinterpret_cast<SC_HANDLE>(&unrelated)));
  EXPECT_FALSE(QueryServiceStatus(service, &status));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

  HandleCounts closed = GetHandleCounts();
  EXPECT_EQ(closed.openManagers, m_before.openManagers);
  EXPECT_EQ(closed.openServices, m_before.openServices);
  // The refused closes must not be added to these totals.
  EXPECT_EQ(closed.managersClosed, 1);
  EXPECT_EQ(closed.servicesClosed, 1);
  // The service again, the manager again, NULL and the unrelated address. The failed status query
  // is not a close and is not counted.
  EXPECT_EQ(closed.failedCloses, 4);

  // A handle value is never given out again.
  SC_HANDLE next = OpenSCManagerA("A", nullptr, SC_MANAGER_ALL_ACCESS);
  // The old values stay invalid for good, so a caller that kept a closed handle cannot reach
  // somebody else's by chance.
  EXPECT_NE(next, manager);
  EXPECT_NE(next, service);
  EXPECT_TRUE(CloseServiceHandle(next));
}

// Four threads open and close handles on the same table at once. A lost or doubled entry shows as
// a failed call or as a wrong total at the end.
TEST_F(ServicesFace, TheHandleTableServesSeveralThreadsAtOnce) {
  InstallServices(R"({"name": "s", "state": "running"})");
  tolvane::advapi::testing::ResetHandleCounters();
  constexpr int kThreads = 4;
  constexpr int kRounds = 200;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The threads only count what goes wrong; the checks follow on the main thread once they have
    // ended.
    threads.emplace_back([&failures] {
      for (int i = 0; i < kRounds; ++i) {
        SC_HANDLE manager = OpenSCManagerA("A", nullptr, SC_MANAGER_ALL_ACCESS);
        SC_HANDLE service = OpenServiceA(manager, "s", SERVICE_QUERY_STATUS);
        SERVICE_STATUS status{};
        // Closes the manager first, so each round also needs the service handle to outlive it. The
        // chain stops at the first failure, and handles it leaves open show in the totals below.
        bool ok = CloseServiceHandle(manager) && QueryServiceStatus(service, &status) &&
                  status.dwCurrentState == SERVICE_RUNNING && CloseServiceHandle(service);
        if (!ok) ++failures;
      }
    });
  }
  // All threads must have ended before the totals are read, or rounds still running would be
  // missing from them.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
  HandleCounts counts = GetHandleCounts();
  // 4 threads with 200 rounds make 800 for each of these four totals.
  EXPECT_EQ(counts.managersOpened, kThreads * kRounds);
  EXPECT_EQ(counts.servicesOpened, kThreads * kRounds);
  EXPECT_EQ(counts.managersClosed, kThreads * kRounds);
  EXPECT_EQ(counts.servicesClosed, kThreads * kRounds);
  EXPECT_EQ(counts.failedCloses, 0);
}

// ------------------------------------------------------------ access

TEST_F(ServicesFace, AManagerHandleDoesOnlyWhatItWasOpenedFor) {
  InstallServices(R"({"name": "s"})");
  struct Case {
    DWORD access;
    DWORD enumerate;  // the error of each call, ERROR_SUCCESS when allowed
    DWORD open;
  };
  // Listing needs SC_MANAGER_ENUMERATE_SERVICE and opening a service needs SC_MANAGER_CONNECT;
  // neither right stands in for the other. The last case has all the rest and is still refused
  // both.
  const Case cases[] = {
      {SC_MANAGER_ALL_ACCESS, ERROR_SUCCESS, ERROR_SUCCESS},
      {SC_MANAGER_CONNECT, ERROR_ACCESS_DENIED, ERROR_SUCCESS},
      {SC_MANAGER_ENUMERATE_SERVICE, ERROR_SUCCESS, ERROR_ACCESS_DENIED},
      {SC_MANAGER_ALL_ACCESS & ~SC_MANAGER_ENUMERATE_SERVICE & ~SC_MANAGER_CONNECT,
       ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.access);
    SC_HANDLE manager = OpenSCManagerA("A", nullptr, c.access);
    // The opening itself succeeds for each of these masks; a missing right shows when the handle
    // is used.
    ASSERT_NE(manager, nullptr);
    Block block(1024);
    DWORD needed = 0, returned = 0, resume = 0;
    // Cleared first, because a refusal has to set its own code; one left from an earlier call
    // would otherwise pass for it.
    SetLastError(ERROR_SUCCESS);
    BOOL listed = EnumServicesStatusA(manager, 0x30, 3, block.As<ENUM_SERVICE_STATUSA>(),
                                      block.Size(), &needed, &returned, &resume);
    EXPECT_EQ(listed ? ERROR_SUCCESS : GetLastError(), c.enumerate);
    SetLastError(ERROR_SUCCESS);
    SC_HANDLE service = OpenServiceA(manager, "s", SERVICE_ALL_ACCESS);
    EXPECT_EQ(service != nullptr ? ERROR_SUCCESS : GetLastError(), c.open);
    if (service != nullptr) {
      EXPECT_TRUE(CloseServiceHandle(service));
    }
    EXPECT_TRUE(CloseServiceHandle(manager));
  }
}

// Tries each call twice: with all rights except the one it needs, and with that right alone. The
// first shows that the right is required, the second that it is enough.
TEST_F(ServicesFace, AServiceHandleDoesOnlyWhatItWasOpenedFor) {
  enum class Call { Config, Status, Start, Stop, Pause, Continue, Interrogate };
  struct Case {
    const char* label;
    Call call;
    // The single right this call needs; pause and continue share one.
    DWORD right;
    DWORD granted;  // the result with exactly that right
  };
  // The service is stopped, so a control that passes the access check ends in
  // ERROR_SERVICE_NOT_ACTIVE. That error is the proof that the call was let through.
  const Case cases[] = {
      {"config", Call::Config, SERVICE_QUERY_CONFIG, ERROR_SUCCESS},
      {"status", Call::Status, SERVICE_QUERY_STATUS, ERROR_SUCCESS},
      {"start", Call::Start, SERVICE_START, ERROR_SUCCESS},
      {"stop", Call::Stop, SERVICE_STOP, ERROR_SERVICE_NOT_ACTIVE},
      {"pause", Call::Pause, SERVICE_PAUSE_CONTINUE, ERROR_SERVICE_NOT_ACTIVE},
      {"continue", Call::Continue, SERVICE_PAUSE_CONTINUE, ERROR_SERVICE_NOT_ACTIVE},
      {"interrogate", Call::Interrogate, SERVICE_INTERROGATE, ERROR_SERVICE_NOT_ACTIVE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Installed anew for each case, so that a service started in one case is stopped again in the
    // next and the list of requests begins empty.
    InstallServices(R"({"name": "s", "accepts": ["stop", "pauseContinue"]})");
    SC_HANDLE manager = OpenSCManagerA("A", nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_NE(manager, nullptr);
    // Opens the service with the given rights, makes the case's call and returns its error,
    // ERROR_SUCCESS if it went through.
    auto run = [&](DWORD access) {
      SC_HANDLE service = OpenService(manager, "s", access);
      Block block(1024);
      DWORD needed = 0;
      SERVICE_STATUS status{};
      BOOL ok = FALSE;
      SetLastError(ERROR_SUCCESS);
      switch (c.call) {
        case Call::Config:
          ok = QueryServiceConfigA(service, block.As<QUERY_SERVICE_CONFIGA>(), block.Size(),
                                   &needed);
          break;
        case Call::Status:
          ok = QueryServiceStatus(service, &status);
          break;
        case Call::Start:
          ok = StartServiceA(service, 0, nullptr);
          break;
        case Call::Stop:
          ok = ControlService(service, SERVICE_CONTROL_STOP, &status);
          break;
        case Call::Pause:
          ok = ControlService(service, SERVICE_CONTROL_PAUSE, &status);
          break;
        case Call::Continue:
          ok = ControlService(service, SERVICE_CONTROL_CONTINUE, &status);
          break;
        case Call::Interrogate:
          ok = ControlService(service, SERVICE_CONTROL_INTERROGATE, &status);
          break;
      }
      // Read before the handle is closed, because a later call may change the last error.
      DWORD result = ok ? ERROR_SUCCESS : GetLastError();
      EXPECT_TRUE(CloseServiceHandle(service));
      return result;
    };
    EXPECT_EQ(run(SERVICE_ALL_ACCESS & ~c.right), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(m_network->Requests().empty());  // a refused call never reaches the service
    // Must come after the check for no requests, since this call does get through to the service.
    EXPECT_EQ(run(c.right), c.granted);
    EXPECT_TRUE(CloseServiceHandle(manager));
  }
}

// ------------------------------------------------------------ requests

TEST_F(ServicesFace, RequestsCarryTheServicesAnswer) {
  // pendingReads keeps a change of state pending until the status has been read, so the steps in
  // between can be tested without waiting for time to pass.
  InstallServices(R"({"name": "s", "state": "running", "accepts": ["stop", "pauseContinue"],
                      "pendingReads": 1})");
  SC_HANDLE manager = OpenSCManagerA("A", nullptr, SC_MANAGER_ALL_ACCESS);
  SC_HANDLE service = OpenService(manager, "s");
  SERVICE_STATUS status{};

  // The request is accepted, but the status it returns shows the change as begun, not finished.
  ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_PAUSE, &status));
  EXPECT_EQ(status.dwCurrentState, SERVICE_PAUSE_PENDING);
  // Refused because of the state: the status still says which state.
  status = SERVICE_STATUS{};
  // The service does accept a stop when it is running. It is refused here because a pause is still
  // under way.
  EXPECT_FALSE(ControlService(service, SERVICE_CONTROL_STOP, &status));
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
  EXPECT_EQ(status.dwCurrentState, SERVICE_PAUSE_PENDING);
  // The pending state is used up by reading, so the second of the two reads must find the service
  // paused.
  ASSERT_TRUE(QueryServiceStatus(service, &status));
  ASSERT_TRUE(QueryServiceStatus(service, &status));
  EXPECT_EQ(status.dwCurrentState, SERVICE_PAUSED);
  // Once the pause is complete the service names its controls again: stop, and pause with
  // continue.
  EXPECT_EQ(status.dwControlsAccepted, SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE);
  // Paused counts as running for a start; such a service is continued, not started.
  EXPECT_FALSE(StartServiceA(service, 0, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_ALREADY_RUNNING);

  // What the face refuses never reaches the service.
  m_network->ClearRequests();
  LPCSTR args[] = {"-x"};
  // Start arguments are refused outright rather than dropped, so a caller cannot believe that the
  // service received them.
  EXPECT_FALSE(StartServiceA(service, 1, args));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(ControlService(service, 5, &status));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // The status is where the answer goes, so it is required even for a control the paused service
  // would accept.
  EXPECT_FALSE(ControlService(service, SERVICE_CONTROL_CONTINUE, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(QueryServiceStatus(service, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // The list was cleared before these four calls, so the earlier pause and stop do not show in it
  // and anything found here would have slipped past the checks.
  EXPECT_TRUE(m_network->Requests().empty());

  EXPECT_TRUE(CloseServiceHandle(service));
  EXPECT_TRUE(CloseServiceHandle(manager));
}

}  // namespace
