// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated network behind the back-end interfaces: how services change
// state and refuse requests, what the computers, the browser, the registry
// and the shell answer, and the API tests use to look inside.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/sim/sim.h"

namespace tolvane::sim {
namespace {

using backend::Backends;

// Drives the simulated network through its back-end interfaces and checks result codes, states and
// lists. A typical test writes a small network as JSON, loads it, opens a computer's service
// manager, opens a service from it and reads its status. A pending state moves on by being read: a
// status query or a listing uses up one of its reads, so the number and order of reads decide what
// a test sees. Handles from one set of back ends work on the same network, while a new Load starts
// a separate one.
constexpr DWORD kAllTypes = 0x3B;
// Adds 1, which selects what is not stopped, and 2, which selects what is stopped. The type mask
// above joins the service bits 0x30 and the driver bits 0x0B in the same way.
constexpr DWORD kAllStates = 3;

// A fault in the text is reported with its message, but the test runs on with empty back ends,
// because the fatal assertions cannot be used in a function that returns a value.
Backends Load(const std::string& text) {
  std::string error;
  std::optional<Backends> backends = LoadText(text, "t.json", error);
  EXPECT_TRUE(backends) << error;
  return backends ? *backends : Backends{};
}

// A failed open is only reported here. Callers assert on the returned pointer before they use it.
std::unique_ptr<backend::ServiceManager> OpenManager(const Backends& backends,
                                                     const std::string& machine,
                                                     DWORD access = 0xF003F) {
  std::unique_ptr<backend::ServiceManager> manager;
  EXPECT_EQ(backends.services->OpenManager(machine, "ServicesActive", access, manager), 0u)
      << machine;
  return manager;
}

// The manager is destroyed on return while the service handle lives on, so tests built on this
// also rely on a service outliving the manager that opened it.
std::unique_ptr<backend::Service> OpenService(const Backends& backends, const std::string& machine,
                                              const std::string& name) {
  std::unique_ptr<backend::ServiceManager> manager = OpenManager(backends, machine);
  std::unique_ptr<backend::Service> service;
  if (manager) {
    EXPECT_EQ(manager->OpenService(name, 0xF01FF, service), 0u) << name;
  }
  return service;
}

// Calling this is not neutral: the listing uses up a pending read of the services it covers and
// counts as a listing for those that appear later.
std::vector<std::string> Names(backend::ServiceManager& manager, DWORD types,
                               DWORD states = kAllStates) {
  std::vector<backend::ServiceEntry> entries;
  EXPECT_EQ(manager.Enumerate(types, states, entries), 0u);
  std::vector<std::string> names;
  for (const auto& entry : entries) names.push_back(entry.name);
  return names;
}

// Each call uses up one pending read, so two calls in a row may give different states. PeekStatus
// looks without that effect.
DWORD Read(backend::Service& service) {
  backend::ServiceStatus status;
  EXPECT_EQ(service.QueryStatus(status), 0u);
  return status.currentState;
}

// ------------------------------------------------------------ state changes

constexpr DWORD kStart = 0;  // the request column: 0 start, else the control
// One row of the table: a service's fields, one request, its result code, and the states reported
// afterwards.
struct StateCase {
  const char* label;
  const char* fields;  // of the service "s" (or the driver, see below)
  DWORD request;
  DWORD result;
  // Its length also sets how many reads are made.
  std::vector<DWORD> reads;  // the states that the following reads report
  // Comes last with a default, so that rows for services can leave it out.
  bool driver = false;
};

TEST(SimulatedService, ChangesStateAndRefusesTheWayAServiceManagerDoes) {
  // With "pendingReads": 2 a start returns 0, the next two reads report 2 and the third 4. Without
  // that field an accepted request takes effect at once, but a pending state written in the file
  // then never ends. A start that fails still returns 0 and shows the failure only by falling back
  // to 1. A refused request changes nothing: the service in continuePending with two reads answers
  // 1061 to a stop and still goes 5, 5, 4.
  const StateCase cases[] = {
      {"start at once", R"("state": "stopped")", kStart, 0, {4, 4}},
      {"start through pending", R"("pendingReads": 2)", kStart, 0, {2, 2, 4}},
      {"start that fails", R"("pendingReads": 1, "failsToStart": true)", kStart, 0, {2, 1}},
      {"start that fails at once", R"("failsToStart": true)", kStart, 0, {1}},
      {"start while running", R"("state": "running")", kStart, 1056, {4}},
      {"start while pending", R"("state": "startPending")", kStart, 1056, {2}},
      {"start of a paused one", R"("state": "paused")", kStart, 1056, {7}},
      {"start when disabled", R"("startType": "disabled")", kStart, 1058, {1}},
      {"start refused", R"("refuseStart": true)", kStart, 5, {1}},
      {"start refused with an error", R"("refuseStart": 1069)", kStart, 1069, {1}},
      {"start of a driver", R"("state": "stopped")", kStart, 0, {4}, true},
      {"stop at once", R"("state": "running")", 1, 0, {1}},
      {"stop through pending", R"("state": "paused", "pendingReads": 1)", 1, 0, {3, 1}},
      {"stop while stopped", R"("state": "stopped")", 1, 1062, {1}},
      {"stop while pending", R"("state": "startPending")", 1, 1061, {2}},
      {"stop not accepted", R"("state": "running", "accepts": [])", 1, 1052, {4}},
      {"stop refused", R"("state": "running", "refuseControl": true)", 1, 5, {4}},
      {"stop of a driver", R"("state": "running")", 1, 0, {1}, true},
      {"pause", R"("state": "running", "accepts": ["pauseContinue"])", 2, 0, {7}},
      {"pause through pending",
       R"("state": "running", "accepts": ["pauseContinue"], "pendingReads": 1)",
       2,
       0,
       {6, 7}},
      {"pause of a paused one", R"("state": "paused", "accepts": ["pauseContinue"])", 2, 0, {7}},
      {"pause not accepted", R"("state": "running")", 2, 1052, {4}},
      {"pause of a driver", R"("state": "running")", 2, 1052, {4}, true},
      {"pause while stopped", R"("accepts": ["pauseContinue"])", 2, 1062, {1}},
      {"pause while pending",
       R"("state": "stopPending", "accepts": ["pauseContinue"])",
       2,
       1061,
       {3}},
      {"continue", R"("state": "paused", "accepts": ["pauseContinue"])", 3, 0, {4}},
      {"continue through pending",
       R"("state": "paused", "accepts": ["pauseContinue"], "pendingReads": 2)",
       3,
       0,
       {5, 5, 4}},
      {"continue of a running one",
       R"("state": "running", "accepts": ["pauseContinue"])",
       3,
       0,
       {4}},
      {"continue refused",
       R"("state": "paused", "accepts": ["pauseContinue"],
         "refuseControl": 1051)",
       3,
       1051,
       {7}},
      {"interrogate", R"("state": "running")", 4, 0, {4}},
      {"interrogate while stopped", R"("state": "stopped")", 4, 1062, {1}},
      {"a pending state of the file with no reads never ends",
       R"("state": "pausePending")",
       kStart,
       1056,
       {6, 6, 6}},
      {"a pending state of the file ends after its reads",
       R"("state": "continuePending", "pendingReads": 2)",
       1,
       1061,
       {5, 5, 4}},
      {"a state outside 1 to 7, start", R"("state": 99)", kStart, 1056, {99}},
      {"a state outside 1 to 7, stop", R"("state": 99)", 1, 1061, {99}},
  };
  for (const StateCase& c : cases) {
    SCOPED_TRACE(c.label);
    // The list an entry stands in decides whether it is a service or a driver, so driver rows need
    // the other list.
    std::string list = c.driver ? "drivers" : "services";
    // Every row loads a network of its own, so no state carries over from the row before.
    Backends backends = Load(R"({"computers": [{"name": "A", ")" + list + R"(": [{"name": "s", )" +
                             c.fields + "}]}]}");
    std::unique_ptr<backend::Service> service = OpenService(backends, "A", "s");
    ASSERT_TRUE(service);
    backend::ServiceStatus reply;
    // The state is checked through the reads below and not through the reply, as Start gives none.
    DWORD result = c.request == kStart ? service->Start() : service->Control(c.request, reply);
    EXPECT_EQ(result, c.result);
    std::vector<DWORD> reads;
    // The reads are what moves a pending state on, so exactly as many are made as the row expects.
    for (std::size_t i = 0; i < c.reads.size(); ++i) reads.push_back(Read(*service));
    EXPECT_EQ(reads, c.reads);
  }
}

TEST(SimulatedService, ReportsWhatAPendingStateNeeds) {
  Backends backends = Load(R"({"computers": [{"name": "A", "services": [
      {"name": "s", "accepts": ["stop", "pauseContinue"], "pendingReads": 2},
      {"name": "broken", "pendingReads": 1, "failsToStart": true}]}]})");
  std::unique_ptr<backend::Service> service = OpenService(backends, "A", "s");
  ASSERT_TRUE(service);
  ASSERT_EQ(service->Start(), 0u);
  backend::ServiceStatus first, second, settled;
  // Order matters here: the first two queries use up the two pending reads, and the third finds
  // the service settled.
  service->QueryStatus(first);
  service->QueryStatus(second);
  service->QueryStatus(settled);
  EXPECT_EQ(first.currentState, 2u);
  // While pending, the service accepts no control at all; once settled it reports 0x3, stop (1)
  // and pause or continue (2) together.
  EXPECT_EQ(first.controlsAccepted, 0u);
  EXPECT_GT(first.waitHint, 0u);
  // A caller that waits takes a rising check point as progress, so it has to grow from one read to
  // the next.
  EXPECT_GT(second.checkPoint, first.checkPoint);
  EXPECT_EQ(settled.currentState, 4u);
  EXPECT_EQ(settled.serviceType, 0x10u);
  EXPECT_EQ(settled.controlsAccepted, 0x3u);
  EXPECT_EQ(settled.checkPoint, 0u);
  EXPECT_EQ(settled.waitHint, 0u);

  backend::ServiceStatus reply;
  ASSERT_EQ(service->Control(2, reply), 0u);
  EXPECT_EQ(reply.currentState, 6u);  // the reply tells the state without a read

  std::unique_ptr<backend::Service> broken = OpenService(backends, "A", "broken");
  ASSERT_TRUE(broken);
  // The start is accepted, and the failure shows only in later reads: one pending with exit code
  // 0, then stopped with 1067.
  ASSERT_EQ(broken->Start(), 0u);
  broken->QueryStatus(first);
  broken->QueryStatus(settled);
  EXPECT_EQ(first.win32ExitCode, 0u);
  EXPECT_EQ(settled.currentState, 1u);
  EXPECT_EQ(settled.win32ExitCode, 1067u);
}

