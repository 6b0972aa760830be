// SPDX-License-Identifier: GPL-3.0-or-later
// Reading network descriptions: what a well-formed file gives, and that
// every fault names the file, the line and the field and yields nothing.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/sim/sim.h"

namespace tolvane::sim {
namespace {

// Checks that the reader turns a network file into a full description, fills in what the file
// leaves out, and refuses faulty text with an exact message. Tables of faulty texts go through
// ParseText, which gives either a description or nothing and an error; LoadText and LoadFile must
// likewise give no back ends. Faults in the text are reported as file, line and field path, and a
// file that cannot be read as its path and a reason. The last test makes its own temporary files
// and removes them at its end.
TEST(NetworkFile, ReadsEveryFieldAndFillsTheDefaults) {
  // In a raw string the escapes reach the reader undecoded. The local computer is spelled with an
  // escape and the computer itself with plain UTF-8, so the two match only if the reader decodes
  // names before it compares them.
  const char* text = R"({
    "comment": "every field once",
    "localComputer": "BJ\u00d8RK",
    "version": "0x80000A04",
    "browser": {"moreDataAfter": 1},
    "computers": [
      {"name": "ALDER", "services": [{"name": "Plain"}], "drivers": [{"name": "disk"}]},
      {"name": "BJØRK", "nt": false, "reachable": false, "refuseFullAccess": true,
       "platformId": 400,
       "services": [
         {"name": "Full", "displayName": "Full \ud83d\ude00", "type": "shared",
          "state": 9, "startType": "disabled", "errorControl": "severe",
          "binaryPath": "C:\\bin\\full.exe -x", "loadOrderGroup": "Base", "tagId": 7,
          "startName": ".\\svc", "dependencies": ["Plain", "+Group"],
          "accepts": ["pauseContinue"], "pendingReads": 3, "failsToStart": true,
          "openRefused": true, "configUnreadable": 1069, "configGrows": " -v",
          "refuseStart": true, "refuseControl": 1051, "appearsAfterListings": 2},
         {"name": "NoAccount", "startName": null, "configGrows": true}],
       "drivers": [{"name": "fs", "type": "fileSystem", "accepts": []}]}
    ],
    "registry": {"HKEY_CLASSES_ROOT\\.htm": "htmlfile", "hkey_classes_root\\empty": null},
    "shell": {"executeResult": 31, "execute": {"mailto:x": 2},
              "spawnResult": 0, "spawn": {"/usr/bin/browser": 35}}
  })";
  std::string error;
  std::optional<NetworkSpec> spec = ParseText(text, "t.json", error);
  ASSERT_TRUE(spec) << error;

  EXPECT_EQ(spec->localComputer, std::optional<std::string>("BJ\xC3\x98RK"));
  // JSON has no hexadecimal numbers, so the version may also be a text such as this one.
  EXPECT_EQ(spec->version, 0x80000A04u);
  // The file gives the browser only "moreDataAfter"; running is the default.
  EXPECT_TRUE(spec->browser.running);
  EXPECT_EQ(spec->browser.moreDataAfter, std::optional<DWORD>(1));
  ASSERT_EQ(spec->computers.size(), 2u);

  const ComputerSpec& alder = spec->computers[0];
  EXPECT_TRUE(alder.nt);
  EXPECT_TRUE(alder.reachable);
  EXPECT_FALSE(alder.refuseFullAccess);
  EXPECT_EQ(alder.platformId, 500u);
  ASSERT_EQ(alder.services.size(), 2u);  // services first, then drivers
  // Only the name was written here, so the following checks show the defaults: the display name
  // copies the name, and type, state, start type and error control stand for own, stopped, manual
  // and normal.
  const ServiceSpec& plain = alder.services[0];
  EXPECT_EQ(plain.name, "Plain");
  EXPECT_EQ(plain.displayName, "Plain");
  EXPECT_EQ(plain.type, 0x10u);
  EXPECT_EQ(plain.state, 1u);
  EXPECT_EQ(plain.startType, 3u);
  EXPECT_EQ(plain.errorControl, 1u);
  EXPECT_FALSE(plain.startName);
  EXPECT_TRUE(plain.dependencies.empty());
  EXPECT_TRUE(plain.acceptsStop);
  EXPECT_FALSE(plain.acceptsPauseContinue);
  EXPECT_EQ(alder.services[1].name, "disk");
  // Drivers share the vector with the services. What sets them apart is the type, which defaults
  // to 0x01 for an entry of the "drivers" list.
  EXPECT_EQ(alder.services[1].type, 0x01u);

