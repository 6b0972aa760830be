// SPDX-License-Identifier: GPL-3.0-or-later
// The snapshot's read plan: which kind a unit is, what each kind costs in
// calls, and that the tables it stands on agree with the mapping.
#include "platform/linux/systemd/read_plan.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/linux/systemd/bus.h"
#include "platform/linux/systemd/mapping.h"

namespace tolvane::linux_be::systemd {
namespace {

// Turns the reads planned for a unit kind into short strings, so that a plan can be compared with
// an expected list of calls, order included. The tests check the rule that picks a kind, the calls
// planned for each kind, and that plan, property table and mapping name the same things in the
// same order. No bus is needed and nothing is shared between the tests; they read tables and
// constants of the code.
std::vector<std::string> Calls(UnitKind kind, bool generated) {
  std::vector<std::string> calls;
  for (const Read& read : ReadsOf(kind, generated)) {
    switch (read.call) {
      case Read::Call::GetAll:
        calls.push_back(std::string("GetAll ") + read.interface);
        break;
      case Read::Call::Get:
        calls.push_back("Get " + std::string(read.property));
        break;
      case Read::Call::ByNames:
        calls.push_back("ListUnitsByNames");
        break;
    }
  }
  return calls;
}

// The limit is inclusive: at kManyUnits - 1 services a loaded unit is read whole, at kManyUnits in
// parts. An empty file state keeps the whole read even at three times the limit, and a unit that
// is not loaded is NotInMemory at 10 services as well as above the limit.
TEST(ReadPlan, AUnitsKindFollowsWhetherItIsInMemoryAndHowManyThereAre) {
  struct Case {
    bool loaded;
    const char* fileState;
    std::size_t services;
    UnitKind kind;
  } const cases[] = {
      {true, "enabled", kManyUnits - 1, UnitKind::WholeRead},
      {true, "enabled", kManyUnits, UnitKind::InParts},
      {true, "", kManyUnits * 3, UnitKind::WholeRead},  // no file of its own listed
      {false, "disabled", 10, UnitKind::NotInMemory},
      {false, "disabled", kManyUnits * 3, UnitKind::NotInMemory},
  };
  for (const Case& c : cases) {
    Row row;
    row.loaded = c.loaded;
    row.fileState = c.fileState;
    EXPECT_EQ(KindOf(row, c.services), c.kind)
        << c.loaded << " '" << c.fileState << "' " << c.services;
  }
}

// What a unit of each kind costs: the calls the snapshot sends for it.
TEST(ReadPlan, EachKindOfUnitIsReadWithTheseCalls) {
  const std::string service = std::string("GetAll ") + kServiceInterface;
  const std::vector<std::string> dependencies = {"Get Requires", "Get Requisite", "Get BindsTo",
                                                 "Get Wants"};
  // Takes its first list by value and hands it back extended, so calls can be nested. The order of
  // the arguments is the order of the calls, which the comparison of vectors checks too.
  auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Case {
    UnitKind kind;
    bool generated;
    std::vector<std::string> calls;
  } const cases[] = {
      {UnitKind::WholeRead, false, {"GetAll "}},
      {UnitKind::WholeRead, true, {"GetAll "}},
      {UnitKind::InParts, false,
       join(join({"Get FreezerState", "Get CanStop", "Get CanFreeze"}, dependencies), {service})},
      {UnitKind::InParts, true,
       join(join({"Get FreezerState", "Get CanStop", "Get CanFreeze"}, dependencies),
            {"Get WantedBy", "Get RequiredBy", service})},
      {UnitKind::NotInMemory, false, join(dependencies, {service, "ListUnitsByNames"})},
      {UnitKind::NotInMemory, true,
       join(dependencies, {"Get WantedBy", "Get RequiredBy", service, "ListUnitsByNames"})},
  };
  // A generated unit costs two more reads, WantedBy and RequiredBy, except when it is read whole:
  // there the plan is the same for both.
  for (const Case& c : cases)
    EXPECT_EQ(Calls(c.kind, c.generated), c.calls)
        << static_cast<int>(c.kind) << (c.generated ? " generated" : "");
}

TEST(ReadPlan, EveryFieldIsPlannedAndTheDependenciesAreTheMappings) {
  std::vector<Field> planned;
  for (const PlanRow& row : ReadPlan()) planned.push_back(row.field);
  std::vector<Field> read;
  // Neighbouring rows of one field count once. A field whose rows were split up, as in A A B A,
  // would give A B A here and fail the comparison.
  for (const Property& p : Properties())
    if (read.empty() || read.back() != p.field) read.push_back(p.field);
  EXPECT_EQ(planned, read) << "the plan and the property table name the same fields in order";

  std::vector<std::string_view> mapped, properties;
  for (const MappingRow& row : Mapping())
    if (row.field == MappingField::Dependencies) mapped.push_back(row.property);
  for (const Property& p : Properties())
    if (p.field == Field::Dependencies) properties.push_back(p.name);
  EXPECT_EQ(properties, mapped);
  // A record keeps a place for each, in that order.
  ASSERT_EQ(mapped.size(), kDependencyKinds);
  for (std::size_t i = 0; i < mapped.size(); ++i) EXPECT_EQ(DependencyPlace(mapped[i]), i);
  // The number of dependency kinds, one past the last place, is the answer for a property that is
  // not among them.
  EXPECT_EQ(DependencyPlace("After"), kDependencyKinds);
}

}  // namespace
}  // namespace tolvane::linux_be::systemd