// ------------------------------------------------------------ computers

const char* kComputers = R"({
  "localComputer": "B",
  "computers": [
    {"name": "A", "services": [{"name": "a"}]},
    {"name": "B", "services": [{"name": "b"}]},
    {"name": "down", "reachable": false},
    {"name": "old", "nt": false},
    {"name": "strict", "refuseFullAccess": true, "services": [{"name": "x"}]},
    {"name": "alpha", "services": [{"name": "lower"}]},
    {"name": "ALPHA", "services": [{"name": "upper"}]},
    {"name": "BJØRK", "services": [{"name": "ø"}]}
  ]})";

TEST(SimulatedComputer, OpensTheServiceManagerOfTheComputerNamed) {
  Backends backends = Load(kComputers);
  struct Case {
    const char* machine;
    const char* database;
    DWORD access;
    DWORD result;
    // Null for the rows where the open must fail.
    const char* service;  // the one service the computer lists
  };
  // The names "nowhere", "down" and "old" all answer 1722, so a caller cannot tell an unknown
  // computer from an unreachable one or one without NT. For "strict" the requested rights decide:
  // 0x2 alone is refused like the full set, while 0x1 and 0x4 together are granted. The database
  // name is compared without regard to case.
  const Case cases[] = {
      {"A", "ServicesActive", 0xF003F, 0, "a"},
      {"", "ServicesActive", 0xF003F, 0, "b"},  // the local computer
      {"alpha", "ServicesActive", 0xF003F, 0, "lower"},
      {"ALPHA", "ServicesActive", 0xF003F, 0, "upper"},  // an exact match first
      {"Alpha", "ServicesActive", 0xF003F, 0, "lower"},  // else the first by letters
      {"BJ\xC3\x98RK", "ServicesActive", 0xF003F, 0, "\xC3\xB8"},
      {"A", "servicesactive", 0xF003F, 0, "a"},
      {"A", "ServicesFailed", 0xF003F, 1065, nullptr},
      {"nowhere", "ServicesActive", 0xF003F, 1722, nullptr},
      {"down", "ServicesActive", 0xF003F, 1722, nullptr},
      {"old", "ServicesActive", 0x1, 1722, nullptr},
      {"strict", "ServicesActive", 0xF003F, 5, nullptr},
      {"strict", "ServicesActive", 0x2, 5, nullptr},
      {"strict", "ServicesActive", 0x1 | 0x4, 0, "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.machine) + " " + c.database);
    std::unique_ptr<backend::ServiceManager> manager;
    EXPECT_EQ(backends.services->OpenManager(c.machine, c.database, c.access, manager), c.result);
    if (c.service != nullptr) {
      ASSERT_TRUE(manager);
      // The computers list different services, so the one name found shows which computer
      // answered.
      EXPECT_EQ(Names(*manager, kAllTypes), std::vector<std::string>{c.service});
    }
  }
}

TEST(SimulatedComputer, WithoutALocalComputerTheFirstIsLocal) {
  // Neither computer is marked as local, and only the first has a service, so finding "a" shows
  // that the first was taken.
  Backends backends = Load(R"({"computers": [{"name": "A", "services": [{"name": "a"}]},
                                             {"name": "B"}]})");
  std::unique_ptr<backend::ServiceManager> manager = OpenManager(backends, "");
  ASSERT_TRUE(manager);
  EXPECT_EQ(Names(*manager, kAllTypes), std::vector<std::string>{"a"});

  Backends empty = Load("{}");
  std::unique_ptr<backend::ServiceManager> none;
  // With no computers there is nothing the empty name could stand for, so it fails like an unknown
  // one.
  EXPECT_EQ(empty.services->OpenManager("", "ServicesActive", 1, none), 1722u);
}