  const ComputerSpec& bjork = spec->computers[1];
  EXPECT_EQ(bjork.name, "BJ\xC3\x98RK");
  EXPECT_FALSE(bjork.nt);
  EXPECT_FALSE(bjork.reachable);
  EXPECT_TRUE(bjork.refuseFullAccess);
  EXPECT_EQ(bjork.platformId, 400u);
  ASSERT_EQ(bjork.services.size(), 3u);
  const ServiceSpec& full = bjork.services[0];
  // The two escapes form a surrogate pair and must become one character of four bytes; encoding
  // each half alone would give invalid UTF-8.
  EXPECT_EQ(full.displayName, "Full \xF0\x9F\x98\x80");
  EXPECT_EQ(full.type, 0x20u);
  // A number is taken as it stands, even one that none of the named states has.
  EXPECT_EQ(full.state, 9u);
  EXPECT_EQ(full.startType, 4u);
  EXPECT_EQ(full.errorControl, 2u);
  EXPECT_EQ(full.binaryPath, "C:\\bin\\full.exe -x");
  EXPECT_EQ(full.loadOrderGroup, "Base");
  EXPECT_EQ(full.tagId, 7u);
  EXPECT_EQ(full.startName, std::optional<std::string>(".\\svc"));
  EXPECT_EQ(full.dependencies, (std::vector<std::string>{"Plain", "+Group"}));
  // A written "accepts" list replaces the default and does not add to it, so naming only
  // pauseContinue turns stop off.
  EXPECT_FALSE(full.acceptsStop);
  EXPECT_TRUE(full.acceptsPauseContinue);
  EXPECT_EQ(full.pendingReads, 3u);
  EXPECT_TRUE(full.failsToStart);
  EXPECT_TRUE(full.openRefused);
  EXPECT_EQ(full.configUnreadable, 1069u);
  EXPECT_EQ(full.configGrowth, " -v");
  // For a refusal, true means error 5, while a number such as the 1051 below is the error itself.
  EXPECT_EQ(full.startRefused, 5u);
  EXPECT_EQ(full.controlRefused, 1051u);
  EXPECT_EQ(full.appearsAfterListings, 2u);
  // A null account in the file reads the same as one left out.
  EXPECT_FALSE(bjork.services[1].startName);
  // With true the reader picks the added text itself, so only its presence is checked.
  EXPECT_FALSE(bjork.services[1].configGrowth.empty());
  // The driver stands at index 2, after both services.
  EXPECT_EQ(bjork.services[2].type, 0x02u);
  EXPECT_FALSE(bjork.services[2].acceptsStop);

  // A key with a null value still counts as a key.
  EXPECT_EQ(spec->registry.size(), 2u);
  EXPECT_EQ(spec->shell.executeResult, 31);
  EXPECT_EQ(spec->shell.execute.at("mailto:x"), 2);
  EXPECT_EQ(spec->shell.spawnResult, 0u);
  EXPECT_EQ(spec->shell.spawn.at("/usr/bin/browser"), 35u);
}

TEST(NetworkFile, AnEmptyObjectIsAnEmptyNetwork) {
  std::string error;
  std::optional<NetworkSpec> spec = ParseText("{}", "t.json", error);
  ASSERT_TRUE(spec) << error;
  EXPECT_TRUE(spec->computers.empty());
  // An absent "shell" object still leaves codes to answer with, 42 for execute and 33 for spawn.
  EXPECT_EQ(spec->shell.executeResult, 42);
  EXPECT_EQ(spec->shell.spawnResult, 33u);
  EXPECT_EQ(spec->version, 0u);
}

// Only pointers are held, so strings built at run time, such as the deep text and its message,
// must outlive the table. A text with a zero byte cannot be carried this way, as it would end
// there.
struct BadFile {
  const char* text;
  const char* message;  // the whole message, or its beginning when it ends in "..."
};

