// SPDX-License-Identifier: GPL-3.0-or-later
// The texts and list pictures of service states and start types.

#include "console/console.h"

// Turns the service state and start type codes of the Windows service API into a text and a
// picture index, both handed back through reference parameters. Neither function reads or changes
// members of the dialog. States use the indexes 2, 3 and 5 and start types 0, 1, 4, 6, 7 and 8, so
// no picture stands for both.
void CServiceConsoleDlg::GetStateText(DWORD state, CString& text, int& image) {
  switch (state) {
    case SERVICE_STOPPED:
      text = "Not running";
      image = 3;
      break;
    case SERVICE_START_PENDING:
      text = "Starting";
      // Picture 5 serves the four pending states and the paused one, so only the text tells these
      // apart.
      image = 5;
      break;
    case SERVICE_STOP_PENDING:
      text = "Stopping";
      image = 5;
      break;
    case SERVICE_RUNNING:
      text = "Running";
      image = 2;
      break;
    case SERVICE_CONTINUE_PENDING:
      text = "Pending";
      image = 5;
      break;
    case SERVICE_PAUSE_PENDING:
      text = "Pause is pending";
      image = 5;
      break;
    case SERVICE_PAUSED:
      text = "Paused";
      image = 5;
      break;
    default:
      break;  // no entry: the caller's text and picture stay
  }
}

void CServiceConsoleDlg::GetStartTypeText(DWORD startType, CString& text, int& image) {
  switch (startType) {
    case SERVICE_BOOT_START:
      text = "Boot";
      image = 8;
      break;
    case SERVICE_SYSTEM_START:
      text = "System";
      image = 7;
      break;
    case SERVICE_AUTO_START:
      text = "Automatic";
      image = 4;
      break;
    case SERVICE_DEMAND_START:
      text = "Manual";
      image = 1;
      break;
    case SERVICE_DISABLED:
      text = "Disabled";
      image = 6;
      break;
    // Unlike GetStateText, an unlisted code overwrites both outputs here, so nothing the caller
    // put there survives.
    default:
      text = "Unknown";
      image = 0;
      break;
  }
}