TEST(SimulatedComputer, ListsInTheFileOrderByTypeAndState) {
  // The names are out of alphabetical order on purpose of the check: "zeta" must stay ahead of
  // "alpha", and the drivers must follow the services.
  Backends backends = Load(R"({"computers": [{"name": "A",
    "services": [{"name": "zeta", "state": "running"}, {"name": "alpha", "type": "shared"},
                 {"name": "mid", "state": "paused"}],
    "drivers": [{"name": "kbd", "state": "running"}, {"name": "fat", "type": "fileSystem"},
                {"name": "rec", "type": "recognizer", "state": "running"}]}]})");
  std::unique_ptr<backend::ServiceManager> manager = OpenManager(backends, "A");
  ASSERT_TRUE(manager);
  using Names_ = std::vector<std::string>;
  EXPECT_EQ(Names(*manager, kAllTypes), (Names_{"zeta", "alpha", "mid", "kbd", "fat", "rec"}));
  EXPECT_EQ(Names(*manager, 0x30), (Names_{"zeta", "alpha", "mid"}));
  EXPECT_EQ(Names(*manager, 0x20), (Names_{"alpha"}));
  EXPECT_EQ(Names(*manager, 0x0B), (Names_{"kbd", "fat", "rec"}));
  // The mask 0x0A is 0x02 and 0x08, so it takes the file system and the recognizer and leaves out
  // "kbd" with 0x01.
  EXPECT_EQ(Names(*manager, 0x0A), (Names_{"fat", "rec"}));
  // A paused service counts as active, so "mid" is listed here. "alpha" and "fat" have no state in
  // the file, are therefore stopped, and show up under 2.
  EXPECT_EQ(Names(*manager, kAllTypes, 1), (Names_{"zeta", "mid", "kbd", "rec"}));
  EXPECT_EQ(Names(*manager, kAllTypes, 2), (Names_{"alpha", "fat"}));

  std::vector<backend::ServiceEntry> entries;
  ASSERT_EQ(manager->Enumerate(0x20, kAllStates, entries), 0u);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].displayName, "alpha");
  EXPECT_EQ(entries[0].status.serviceType, 0x20u);
  EXPECT_EQ(entries[0].status.currentState, 1u);
}

