// SPDX-License-Identifier: GPL-3.0-or-later
// The class library's text formatting and the network browser's face in the
// Windows build.
#include <string>
#include <vector>

#include "platform/afx/afx.h"
#include "platform/netapi/netapi.h"
#include "tests/windows/check.h"
#include "windows/netapi/computers.h"

namespace tolvane::checks {

namespace {

// Windows' own browser, past the face.
#pragma push_macro("NetServerEnum")
#undef NetServerEnum
NET_API_STATUS WindowsServerEnum(LPSERVER_INFO_100* servers, DWORD* read, DWORD* total) {
  return NetServerEnum(nullptr, 100, reinterpret_cast<LPBYTE*>(servers), MAX_PREFERRED_LENGTH, read,
                       total, SV_TYPE_NT, nullptr, nullptr);
}
#pragma pop_macro("NetServerEnum")

std::string Formatted(const char* format, const wchar_t* text) {
  CString out;
  out.Format(format, text);
  return out.str();
}

void Format(int, char**) {
  // A wint_t argument: reading it as its own 16-bit type aborted.
  CString one;
  one.Format("[%lc|%lc]", L'x', static_cast<wint_t>(0xE9));
  Expect(one.str().size() >= 5 && one.str().front() == '[' && one.str()[1] == 'x',
         "%lc formats a wide character: " + one.str());

  // Wide text goes to the ANSI code page, as the "A" calls read it.
  Expect(GetACP() == 1252,
         "the checks run with the code page 1252; it is " + std::to_string(GetACP()));
  struct Case {
    const char* format;
    const wchar_t* text;
    std::string expected;
  };
  const Case cases[] = {
      {"%ls", L"SERVER1", "SERVER1"},
      {"%ls", L"M\u00fcller", "M\xfcller"},
      // No form in the code page: one '?' a character, a pair of surrogates
      // being one character.
      {"%ls", L"\u03a9-\U0001F600", "?-?"},
      // No near look-alike stands in for a character the code page lacks.
      {"%ls", L"\u0141\u00f3d\u017e",
       "?\xf3"
       "d\x9e"},
      {"%.3ls", L"M\u00fcller", "M\xfcl"},
      {"%-6ls|", L"ab", "ab    |"},
      {"%ls", nullptr, "(null)"},
  };
  for (const Case& c : cases) {
    std::string got = Formatted(c.format, c.text);
    Expect(got == c.expected, std::string(c.format) + " gives \"" + got + "\"");
  }
}

void Browser(int, char**) {
  // The list: this computer first, then the browser's, each name once
  // whatever its letter case.
  struct Case {
    std::wstring self;
    std::vector<std::wstring> listed;
    std::vector<std::wstring> expected;
  };
  const Case cases[] = {
      {L"HOST", {}, {L"HOST"}},
      {L"HOST", {L"A", L"B"}, {L"HOST", L"A", L"B"}},
      {L"HOST", {L"host", L"A", L"a", L"B"}, {L"HOST", L"A", L"B"}},
      {L"", {L"A", L""}, {L"A"}},
  };
  for (const Case& c : cases) {
    Expect(tolvane::netapi::ComputersToList(c.self, c.listed) == c.expected,
           "the list of computers from " + std::to_string(c.listed.size()) + " listed");
  }

  // Wine has no browser: the real call fails with
  // ERROR_NO_BROWSER_SERVERS_FOUND, as Windows does where the old
  // file-sharing protocol is off. The face lists this computer all the same.
  LPSERVER_INFO_100 real = nullptr;
  DWORD read = 0;
  DWORD total = 0;
  NET_API_STATUS realStatus = WindowsServerEnum(&real, &read, &total);
  if (real != nullptr) NetApiBufferFree(real);
  Note("Wine: its own NetServerEnum answers " + std::to_string(realStatus) + " with " +
       std::to_string(read) + " entries, on a machine with no network at all");

  wchar_t self[MAX_COMPUTERNAME_LENGTH + 1] = {0};
  DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
  GetComputerNameW(self, &length);
  LPSERVER_INFO_100 servers = nullptr;
  DWORD resume = 0;
  NET_API_STATUS status =
      NetServerEnum(nullptr, 100, reinterpret_cast<LPBYTE*>(&servers), MAX_PREFERRED_LENGTH, &read,
                    &total, SV_TYPE_NT, nullptr, &resume);
  Expect(status == NERR_Success, "the face answers NERR_Success");
  if (Expect(servers != nullptr && read >= 1 && total == read, "the face lists a computer")) {
    Expect(std::wstring(servers[0].sv100_name) == self, "this computer comes first");
    Expect(servers[0].sv100_platform_id == PLATFORM_ID_NT, "as an NT computer");
  }
  Expect(NetApiBufferFree(servers) == NERR_Success, "Windows' own NetApiBufferFree frees it");

  // Kinds that this computer is not of, and another level, are Windows'
  // own answer.
  servers = nullptr;
  status = NetServerEnum(nullptr, 100, reinterpret_cast<LPBYTE*>(&servers), MAX_PREFERRED_LENGTH,
                         &read, &total, SV_TYPE_PRINTQ_SERVER, nullptr, nullptr);
  Expect(status == realStatus && servers == nullptr, "no computer of another kind is made up");
}

const bool kAdded = AddGroup("format", &Format) && AddGroup("browser", &Browser);

}  // namespace

}  // namespace tolvane::checks
