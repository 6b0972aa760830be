// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/advapi/registry.h"

#include <cctype>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend/backend.h"

namespace {

using tolvane::advapi::testing::OpenKeyCount;

// Exercises RegOpenKeyEx, RegQueryValue and RegCloseKey against an in-memory back end that starts
// with three keys. The fixture installs that back end before a test and resets it afterwards,
// comparing the count of open keys at both ends, so a test has to close what it opens. Reads that
// check a text go through the fixture's Read, which puts guard bytes around the buffer. The back
// end folds the path it is asked for to lower case but not its own keys, so keys must be added in
// lower case.
std::string Lower(std::string s) {
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // bytes above 0x7F have where char is signed.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

class FakeRegistry final : public tolvane::backend::RegistryBackend {
 public:
  // The two optionals answer two questions. An empty outer one means there is no such key; a
  // filled outer one around an empty inner one means the key exists without a default value, as
  // "htmlfile" does.
  std::optional<std::optional<std::string>> DefaultValue(const std::string& root,
                                                         const std::string& path) override {
    // Noted before any lookup and in the caller's spelling, so a test can see the path as it
    // arrived, even for a key that is not found.
    asked.push_back(root + ":" + path);
    if (root != "HKEY_CLASSES_ROOT") return std::nullopt;
    auto it = keys.find(Lower(path));
    if (it == keys.end()) return std::nullopt;
    return it->second;
  }
  std::map<std::string, std::optional<std::string>> keys;
  std::vector<std::string> asked;
};

class RegistryFace : public testing::Test {
 protected:
  void SetUp() override {
    m_registry->keys = {
        {".htm", "htmlfile"},
        {"htmlfile", std::nullopt},
        {"htmlfile\\shell\\open\\command", "\"/usr/bin/web\" -nohome \"%1\""},
    };
    // The fixture keeps its own pointer to the same object, so a test can still add keys after the
    // install.
    tolvane::backend::Backends backends;
    backends.registry = m_registry;
    tolvane::backend::InstallForTesting(backends);
    // The leak check works on the difference from this count, so keys open before the test do not
    // matter.
    m_openBefore = OpenKeyCount();
  }
  void TearDown() override {
    EXPECT_EQ(OpenKeyCount(), m_openBefore) << "a key was left open";
    tolvane::backend::ResetForTesting();
  }
  // Reads key's default value into a buffer of size bytes that sits between
  // guard bytes, and checks that nothing outside it was written.
  LONG Read(HKEY key, LPCSTR subKey, LONG size, std::string& text, LONG& sizeOut) {
    // For a size of 260 the vector holds 276 bytes: guards at 0 to 7, the buffer at 8 to 267,
    // guards again at 268 to 275.
    std::vector<char> memory(static_cast<std::size_t>(size) + 16, '#');
    char* buffer = memory.data() + 8;
    sizeOut = size;
    const LONG result = RegQueryValue(key, subKey, buffer, &sizeOut);
    for (std::size_t i = 0; i < 8; ++i) {
      EXPECT_EQ(memory[i], '#');
      EXPECT_EQ(memory[memory.size() - 1 - i], '#');
    }
    // The bound keeps the scan inside the buffer when no terminator was written. An untouched
    // buffer then gives a text of '#' characters, so an empty text proves that a terminator was
    // stored.
    text.assign(buffer, strnlen(buffer, static_cast<std::size_t>(size)));
    return result;
  }
  std::shared_ptr<FakeRegistry> m_registry = std::make_shared<FakeRegistry>();
  std::size_t m_openBefore = 0;
};

TEST_F(RegistryFace, OpensReadsAndClosesAKey) {
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, ".htm", 0, KEY_QUERY_VALUE, &key), ERROR_SUCCESS);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(OpenKeyCount(), m_openBefore + 1);
  std::string text;
  LONG size = 0;
  EXPECT_EQ(Read(key, nullptr, 260, text, size), ERROR_SUCCESS);
  EXPECT_EQ(text, "htmlfile");
  // Eight characters and the terminator.
  EXPECT_EQ(size, 9);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(OpenKeyCount(), m_openBefore);
}