TEST(SimulatedComputer, AnEnumerationIsAStatusRead) {
  Backends backends = Load(R"({"computers": [{"name": "A", "services": [
      {"name": "s", "state": "startPending", "pendingReads": 1}]}]})");
  std::unique_ptr<backend::ServiceManager> manager = OpenManager(backends, "A");
  ASSERT_TRUE(manager);
  std::vector<backend::ServiceEntry> first, second;
  // This listing reports the pending state and uses up its only read, so the next one finds the
  // service running.
  ASSERT_EQ(manager->Enumerate(kAllTypes, kAllStates, first), 0u);
  ASSERT_EQ(manager->Enumerate(kAllTypes, kAllStates, second), 0u);
  EXPECT_EQ(first.at(0).status.currentState, 2u);
  EXPECT_EQ(second.at(0).status.currentState, 4u);
}

TEST(SimulatedComputer, AServiceThatAppearsLaterIsNeitherListedNorOpenedBefore) {
  Backends backends = Load(R"({"computers": [{"name": "A", "services": [
      {"name": "early"}, {"name": "late", "appearsAfterListings": 1}]}]})");
  std::unique_ptr<backend::ServiceManager> manager = OpenManager(backends, "A");
  ASSERT_TRUE(manager);
  std::unique_ptr<backend::Service> service;
  // Before it appears, the service gives the same 1060 as a name that does not exist, and this
  // failed open does not count as a listing.
  EXPECT_EQ(manager->OpenService("late", 0xF01FF, service), 1060u);
  // The first listing leaves "late" out but completes the one listing it waits for, so the second
  // includes it and it can then be opened.
  EXPECT_EQ(Names(*manager, kAllTypes), std::vector<std::string>{"early"});
  EXPECT_EQ(Names(*manager, kAllTypes), (std::vector<std::string>{"early", "late"}));
  EXPECT_EQ(manager->OpenService("late", 0xF01FF, service), 0u);
}