// Wraps one service (or driver) of one computer, on line 2.
std::string OneService(const std::string& fields, const char* list = "services") {
  return std::string("{\"computers\": [{\"name\": \"A\", \"") + list + "\": [\n{\"name\": \"s\", " +
         fields + "}]}]}";
}

TEST(NetworkFile, EveryFaultNamesFileLineAndField) {
  // A hundred nested lists go past the depth limit. The expected message stops at 64 index steps,
  // the depth at which reading is given up.
  const std::string deep = std::string(100, '[') + std::string(100, ']');
  std::string deepMessage = "t.json:1: ";
  for (int i = 0; i < 64; ++i) deepMessage += "[0]";
  deepMessage += ": nested too deeply";
  const BadFile cases[] = {
      {"{\"computers\": [\n  {\"name\": \"A\"}\n  {\"name\": \"B\"}]}",
       "t.json:3: computers[0]: expected ',' or ']' after the value"},
      {"{\"computers\": [],\n}", "t.json:2: a comma before '}' is not allowed"},
      {"{\"computers\": [{\"name\": \"A\",\n \"servcies\": []}]}",
       "t.json:2: computers[0].servcies: unknown field (the fields here are name, nt, ..."},
      {"{\"computers\": [\n",
       "t.json:2: computers[0]: expected a value, found the end of the file"},
      {"{\"a\": 1,\n \"a\": 2}", "t.json:2: a: field given twice"},
      {"{\"computers\": [{\"name\": \"A\nB\"}]}",
       "t.json:1: computers[0].name: a text without its closing '\"' on its line"},
      {"{\"computers\": [{\"name\": \"\\u0000\"}]}",
       "t.json:1: computers[0].name: a zero character cannot be part of a text"},
      {"{\"computers\": [{\"name\": \"\xC3\"}]}",
       "t.json:1: computers[0].name: the text is not valid UTF-8"},
      {"{\"computers\": [{\"name\": \"\xC0\xAF\"}]}",
       "t.json:1: computers[0].name: the text is not valid UTF-8"},
      {"{\"computers\": [{\"name\": \"\\ud800x\"}]}",
       "t.json:1: computers[0].name: a high surrogate \\u escape without a low one after it"},
      {"{\"computers\": [{\"name\": \"C:\\qbin\"}]}",
       "t.json:1: computers[0].name: unknown escape \\q (a backslash itself is written \\\\)"},
      {"{\"version\": 01}", "t.json:1: version: a number may not begin with 0"},
      {"{\"computers\": [] } x", "t.json:1: unexpected text after the end of the document"},
      {"[]", "t.json:1: the document: expected an object ({...})"},
      {deep.c_str(), deepMessage.c_str()},
      {"{\"computers\": [{\"nt\": true}]}", "t.json:1: computers[0].name: missing"},
      {"{\"computers\": [{\"name\": \"\"}]}",
       "t.json:1: computers[0].name: a name cannot be empty"},
      {"{\"computers\": [{\"name\": \"A\", \"nt\": \"yes\"}]}",
       "t.json:1: computers[0].nt: expected true or false"},
      {"{\"computers\": {\"name\": \"A\"}}", "t.json:1: computers: expected a list ([...])"},
      {"{\"localComputer\": \"NOPE\", \"computers\": [{\"name\": \"A\"}]}",
       "t.json:1: localComputer: no computer is called \"NOPE\""},
      {"{\"version\": \"0x1G\"}", "t.json:1: version: expected a number, or a text such as..."},
      {"{\"browser\": {\"error\": 6118}}",
       "t.json:1: browser.error: an error needs \"running\": false"},
      {"{\"browser\": {\"running\": false, \"error\": 234}}",
       "t.json:1: browser.error: a partial list is written \"moreDataAfter\""},
      {"{\"registry\": {\"HKEY_CLASSES\\\\.htm\": \"x\"}}",
       "t.json:1: registry.HKEY_CLASSES\\.htm: a key path begins with..."},
      {"{\"registry\": {\"HKEY_CLASSES_ROOT\\\\.htm\": \"x\", \"hkey_classes_root\\\\.HTM\": "
       "\"y\"}}",
       "t.json:1: registry.hkey_classes_root\\.HTM: key given twice..."},
      {"{\"shell\": {\"execute\": {\"x\": \"42\"}}}",
       "t.json:1: shell.execute.x: expected a whole number"},
  };
  for (const BadFile& bad : cases) {
    std::string error;
    EXPECT_FALSE(ParseText(bad.text, "t.json", error)) << bad.text;
    std::string expected = bad.message;
    // A message that ends in three dots is compared only up to them, for texts whose full wording
    // is long; other messages must match to the last character.
    if (expected.size() > 3 && expected.compare(expected.size() - 3, 3, "...") == 0) {
      expected.resize(expected.size() - 3);
      EXPECT_EQ(error.substr(0, expected.size()), expected) << bad.text;
    } else {
      EXPECT_EQ(error, expected) << bad.text;
    }
  }
}

