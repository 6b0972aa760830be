// SPDX-License-Identifier: GPL-3.0-or-later
// A small harness for the checks of the Windows build, which run under Wine
// where no test framework of ours is built. A check group is a function;
// each failed expectation prints a line, and the group fails if any did.
// Lines starting with "Wine:" say where Wine differs from the documented
// platform and the check follows Wine.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace tolvane::checks {

inline int& Failures() {
  static int failures = 0;
  return failures;
}

inline bool Expect(bool condition, const std::string& what) {
  if (!condition) {
    std::printf("FAIL: %s\n", what.c_str());
    ++Failures();
  }
  return condition;
}

inline void Note(const std::string& text) { std::printf("%s\n", text.c_str()); }

// A check group and the name it is run by (checks.exe NAME [ARGUMENTS]).
struct Group {
  const char* name;
  void (*run)(int argc, char** argv);
};

inline std::vector<Group>& Groups() {
  static std::vector<Group> groups;
  return groups;
}

inline bool AddGroup(const char* name, void (*run)(int, char**)) {
  Groups().push_back(Group{name, run});
  return true;
}

}  // namespace tolvane::checks

#define EXPECT_EQ_TEXT(actual, expected, what)                                                \
  ::tolvane::checks::Expect(std::string(actual) == std::string(expected),                     \
                            std::string(what) + ": \"" + std::string(actual) + "\", not \"" + \
                                std::string(expected) + "\"")