TEST(SimulatedComputer, OpensServicesByNameWithoutRegardToCase) {
  Backends backends = Load(R"({"computers": [{"name": "A", "services": [
      {"name": "Spool"}, {"name": "guarded", "openRefused": true}]}]})");
  std::unique_ptr<backend::ServiceManager> manager = OpenManager(backends, "A");
  ASSERT_TRUE(manager);
  // A service that refuses to be opened answers 5, which tells it from an unknown name with 1060.
  const std::pair<const char*, DWORD> cases[] = {
      {"Spool", 0}, {"SPOOL", 0}, {"spool", 0}, {"PrintQueue", 1060}, {"guarded", 5}};
  for (const auto& [name, result] : cases) {
    // Declared inside the loop, so a handle from an earlier row cannot hide that a failed open
    // left none.
    std::unique_ptr<backend::Service> service;
    EXPECT_EQ(manager->OpenService(name, 0xF01FF, service), result) << name;
    EXPECT_EQ(service != nullptr, result == 0) << name;
  }
}

TEST(SimulatedComputer, AComputerThatGoesDownFailsItsOpenHandles) {
  Backends backends = Load(R"({"computers": [{"name": "A", "services": [{"name": "s"}]}]})");
  std::shared_ptr<Network> network = NetworkOf(backends);
  ASSERT_TRUE(network);
  // Both handles must be opened while the computer is up; the point is what they answer once it
  // goes down.
  std::unique_ptr<backend::ServiceManager> manager = OpenManager(backends, "A");
  ASSERT_TRUE(manager);
  std::unique_ptr<backend::Service> service;
  ASSERT_EQ(manager->OpenService("s", 0xF01FF, service), 0u);

  ASSERT_TRUE(network->SetReachable("A", false));
  backend::ServiceStatus status;
  backend::ServiceConfig config;
  std::vector<backend::ServiceEntry> entries;
  std::unique_ptr<backend::Service> another;
  EXPECT_EQ(service->QueryStatus(status), 1722u);
  EXPECT_EQ(service->QueryConfig(config), 1722u);
  EXPECT_EQ(service->Start(), 1722u);
  EXPECT_EQ(service->Control(1, status), 1722u);
  EXPECT_EQ(manager->Enumerate(kAllTypes, kAllStates, entries), 1722u);
  EXPECT_EQ(manager->OpenService("s", 0xF01FF, another), 1722u);
  std::unique_ptr<backend::ServiceManager> again;
  EXPECT_EQ(backends.services->OpenManager("A", "ServicesActive", 1, again), 1722u);

  // The handle opened before the outage works again without being reopened, so the computer's
  // state is looked up on each call and not fixed in the handle.
  ASSERT_TRUE(network->SetReachable("A", true));
  EXPECT_EQ(service->QueryStatus(status), 0u);
  EXPECT_FALSE(network->SetReachable("nowhere", false));
}

