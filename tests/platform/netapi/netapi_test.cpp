// SPDX-License-Identifier: GPL-3.0-or-later
// The network browser call over a simulated network: statuses, the one
// block per answer, and the bookkeeping of the blocks.
#include "platform/netapi/netapi.h"

#include <cwchar>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/sim/sim.h"

namespace {

using tolvane::netapi::testing::OutstandingBuffers;

// Each test installs a simulated network, calls the API and must free the blocks it received,
// which TearDown verifies by comparing the count of outstanding blocks with the one taken in
// SetUp.
class NetServerEnumTest : public ::testing::Test {
 protected:
  void SetUp() override { m_outstanding = OutstandingBuffers(); }
  void TearDown() override {
    EXPECT_EQ(OutstandingBuffers(), m_outstanding);
    // Removes the installed backend so that the next test does not inherit this network.
    tolvane::backend::ResetForTesting();
  }

  // Splices the browser object, given as JSON text, into a network of four computers. Only "old"
  // is not an NT machine, so the default filter of Enumerate leaves it out. CEDAR is unreachable
  // but is still listed.
  void Install(const std::string& browser) {
    std::string error;
    std::optional<tolvane::backend::Backends> backends =
        tolvane::sim::LoadText("{\"browser\": " + browser + R"(, "computers": [
            {"name": "ALDER"}, {"name": "old", "nt": false, "platformId": 400}, {"name": "BJØRK"},
            {"name": "CEDAR", "reachable": false}]})",
                               "t.json", error);
    // A fatal failure leaves only this helper, not the calling test; it keeps the empty optional
    // from being dereferenced below.
    ASSERT_TRUE(backends) << error;
    tolvane::backend::InstallForTesting(*backends);
  }

  // The caller owns buffer and must free it. The names are copies and stay valid after that.
  struct Answer {
    NET_API_STATUS status = 0;
    LPBYTE buffer = nullptr;
    DWORD read = 0;
    DWORD total = 0;
    DWORD resume = 0;
    std::vector<std::wstring> names;
  };

  // The console's call, with the length limit and resume position given.
  static Answer Enumerate(DWORD maxLength = MAX_PREFERRED_LENGTH, DWORD resume = 0,
                          DWORD type = SV_TYPE_NT) {
    Answer answer;
    // The position is passed in and out through the same field: the call reads where to start and
    // writes where to continue.
    answer.resume = resume;
    answer.status = NetServerEnum(nullptr, 100, &answer.buffer, maxLength, &answer.read,
                                  &answer.total, type, nullptr, &answer.resume);
    auto* entries = reinterpret_cast<SERVER_INFO_100*>(answer.buffer);
    // When nothing was delivered, read is 0 and the null buffer is not touched.
    for (DWORD i = 0; i < answer.read; ++i) answer.names.emplace_back(entries[i].sv100_name);
    return answer;
  }

  // Tests compare against this starting value, so blocks counted before the test do not matter.
  long m_outstanding = 0;
};

TEST_F(NetServerEnumTest, AnswersWithTheBrowsersStatus) {
  struct Case {
    const char* browser;
    NET_API_STATUS status;
    std::vector<std::wstring> names;
  };
  // A browser that stops early reports only what it delivered: with moreDataAfter 2 the total is
  // 2, though three computers match. With 0 there is no block at all, yet the status is still
  // ERROR_MORE_DATA.
  const Case cases[] = {
      {"{}", NERR_Success, {L"ALDER", L"BJ\u00D8RK", L"CEDAR"}},
      {R"({"running": false})", ERROR_NO_BROWSER_SERVERS_FOUND, {}},
      {R"({"running": false, "error": 1222})", ERROR_NO_NETWORK, {}},
      {R"({"moreDataAfter": 2})", ERROR_MORE_DATA, {L"ALDER", L"BJ\u00D8RK"}},
      {R"({"moreDataAfter": 0})", ERROR_MORE_DATA, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.browser);
    Install(c.browser);
    Answer answer = Enumerate();
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.names, c.names);
    EXPECT_EQ(answer.buffer != nullptr, !c.names.empty());
    EXPECT_EQ(answer.total, c.names.size());
    EXPECT_EQ(answer.resume, 0u);
    // Runs for the cases without a block too, since freeing a null pointer succeeds.
    EXPECT_EQ(NetApiBufferFree(answer.buffer), NERR_Success);
  }
}

TEST_F(NetServerEnumTest, PacksOneBlockWithTheNamesAfterTheEntries) {
  Install("{}");
  Answer answer = Enumerate(MAX_PREFERRED_LENGTH, 0, SV_TYPE_ALL);
  ASSERT_EQ(answer.status, NERR_Success);
  ASSERT_EQ(answer.read, 4u);
  // Four entries and their names raise the count by one, so a single free releases everything.
  EXPECT_EQ(OutstandingBuffers(), m_outstanding + 1);
  auto* entries = reinterpret_cast<SERVER_INFO_100*>(answer.buffer);
  // The first position behind the last entry, where the names have to start.
  const auto* namesBegin = reinterpret_cast<const wchar_t*>(entries + answer.read);
  std::size_t nameChars = 0;
  // Counts the terminators as well: 6 + 4 + 6 + 6 = 22 characters for the four names.
  for (const std::wstring& name : answer.names) nameChars += name.size() + 1;
  for (DWORD i = 0; i < answer.read; ++i) {
    EXPECT_GE(entries[i].sv100_name, namesBegin);
    EXPECT_LT(entries[i].sv100_name, namesBegin + nameChars);
    // Index 1 is "old", the one computer set up with a platform id of its own.
    EXPECT_EQ(entries[i].sv100_platform_id, i == 1 ? 400u : PLATFORM_ID_NT);
  }
  EXPECT_EQ(answer.names, (std::vector<std::wstring>{L"ALDER", L"old", L"BJ\u00D8RK", L"CEDAR"}));
  EXPECT_EQ(NetApiBufferFree(answer.buffer), NERR_Success);
}