TEST(NetworkFile, EveryServiceFaultNamesItsField) {
  // Full strings and not pointers are stored, because OneService returns temporaries that would be
  // gone after the initializer. Some rows show less obvious rules: a driver may accept stop, so
  // only index 1 of its list is at fault; a refusal code of 0 is rejected, since 0 means success
  // elsewhere; and "Disk" and "disk" clash although one is a service and the other a driver.
  const std::pair<std::string, std::string> cases[] = {
      {OneService("\"startType\": \"sometimes\""),
       "t.json:2: computers[0].services[0].startType: expected one of boot, system, "
       "automatic, manual, disabled, or a number"},
      {OneService("\"state\": \"started\""),
       "t.json:2: computers[0].services[0].state: expected one of stopped, startPending, "
       "stopPending, running, continuePending, pausePending, paused, or a number"},
      {OneService("\"errorControl\": true"),
       "t.json:2: computers[0].services[0].errorControl: expected one of ignore, normal, "
       "severe, critical, or a number"},
      {OneService("\"type\": \"kernel\""),
       "t.json:2: computers[0].services[0].type: expected one of own or shared "
       "(drivers are listed under \"drivers\")"},
      {OneService("\"type\": \"own\"", "drivers"),
       "t.json:2: computers[0].drivers[0].type: expected one of kernel, fileSystem or "
       "recognizer (services are listed under \"services\")"},
      {OneService("\"accepts\": [\"stop\", \"pauseContinue\"]", "drivers"),
       "t.json:2: computers[0].drivers[0].accepts[1]: drivers accept no pause"},
      {OneService("\"accepts\": [\"shutdown\"]"),
       "t.json:2: computers[0].services[0].accepts[0]: expected stop or pauseContinue"},
      {OneService("\"dependencies\": [\"RemoteCall\", \"+\"]"),
       "t.json:2: computers[0].services[0].dependencies[1]: a dependency needs a name (a "
       "group is written \"+Name\")"},
      {OneService("\"pendingReads\": -1"),
       "t.json:2: computers[0].services[0].pendingReads: expected a whole number from 0 to "
       "4294967295"},
      {OneService("\"tagId\": 1.5"),
       "t.json:2: computers[0].services[0].tagId: expected a whole number from 0 to 4294967295"},
      {OneService("\"refuseStart\": 0"),
       "t.json:2: computers[0].services[0].refuseStart: expected true, false or an error "
       "code other than 0"},
      {OneService("\"configGrows\": \"\""),
       "t.json:2: computers[0].services[0].configGrows: expected true, false or the text the "
       "binary path grows by"},
      {OneService("\"startName\": 5"),
       "t.json:2: computers[0].services[0].startName: expected a text in double quotes"},
      {OneService("\"displayname\": \"x\""),
       "t.json:2: computers[0].services[0].displayname: unknown field (the fields here are "
       "name, displayName, type, state, startType, errorControl, binaryPath, loadOrderGroup, "
       "tagId, startName, dependencies, accepts, pendingReads, failsToStart, openRefused, "
       "configUnreadable, configGrows, refuseStart, refuseControl, appearsAfterListings)"},
      {"{\"computers\": [{\"name\": \"A\", \"services\": [{\"name\": \"Disk\"}],\n"
       "\"drivers\": [{\"name\": \"disk\"}]}]}",
       "t.json:2: computers[0].drivers[0].name: another service or driver of A is already "
       "called \"disk\""},
  };
  for (const auto& [text, message] : cases) {
    std::string error;
    EXPECT_FALSE(ParseText(text, "t.json", error)) << text;
    EXPECT_EQ(error, message) << text;
  }
}