// ------------------------------------------------------------ configuration

TEST(SimulatedConfig, GivesTheServiceAsWritten) {
  Backends backends = Load(R"({"computers": [{"name": "A", "services": [
      {"name": "s", "displayName": "The S", "type": "shared", "startType": "automatic",
       "errorControl": "critical", "binaryPath": "C:\\s.exe", "loadOrderGroup": "G",
       "tagId": 4, "startName": ".\\svc", "dependencies": ["t", "+G2"]},
      {"name": "t"}]}]})");
  std::unique_ptr<backend::Service> service = OpenService(backends, "A", "s");
  ASSERT_TRUE(service);
  backend::ServiceConfig config;
  ASSERT_EQ(service->QueryConfig(config), 0u);
  EXPECT_EQ(config.serviceType, 0x20u);
  EXPECT_EQ(config.startType, 2u);
  EXPECT_EQ(config.errorControl, 3u);
  EXPECT_EQ(config.binaryPathName, "C:\\s.exe");
  EXPECT_EQ(config.loadOrderGroup, "G");
  EXPECT_EQ(config.tagId, 4u);
  EXPECT_EQ(config.dependencies, (std::vector<std::string>{"t", "+G2"}));
  EXPECT_EQ(config.serviceStartName, std::optional<std::string>(".\\svc"));
  EXPECT_EQ(config.displayName, "The S");

  std::unique_ptr<backend::Service> plain = OpenService(backends, "A", "t");
  ASSERT_TRUE(plain);
  // The config still holds the account and dependencies of "s", so the empty fields below show
  // that a query replaces old contents.
  ASSERT_EQ(plain->QueryConfig(config), 0u);
  EXPECT_FALSE(config.serviceStartName);
  EXPECT_TRUE(config.dependencies.empty());
}

TEST(SimulatedConfig, FaultsStartOverWithEveryOpenedHandle) {
  Backends backends = Load(R"({"computers": [{"name": "A", "services": [
      {"name": "unreadable", "configUnreadable": true},
      {"name": "coded", "configUnreadable": 1053},
      {"name": "grows", "binaryPath": "x.exe", "configGrows": " -v"}]}]})");
  struct Case {
    const char* service;
    std::vector<DWORD> results;  // of consecutive reads
  };
  // The first read of a handle works and the fault begins with the second. With true the error is
  // 5, with a number that number. A config that grows keeps succeeding.
  const Case cases[] = {{"unreadable", {0, 5, 5}}, {"coded", {0, 1053}}, {"grows", {0, 0, 0}}};
  for (const Case& c : cases) {
    // The second round opens a new handle and expects the same results from the start, so reads
    // are counted per handle and not per service.
    for (int handle = 0; handle < 2; ++handle) {
      std::unique_ptr<backend::Service> service = OpenService(backends, "A", c.service);
      ASSERT_TRUE(service);
      std::vector<DWORD> results;
      for (std::size_t i = 0; i < c.results.size(); ++i) {
        backend::ServiceConfig config;
        results.push_back(service->QueryConfig(config));
        if (std::string(c.service) == "grows") {
          // The path grows once and then stays: "x.exe", "x.exe -v", "x.exe -v".
          EXPECT_EQ(config.binaryPathName, i == 0 ? "x.exe" : "x.exe -v");
        }
      }
      EXPECT_EQ(results, c.results) << c.service;
    }
  }
}

// ------------------------------------------------------------ browser