TEST_F(NetServerEnumTest, ALengthLimitDeliversPortionsWithAResumePosition) {
  Install("{}");
  // Exactly one entry plus the five letters of the name and its terminator, the smallest limit
  // that can deliver ALDER.
  const DWORD one = sizeof(SERVER_INFO_100) + 6 * sizeof(wchar_t);  // "ALDER"
  Answer first = Enumerate(one);
  EXPECT_EQ(first.status, ERROR_MORE_DATA);
  EXPECT_EQ(first.names, std::vector<std::wstring>{L"ALDER"});
  // The total counts all three matching computers, not just the one delivered, and position 1
  // continues with the second match.
  EXPECT_EQ(first.total, 3u);
  EXPECT_EQ(first.resume, 1u);
  Answer rest = Enumerate(4096, first.resume);
  EXPECT_EQ(rest.status, NERR_Success);
  EXPECT_EQ(rest.names, (std::vector<std::wstring>{L"BJ\u00D8RK", L"CEDAR"}));
  EXPECT_EQ(rest.resume, 0u);
  // One byte too few for the first entry: no block is handed out and the position stays at 0. This
  // answer therefore needs no free below.
  Answer none = Enumerate(one - 1);
  EXPECT_EQ(none.status, ERROR_MORE_DATA);
  EXPECT_EQ(none.buffer, nullptr);
  EXPECT_EQ(none.resume, 0u);
  for (LPBYTE buffer : {first.buffer, rest.buffer})
    EXPECT_EQ(NetApiBufferFree(buffer), NERR_Success);
}

TEST_F(NetServerEnumTest, RefusesWhatItCannotAnswer) {
  Install("{}");
  // The outputs start with values that are not zero, so the checks show that a refused call clears
  // them.
  LPBYTE buffer = reinterpret_cast<LPBYTE>(this);
  DWORD read = 9, total = 9;
  // Only information level 100 is supported; the next two calls are refused for naming a server
  // and a domain.
  EXPECT_EQ(NetServerEnum(nullptr, 101, &buffer, MAX_PREFERRED_LENGTH, &read, &total, SV_TYPE_NT,
                          nullptr, nullptr),
            124u);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(read, 0u);
  EXPECT_EQ(NetServerEnum(L"\\\\ALDER", 100, &buffer, MAX_PREFERRED_LENGTH, &read, &total,
                          SV_TYPE_NT, nullptr, nullptr),
            50u);
  EXPECT_EQ(NetServerEnum(nullptr, 100, &buffer, MAX_PREFERRED_LENGTH, &read, &total, SV_TYPE_NT,
                          L"OTHERDOMAIN", nullptr),
            50u);
  EXPECT_EQ(NetServerEnum(nullptr, 100, nullptr, MAX_PREFERRED_LENGTH, &read, &total, SV_TYPE_NT,
                          nullptr, nullptr),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(NetServerEnum(L"", 100, &buffer, MAX_PREFERRED_LENGTH, &read, nullptr, SV_TYPE_NT, L"",
                          nullptr),
            ERROR_INVALID_PARAMETER);

  // Installs backends without any members set, so there is no network to ask.
  tolvane::backend::InstallForTesting(tolvane::backend::Backends{});
  EXPECT_EQ(NetServerEnum(nullptr, 100, &buffer, MAX_PREFERRED_LENGTH, &read, &total, SV_TYPE_NT,
                          nullptr, nullptr),
            ERROR_NO_NETWORK);
  EXPECT_EQ(buffer, nullptr);
}

TEST_F(NetServerEnumTest, FreesEachBlockOnce) {
  Install("{}");
  Answer answer = Enumerate();
  ASSERT_NE(answer.buffer, nullptr);
  EXPECT_EQ(OutstandingBuffers(), m_outstanding + 1);
  EXPECT_EQ(NetApiBufferFree(answer.buffer), NERR_Success);
  EXPECT_EQ(OutstandingBuffers(), m_outstanding);
  // The block is no longer known, so a second free is refused and the count does not drop below
  // its starting value. The address of a local variable, which the API did not hand out, is
  // refused in the same way.
  EXPECT_EQ(NetApiBufferFree(answer.buffer), ERROR_INVALID_PARAMETER);
  int unrelated = 0;
  EXPECT_EQ(NetApiBufferFree(&unrelated), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(NetApiBufferFree(nullptr), NERR_Success);
  EXPECT_EQ(OutstandingBuffers(), m_outstanding);
}

}  // namespace