TEST(NetworkFile, AFaultAnywhereGivesNoBackEnds) {
  std::string error;
  // The wording is covered by the tables above; here it matters that the parser's error also comes
  // out of LoadText.
  EXPECT_FALSE(LoadText(OneService("\"startType\": \"sometimes\""), "t.json", error));
  EXPECT_NE(error.find("startType"), std::string::npos);

  // Cleared so that the next check cannot be met by text left over from the first call.
  error.clear();
  EXPECT_FALSE(LoadFile("/nonexistent/net.json", error));
  // Searching backwards from position 0 can only match at the start, so this tests a prefix and
  // leaves the system's own reason open.
  EXPECT_EQ(error.rfind("/nonexistent/net.json: cannot be read", 0), 0u) << error;
}

// A fault's text shows a control character of the file as an escape: a
// zero would end the text there, and others would speak to the terminal.
TEST(NetworkFile, AFaultShowsControlCharactersAsEscapes) {
  // The length is given because a plain literal would end at its zero byte. Seventeen characters
  // take in the zero, which is the sixteenth. In the second row the control character is written
  // as an escape in the file, gets decoded, and must be escaped again in the message.
  const std::pair<std::string, std::string> cases[] = {
      {std::string("{\"computers\": [\0]}", 17),
       "net.json:1: computers[0]: expected a value, found '\\x00'"},
      {"{\"computers\": [{\"name\": \"A\", \"b\\u0001c\": 1}]}",
       "net.json:1: computers[0].b\\x01c: unknown field (the fields here are name, nt, reachable, "
       "refuseFullAccess, platformId, services, drivers)"},
  };
  for (const auto& [text, expected] : cases) {
    std::string error;
    EXPECT_FALSE(ParseText(text, "net.json", error));
    EXPECT_EQ(error, expected);
  }
}

// Only a regular file of bounded size is read: a folder, a FIFO (which
// would wait for a writer) and a device (which would fill memory) are
// refused, and so is a file past the bound, each with its name and reason;
// a file within the bound that holds too many values is refused too.
TEST(NetworkFile, WhatIsNoNetworkFileIsNamedWithTheReasonItCannotBeRead) {
  const std::string folder = ::testing::TempDir();
  const std::string fifo = folder + "/tolvane-network-fifo";
  ::unlink(fifo.c_str());
  // Creating a FIFO fails if the path exists, so one left by an earlier run is unlinked first.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string big = folder + "/tolvane-network-big.json";
  const std::string arrays = folder + "/tolvane-network-arrays.json";
  {
    // The loop adds three bytes at a time and stops 16 to 14 bytes short of the bound. Four
    // closing characters keep the first file within it, while 64 more blanks put the second at
    // least 52 bytes past it.
    std::string text = "{\"computers\": [";
    while (text.size() < kNetworkFileBytes - 16) text += "[],";
    // Both streams are temporaries that close at the end of their statement, so the files are
    // complete before they are loaded.
    std::ofstream(arrays) << text << "[]]}";
    std::ofstream(big) << text << std::string(64, ' ') << "[]]}";
  }
  // The folder's reason is taken from strerror, so it matches the system's wording. In the last
  // row, counting the document and the list as values too, element 999998 is value number 1000001.
  const std::pair<std::string, std::string> cases[] = {
      {folder, ": cannot be read: " + std::string(std::strerror(EISDIR))},
      {fifo, ": cannot be read: not a regular file"},
      {"/dev/zero", ": cannot be read: not a regular file"},
      {big, ": cannot be read: larger than 16 MiB"},
      {arrays, ":1: computers[999998]: more values than a network file holds"},
  };
  for (const auto& [path, reason] : cases) {
    std::string error;
    EXPECT_FALSE(LoadFile(path, error));
    // The message must begin with the path exactly as it was passed in.
    EXPECT_EQ(error, path + reason);
  }
  // Only what this test made is removed; the folder and the device stay.
  for (const std::string& made : {fifo, big, arrays}) ::unlink(made.c_str());
}

}  // namespace
}  // namespace tolvane::sim