TEST(SimulatedBrowser, ListsTheComputersOrFails) {
  const char* computers = R"("computers": [{"name": "A"}, {"name": "old", "nt": false,
      "platformId": 400}, {"name": "BJØRK", "reachable": false}])";
  struct Case {
    const char* browser;
    DWORD serverType;
    DWORD status;
    std::vector<std::wstring> names;
  };
  // The mask 0x1000 leaves out "old", while the unreachable computer is still listed. A browser
  // that is not running gives 6118 unless the file names another error. "moreDataAfter" cuts the
  // list but always brings status 234: with 1 only "A" comes back, with 5 both names do, still
  // with 234.
  const Case cases[] = {
      {"{}", 0x1000, 0, {L"A", L"BJ\u00D8RK"}},
      {"{}", 0xFFFFFFFF, 0, {L"A", L"old", L"BJ\u00D8RK"}},
      {R"({"running": false})", 0x1000, 6118, {}},
      {R"({"running": false, "error": 1222})", 0x1000, 1222, {}},
      {R"({"moreDataAfter": 1})", 0x1000, 234, {L"A"}},
      {R"({"moreDataAfter": 5})", 0x1000, 234, {L"A", L"BJ\u00D8RK"}},
      {R"({"moreDataAfter": 0})", 0x1000, 234, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.browser);
    Backends backends = Load(std::string("{\"browser\": ") + c.browser + ", " + computers + "}");
    std::vector<backend::ServerEntry> servers;
    EXPECT_EQ(backends.browser->EnumerateServers(c.serverType, servers), c.status);
    std::vector<std::wstring> names;
    // These names are wide, so the two UTF-8 bytes of the letter in the file must have become one
    // character.
    for (const auto& server : servers) names.push_back(server.name);
    EXPECT_EQ(names, c.names);
    for (const auto& server : servers) {
      EXPECT_EQ(server.platformId, server.name == L"old" ? 400u : 500u);
      EXPECT_EQ((server.type & 0x1000) != 0, server.name != L"old");
    }
  }
}

// ------------------------------------------------------------ registry

TEST(SimulatedRegistry, FindsKeysWithoutRegardToCase) {
  Backends backends = Load(R"({"registry": {
      "HKEY_CLASSES_ROOT\\.htm": "htmlfile",
      "HKEY_CLASSES_ROOT\\htmlfile\\shell\\open\\command": "\"/usr/bin/browser\" -nohome \"%1\"",
      "HKEY_CLASSES_ROOT\\novalue": null}})");
  using Value = std::optional<std::optional<std::string>>;
  // The outer optional is filled and the inner one empty: the key exists without a value. A plain
  // std::nullopt would mean that there is no such key.
  const Value none = std::optional<std::string>{};
  struct Case {
    const char* root;
    const char* path;
    Value value;
  };
  // A listed path also brings its parents into being, so "htmlfile\\shell" exists without a value.
  // Whole path parts must match: "htmlfil" is only the beginning of a name and is not found, and
  // nothing exists below a listed key unless it is listed too.
  const Case cases[] = {
      {"HKEY_CLASSES_ROOT", ".htm", std::optional<std::string>("htmlfile")},
      {"HKEY_CLASSES_ROOT", ".HTM", std::optional<std::string>("htmlfile")},
      {"HKEY_CLASSES_ROOT", "HTMLFile\\Shell\\Open\\Command",
       std::optional<std::string>("\"/usr/bin/browser\" -nohome \"%1\"")},
      {"HKEY_CLASSES_ROOT", "htmlfile\\shell", none},  // above a listed key
      {"HKEY_CLASSES_ROOT", "htmlfile", none},
      {"HKEY_CLASSES_ROOT", "novalue", none},
      {"HKEY_CLASSES_ROOT", "", none},  // a root always exists
      {"HKEY_CLASSES_ROOT", ".html", std::nullopt},
      {"HKEY_CLASSES_ROOT", "htmlfil", std::nullopt},
      {"HKEY_CLASSES_ROOT", "htmlfile\\shell\\open\\command\\deeper", std::nullopt},
      {"HKEY_CURRENT_USER", ".htm", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(backends.registry->DefaultValue(c.root, c.path), c.value) << c.path;
  }
}

// ------------------------------------------------------------ shell

TEST(SimulatedShell, AnswersAsTheFileSaysAndLogsEveryCall) {
  Backends backends = Load(R"({"shell": {"execute": {"mailto:a@b": 31},
      "spawnResult": 2, "spawn": {"/usr/bin/browser": 40}}})");
  std::shared_ptr<Network> network = NetworkOf(backends);
  ASSERT_TRUE(network);
  // No entry matches this target and the file sets no general result, so the default 42 applies.
  EXPECT_EQ(backends.shell->Execute("open", "http://x/", 5), 42);
  EXPECT_EQ(backends.shell->Execute("open", "mailto:a@b", 5), 31);
  // The result is looked up by the program, the first argument; the other arguments play no part.
  // A program without an entry gets the general spawn result.
  EXPECT_EQ(backends.shell->Spawn({"/usr/bin/browser", "-nohome", "mailto:a@b"}, 1), 40u);
  EXPECT_EQ(backends.shell->Spawn({"/bin/missing"}, 1), 2u);
  // An empty argument list has no program to look up; it gets the general result and is still
  // logged.
  EXPECT_EQ(backends.shell->Spawn({}, 1), 2u);

  std::vector<ShellCall> log = network->ShellLog();
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[0].kind, ShellCall::Kind::Execute);
  EXPECT_EQ(log[0].verb, "open");
  EXPECT_EQ(log[0].target, "http://x/");
  EXPECT_EQ(log[0].showCommand, 5);
  EXPECT_EQ(log[0].result, 42);
  EXPECT_EQ(log[2].kind, ShellCall::Kind::Spawn);
  EXPECT_EQ(log[2].argv, (std::vector<std::string>{"/usr/bin/browser", "-nohome", "mailto:a@b"}));
  EXPECT_EQ(log[2].result, 40);
  network->ClearShellLog();
  EXPECT_TRUE(network->ShellLog().empty());
}

