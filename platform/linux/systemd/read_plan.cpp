// SPDX-License-Identifier: GPL-3.0-or-later
// The read plan table and the calls it makes for a unit.

#include "platform/linux/systemd/read_plan.h"

#include "platform/linux/systemd/bus.h"

namespace tolvane::linux_be::systemd {
namespace {

using S = Source;

// By kind:            whole read      in parts              not in memory
constexpr PlanRow kPlan[] = {
    {Field::Description, {S::WholeRead, S::UnitList, S::ByNames}},
    {Field::LoadState, {S::WholeRead, S::UnitList, S::ByNames}},
    {Field::ActiveState, {S::WholeRead, S::UnitList, S::ByNames}},
    {Field::FreezerState, {S::WholeRead, S::OwnRead, S::None}},
    {Field::UnitFileState, {S::WholeRead, S::FileList, S::FileList}},
    {Field::CanStop, {S::WholeRead, S::OwnRead, S::None}},
    {Field::CanFreeze, {S::WholeRead, S::OwnRead, S::None}},
    {Field::Dependencies, {S::WholeRead, S::OwnRead, S::OwnRead}},
    {Field::WantedBy, {S::WholeRead, S::OwnReadIfGenerated, S::OwnReadIfGenerated}},
    {Field::ExecStart, {S::WholeRead, S::ServiceRead, S::ServiceRead}},
    {Field::User, {S::WholeRead, S::ServiceRead, S::ServiceRead}},
};

// The kind's number is the column index, so the order of UnitKind and the columns of kPlan must
// change together.
Source SourceOf(UnitKind kind, const PlanRow& row) {
  return row.from[static_cast<std::size_t>(kind)];
}

}  // namespace

std::span<const PlanRow> ReadPlan() { return kPlan; }

// With 1000 services, a loaded unit that has a file state is read in parts; with 999 it is read
// whole. A loaded unit without a listed file state is read whole at any count, since the parts
// plan would have no state to take from its row.
UnitKind KindOf(const Row& row, std::size_t services) {
  if (!row.loaded) return UnitKind::NotInMemory;
  return services >= kManyUnits && !row.fileState.empty() ? UnitKind::InParts : UnitKind::WholeRead;
}

// Walks the plan and merges fields that share a call. A unit not in memory and not generated gets
// six reads: four dependency Gets, one GetAll of the service interface and one ByNames. A
// generated one gets two more, WantedBy and RequiredBy.
std::vector<Read> ReadsOf(UnitKind kind, bool generated) {
  std::vector<Read> reads;
  bool whole = false, service = false, byNames = false;
  for (const PlanRow& row : kPlan) {
    switch (SourceOf(kind, row)) {
      case S::WholeRead:
        if (!whole) reads.push_back({Read::Call::GetAll, "", {}});
        whole = true;
        break;
      case S::OwnReadIfGenerated:
        if (!generated) break;
        [[fallthrough]];
      case S::OwnRead:
        // A field can own several properties, and each needs its own Get.
        for (const Property& property : Properties())
          if (property.field == row.field)
            reads.push_back({Read::Call::Get, property.interface, property.name});
        break;
      case S::ServiceRead:
        if (!service) reads.push_back({Read::Call::GetAll, kServiceInterface, {}});
        service = true;
        break;
      case S::ByNames:
        byNames = true;
        break;
      // These need no call: the value is in the unit's row already, or stays at its default.
      case S::None:
      case S::UnitList:
      case S::FileList:
        break;
    }
  }
  // A share's listing is sent after every unit's own reads.
  if (byNames) reads.push_back({Read::Call::ByNames, "", {}});
  return reads;
}

// Copies just the fields the plan assigns to the listings, so for a WholeRead unit p is left
// untouched.
void TakeFromRow(UnitKind kind, const Row& row, UnitProperties& p) {
  for (const PlanRow& plan : kPlan) {
    const Source from = SourceOf(kind, plan);
    if (from == S::FileList && plan.field == Field::UnitFileState) p.unitFileState = row.fileState;
    if (from != S::UnitList) continue;
    if (plan.field == Field::Description) p.description = row.description;
    if (plan.field == Field::LoadState) p.loadState = row.loadState;
    if (plan.field == Field::ActiveState) p.activeState = row.activeState;
  }
}

// Has an effect only for NotInMemory, the one kind with ByNames in its column. The texts are
// copied into p, so p may outlive the reply; the pointers copied must not be null.
void TakeFromByNames(UnitKind kind, const UnitListEntry& entry, UnitProperties& p) {
  for (const PlanRow& plan : kPlan) {
    if (SourceOf(kind, plan) != S::ByNames) continue;
    if (plan.field == Field::Description) p.description = entry.description;
    if (plan.field == Field::LoadState) p.loadState = entry.loadState;
    if (plan.field == Field::ActiveState) p.activeState = entry.activeState;
  }
}

}  // namespace tolvane::linux_be::systemd
