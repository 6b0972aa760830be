// SPDX-License-Identifier: GPL-3.0-or-later
// The state table and the start-type table.
#include <gtest/gtest.h>

#include "tests/services/console_harness.h"

namespace tolvane::testing {
namespace {

// In kBefore below, the value is unused, and text and image are what the variables hold before the
// call.
struct Entry {
  DWORD value;
  const char* text;
  int image;
};

TEST(ServiceTables, EveryStateOfTheTableReplacesTextAndPicture) {
  const Entry kStates[] = {
      {SERVICE_STOPPED, "Not running", 3},
      {SERVICE_START_PENDING, "Starting", 5},
      {SERVICE_STOP_PENDING, "Stopping", 5},
      {SERVICE_RUNNING, "Running", 2},
      {SERVICE_CONTINUE_PENDING, "Pending", 5},
      {SERVICE_PAUSE_PENDING, "Pause is pending", 5},
      {SERVICE_PAUSED, "Paused", 5},
  };
  TestConsole console;
  for (const Entry& entry : kStates) {
    // Neither this text nor picture 9 belongs to an entry, so a lookup that leaves either one
    // unwritten fails.
    CString text = "previous text";
    int image = 9;
    console.GetStateText(entry.value, text, image);
    EXPECT_STREQ(text, entry.text) << "state " << entry.value;
    EXPECT_EQ(image, entry.image) << "state " << entry.value;
  }
}

TEST(ServiceTables, AStateOutsideTheTableLeavesTextAndPictureAsTheyWere) {
  const Entry kBefore[] = {{0, "", 0}, {0, "", 7}, {0, "Running", 2}};
  TestConsole console;
  // The table covers states 1 to 7, so 0 and 8 are its nearest neighbours outside. The two largest
  // values would turn negative in a signed index or comparison, and slip past a check of the upper
  // bound alone.
  for (DWORD state : {0u, 8u, 9u, 0x80000000u, 0xFFFFFFFFu}) {
    for (const Entry& before : kBefore) {
      CString text = before.text;
      int image = before.image;
      console.GetStateText(state, text, image);
      EXPECT_STREQ(text, before.text) << "state " << state;
      EXPECT_EQ(image, before.image) << "state " << state;
    }
  }
}

TEST(ServiceTables, EveryStartTypeWritesTextAndPicture) {
  // Start types run from 0 to 4, and 5 is the first one past the end. Unlike an unknown state, an
  // unknown start type must overwrite both variables, with "Unknown" and 0.
  const Entry kStartTypes[] = {
      {SERVICE_BOOT_START, "Boot", 8},      {SERVICE_SYSTEM_START, "System", 7},
      {SERVICE_AUTO_START, "Automatic", 4}, {SERVICE_DEMAND_START, "Manual", 1},
      {SERVICE_DISABLED, "Disabled", 6},    {5, "Unknown", 0},
      {0x80000000u, "Unknown", 0},          {0xFFFFFFFFu, "Unknown", 0},
  };
  TestConsole console;
  for (const Entry& entry : kStartTypes) {
    CString text = "previous text";
    int image = 9;
    console.GetStartTypeText(entry.value, text, image);
    EXPECT_STREQ(text, entry.text) << "start type " << entry.value;
    EXPECT_EQ(image, entry.image) << "start type " << entry.value;
  }
}

}  // namespace
}  // namespace tolvane::testing