// ------------------------------------------------------------ looking inside

TEST(SimulatedNetwork, TestsLookInsideWithoutDisturbing) {
  // The version is 0x80000004 written in decimal, as a plain number in JSON must be. It is beyond
  // the range of a signed 32-bit integer.
  Backends backends = Load(R"({"version": 2147483652, "computers": [{"name": "A",
      "services": [{"name": "s", "state": "running", "pendingReads": 1}]}]})");
  EXPECT_EQ(backends.version, 0x80000004u);
  std::shared_ptr<Network> network = NetworkOf(backends);
  ASSERT_TRUE(network);
  // Back ends without a simulated network behind them give an empty pointer.
  EXPECT_FALSE(NetworkOf(Backends{}));

  std::unique_ptr<backend::Service> service = OpenService(backends, "A", "s");
  ASSERT_TRUE(service);
  backend::ServiceStatus reply;
  ASSERT_EQ(service->Control(1, reply), 0u);
  // The stop has only been started and one pending read is left, so a start is refused as if the
  // service were running.
  EXPECT_EQ(service->Start(), 1056u);
  // Looking three times leaves the pending read in place. The one real read after it still reports
  // 3 and uses it up, so the next look finds 1. Names match without regard to case here as well.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(network->PeekStatus("A", "S")->currentState, 3u);
  EXPECT_EQ(Read(*service), 3u);
  EXPECT_EQ(network->PeekStatus("a", "s")->currentState, 1u);
  EXPECT_FALSE(network->PeekStatus("A", "nothing"));
  EXPECT_FALSE(network->PeekStatus("B", "s"));

  std::vector<Request> requests = network->Requests();
  // Only the stop and the start are on record, the refused one with its error. Opening, reading
  // and peeking leave no entry.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].computer, "A");
  EXPECT_EQ(requests[0].service, "s");
  EXPECT_EQ(requests[0].control, 1u);
  EXPECT_EQ(requests[0].result, 0u);
  // A start is recorded as control 0.
  EXPECT_EQ(requests[1].control, 0u);
  EXPECT_EQ(requests[1].result, 1056u);
  network->ClearRequests();
  EXPECT_TRUE(network->Requests().empty());

  // A state put in from outside behaves like one written in the file.
  ASSERT_TRUE(network->SetState("A", "s", 2));
  EXPECT_EQ(Read(*service), 2u);
  // The state put in takes the service's "pendingReads" of 1, so it lasts for one read and then
  // ends as running.
  EXPECT_EQ(Read(*service), 4u);
  EXPECT_FALSE(network->SetState("A", "nothing", 1));
}

TEST(SimulatedNetwork, CanBeBuiltInCode) {
  NetworkSpec spec;
  ComputerSpec computer;
  computer.name = "CODE";
  ServiceSpec service;
  service.name = "svc";
  service.displayName = "Built";
  // Running, so that the listing below finds it with state mask 1.
  service.state = 4;
  computer.services.push_back(service);
  spec.computers.push_back(computer);
  // Builds the back ends straight from the description, without going through JSON text.
  Backends backends = MakeBackends(spec);
  std::unique_ptr<backend::ServiceManager> manager = OpenManager(backends, "CODE");
  ASSERT_TRUE(manager);
  // The type was not set above, so this also relies on a new ServiceSpec having a type within
  // 0x30.
  EXPECT_EQ(Names(*manager, 0x30, 1), std::vector<std::string>{"svc"});
}

}  // namespace
}  // namespace tolvane::sim
