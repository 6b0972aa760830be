// SPDX-License-Identifier: GPL-3.0-or-later
// F1 in the console reaches WinHelpA with the help file and the console's
// topic. A stand-in help viewer (a window of the class that WinHelpA hands
// its request to) takes the request, so that Wine's own viewer, which would
// wait on a box of its own for a missing file, never starts.
#include <cstring>
#include <string>

#include "tests/windows/check.h"
#include "tests/windows/console_fixture.h"

namespace tolvane::checks {

namespace {

std::string g_request;
int g_requests = 0;

LRESULT CALLBACK StandInViewer(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COPYDATA) {
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    g_request.assign(static_cast<const char*>(data->lpData), data->cbData);
    ++g_requests;
    return TRUE;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// The request as the help engine's message carries it: its size, the
// command, the topic, a reserved word, then where the file name and the
// data begin.
#pragma pack(push, 2)
struct HelpRequest {
  WORD size;
  WORD command;
  DWORD topic;
  DWORD reserved;
  WORD fileOffset;
  WORD dataOffset;
};
#pragma pack(pop)

void PressF1() {
  INPUT keys[2] = {};
  keys[0].type = INPUT_KEYBOARD;
  keys[0].ki.wVk = VK_F1;
  keys[1] = keys[0];
  keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, keys, sizeof(INPUT));
}

void Help(int, char**) {
  WNDCLASSA viewerClass{};
  viewerClass.lpfnWndProc = &StandInViewer;
  viewerClass.hInstance = GetModuleHandleA(nullptr);
  viewerClass.lpszClassName = "MS_WINHELP";
  RegisterClassA(&viewerClass);
  HWND viewer = CreateWindowExA(0, "MS_WINHELP", "stand-in", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                viewerClass.hInstance, nullptr);
  // Without it WinHelpA would start Wine's viewer: no F1 then.
  if (!Expect(viewer != nullptr && FindWindowA("MS_WINHELP", nullptr) == viewer,
              "the stand-in viewer is the one WinHelpA finds"))
    return;

  Console console;
  SetForegroundWindow(console.Window());
  SetFocus(console.Item(IDC_COMPUTER_TREE));
  Pump(200);
  PressF1();
  Expect(PumpUntil([] { return g_requests > 0; }, 10000), "F1 asks the help viewer");
  Expect(g_requests == 1, "once");
  if (g_request.size() < sizeof(HelpRequest)) {
    Expect(false, "the request holds a whole header");
    return;
  }
  HelpRequest header;
  std::memcpy(&header, g_request.data(), sizeof header);
  Expect(header.command == HELP_CONTEXT, "the request is for a topic");
  Expect(header.topic == 0x20000 + IDD_CONSOLE,
         "the console's topic: " + std::to_string(header.topic));
  std::string file = header.fileOffset < g_request.size()
                         ? std::string(g_request.c_str() + header.fileOffset)
                         : std::string();
  EXPECT_EQ_TEXT(file, AfxGetApp()->m_pszHelpFilePath, "the help file");
  Expect(file.size() > 4 && file.compare(file.size() - 4, 4, ".HLP") == 0 &&
             file.find('\\') != std::string::npos,
         "beside the executable, named after it");
  DestroyWindow(viewer);
}

const bool kAdded = AddGroup("help", &Help);

}  // namespace

}  // namespace tolvane::checks
