// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the console offscreen into PNG files: the first view, the view with
// a computer of the demo network selected, and the Service Info box of a
// service with dependencies.
//
//   tolvane-screenshot <folder> [network.json]

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTimer>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/app.h"
#include "console/console.h"
#include "platform/chooser/chooser.h"
#include "platform/com/com.h"
#include "platform/win32/startup.h"
#include "platform/win32/testing.h"

namespace {

std::string g_folder;
bool g_ok = true;

// Writes the window's picture and says what it shows: the window's size in
// the pixels the program sees, the picture's size in the display's pixels,
// and the font file that draws its text.
void Save(HWND window, const char* name) {
  QApplication::processEvents();
  std::string path = g_folder + "/" + name;
  RECT client{};
  QImage written;
  if (::GetClientRect(window, &client) &&
      tolvane::win32::testing::SaveWindowPicture(window, path.c_str()) &&
      written.load(QString::fromStdString(path))) {
    std::printf("wrote %s: %ldx%ld logical, %dx%d pixels, text in %s\n", path.c_str(),
                static_cast<long>(client.right - client.left),
                static_cast<long>(client.bottom - client.top), written.width(), written.height(),
                tolvane::win32::testing::FontFileDrawing(window).c_str());
  } else {
    std::fprintf(stderr, "tolvane-screenshot: could not write %s\n", path.c_str());
    g_ok = false;
  }
}

// The first computer whose manager opens, and in its list the first row whose
// service has dependencies.
bool SelectDemoService(CWnd& console) {
  CTreeCtrl* tree = static_cast<CTreeCtrl*>(console.GetDlgItem(IDC_COMPUTER_TREE));
  CListCtrl* list = static_cast<CListCtrl*>(console.GetDlgItem(IDC_SERVICE_LIST));
  HTREEITEM root = tree->GetRootItem();
  for (HTREEITEM item = tree->GetChildItem(root); item != nullptr;
       item = tree->GetNextSiblingItem(item)) {
    tree->SelectItem(item);
    QApplication::processEvents();
    for (int row = 0; row < list->GetItemCount(); ++row) {
      auto service = reinterpret_cast<SC_HANDLE>(list->GetItemData(row));
      DWORD needed = 0;
      QueryServiceConfigA(service, nullptr, 0, &needed);
      if (needed == 0) continue;
      std::string buffer(needed, '\0');
      auto* config = reinterpret_cast<LPQUERY_SERVICE_CONFIGA>(buffer.data());
      if (QueryServiceConfigA(service, config, needed, &needed) &&
          config->lpDependencies != nullptr && *config->lpDependencies != '\0') {
        list->SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        return true;
      }
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: tolvane-screenshot <folder> [network.json]\n");
    return 2;
  }
  g_folder = argv[1];
  QDir().mkpath(QString::fromStdString(g_folder));
  std::string network =
      argc > 2 ? argv[2] : std::string(TOLVANE_SOURCE_DIR) + "/examples/demo-network.json";
  setenv("TOLVANE_SIMULATED_NETWORK", network.c_str(), 1);
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  std::setlocale(LC_CTYPE, "C.UTF-8");

  std::string error;
  if (!tolvane::chooser::ChooseBackends(error)) {
    std::fprintf(stderr, "tolvane-screenshot: %s\n", error.c_str());
    return 2;
  }
  tolvane::win32::StartWindowSystem(argc, argv);
  AfxInitializeFramework();
  theApp.SetNamesFromExecutable();
  CoInitialize(nullptr);
  theApp.SetDialogBkColor(RGB(192, 192, 192), RGB(0, 0, 0));

  {
    CServiceConsoleDlg console;
    theApp.m_pMainWnd = &console;
    QTimer::singleShot(0, [&]() {
      Save(console.m_hWnd, "console.png");
      if (SelectDemoService(console)) {
        Save(console.m_hWnd, "console-demo.png");
        // The Service Info box runs its own loop; it is pictured from there.
        QTimer::singleShot(0, [&]() {
          if (HWND info = tolvane::win32::testing::ShownWindowTitled("Service Info")) {
            Save(info, "service-info.png");
            ::SendMessage(info, WM_CLOSE, 0, 0);
          } else {
            std::fprintf(stderr, "tolvane-screenshot: the Service Info box did not show\n");
            g_ok = false;
          }
        });
        console.GetDlgItem(IDC_INFO)->SendMessage(BM_CLICK);
      } else {
        std::fprintf(stderr, "tolvane-screenshot: no service with dependencies in the network\n");
        g_ok = false;
      }
      console.EndDialog(IDCANCEL);
    });
    console.DoModal();
    theApp.m_pMainWnd = nullptr;
  }
  CoUninitialize();
  tolvane::win32::StopWindowSystem();
  return g_ok ? 0 : 1;
}