TEST_F(RegistryFace, SubkeysAreFoundBelowAnOpenedKey) {
  HKEY type = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, "htmlfile", 0, KEY_QUERY_VALUE, &type), ERROR_SUCCESS);
  std::string text;
  LONG size = 0;
  // A key without a default value reads as an empty text.
  EXPECT_EQ(Read(type, "", 260, text, size), ERROR_SUCCESS);
  EXPECT_EQ(text, "");
  EXPECT_EQ(size, 1);
  EXPECT_EQ(Read(type, "shell\\open\\command", 260, text, size), ERROR_SUCCESS);
  EXPECT_EQ(text, "\"/usr/bin/web\" -nohome \"%1\"");

  HKEY command = nullptr;
  ASSERT_EQ(RegOpenKeyEx(type, "Shell\\Open\\Command", 0, KEY_QUERY_VALUE, &command),
            ERROR_SUCCESS);
  // The path asked for is the opened key's path, a backslash and the subkey, with the caller's
  // capitals kept.
  EXPECT_EQ(m_registry->asked.back(), "HKEY_CLASSES_ROOT:htmlfile\\Shell\\Open\\Command");
  EXPECT_EQ(RegCloseKey(command), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(type), ERROR_SUCCESS);
}

TEST_F(RegistryFace, AMissingKeyIsFileNotFound) {
  // Starts as a value other than null, so the check below proves that the failed open cleared it.
  HKEY key = reinterpret_cast<HKEY>(std::intptr_t{1});
  EXPECT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, ".html", 0, KEY_QUERY_VALUE, &key),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key, nullptr);
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, ".htm", 0, KEY_QUERY_VALUE, &key),
            ERROR_FILE_NOT_FOUND);
  std::string text;
  LONG size = 0;
  EXPECT_EQ(Read(HKEY_CLASSES_ROOT, "nosuch\\key", 260, text, size), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryFace, AValueMustFitWithItsTerminator) {
  struct Case {
    std::size_t length;
    LONG expected;
  };
  // The buffer has 260 bytes: 259 characters and a terminator just fit, 260 characters need 261.
  const Case cases[] = {
      {0, ERROR_SUCCESS}, {259, ERROR_SUCCESS}, {260, ERROR_MORE_DATA}, {1000, ERROR_MORE_DATA}};
  for (const Case& c : cases) {
    const std::string value(c.length, 'v');
    m_registry->keys["long"] = value;
    std::string text;
    LONG size = 0;
    EXPECT_EQ(Read(HKEY_CLASSES_ROOT, "long", 260, text, size), c.expected) << c.length;
    // The needed size is reported on failure too, 1001 for 1000 characters, so a caller can
    // enlarge its buffer and try again.
    EXPECT_EQ(size, static_cast<LONG>(c.length + 1)) << c.length;
    // Too small a buffer never hands back a cut text as if it were whole.
    EXPECT_EQ(text, c.expected == ERROR_SUCCESS ? value : "") << c.length;
  }
}

TEST_F(RegistryFace, WithoutABufferOnlyTheSizeIsReported) {
  LONG size = 0;
  EXPECT_EQ(RegQueryValue(HKEY_CLASSES_ROOT, ".htm", nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 9);
  char buffer[16];
  EXPECT_EQ(RegQueryValue(HKEY_CLASSES_ROOT, ".htm", buffer, nullptr), ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryFace, HandlesThatAreNotOpenAreRefused) {
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, ".htm", 0, KEY_QUERY_VALUE, &key), ERROR_SUCCESS);
  ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  const HKEY never = reinterpret_cast<HKEY>(std::intptr_t{0x4242});
  // One handle was open and has been closed, the other was not obtained from an open here; both
  // must be refused by all three calls.
  for (HKEY bad : {key, never}) {
    char buffer[260];
    LONG size = sizeof buffer;
    HKEY sub = nullptr;
    EXPECT_EQ(RegQueryValue(bad, nullptr, buffer, &size), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegOpenKeyEx(bad, "x", 0, KEY_QUERY_VALUE, &sub), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(bad), ERROR_INVALID_HANDLE);
  }
  // The predefined roots are always open, and closing one does nothing.
  EXPECT_EQ(RegCloseKey(HKEY_CLASSES_ROOT), ERROR_SUCCESS);
}

TEST_F(RegistryFace, ReadingAValueNeedsTheRightToQueryIt) {
  HKEY key = nullptr;
  // Opening with no rights succeeds; the right to query is checked only when the value is read.
  ASSERT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, ".htm", 0, 0, &key), ERROR_SUCCESS);
  char buffer[260];
  LONG size = sizeof buffer;
  EXPECT_EQ(RegQueryValue(key, nullptr, buffer, &size), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

}  // namespace
