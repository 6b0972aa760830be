// SPDX-License-Identifier: GPL-3.0-or-later
// The snapshot's read plan: for each kind of unit, where each of its fields
// comes from. Written as a table so that the choice is one place to read and
// to change; the calls it makes for a unit follow from the table and the
// table of properties (properties.h).
//
// Reading a unit's properties whole has systemd work out its unit file state,
// unless it did so before for that unit: as slow as a line of ListUnitFiles,
// which has just given it, and slower the more unit files there are (6 ms a
// unit at 3,000 files). A unit in memory gives all its properties in one read
// where the files are few, the fewest calls over a slow link; where they are
// many, its list entry, its file's state and its other properties read one by
// one stand instead, which it answers at once. A unit that is not in memory
// systemd loads for each read and drops after, so each read costs a load: its
// description and load state come in a ListUnitsByNames of many, its
// dependencies one by one, and its command line and account in one read of
// its service properties.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "platform/linux/systemd/listing.h"
#include "platform/linux/systemd/properties.h"

namespace tolvane::linux_be::systemd {

// From this many services (in memory or installed) on, a unit in memory is
// read in parts: there the whole read's working out of its file state costs
// systemd more than the extra calls cost the link.
inline constexpr std::size_t kManyUnits = 1000;

// Units not in memory are named this many to a ListUnitsByNames: systemd
// drops all the units one call loaded together, and dropping thousands at a
// time costs it far more than the same units dropped a share at a time.
inline constexpr std::size_t kShare = 64;

enum class UnitKind {
  WholeRead,    // in memory, few unit files (or none of its own)
  InParts,      // in memory, many unit files, its own listed
  NotInMemory,  // installed, not loaded
};
inline constexpr std::size_t kUnitKinds = 3;

enum class Source {
  None,                // not read: a unit not in memory is stopped and accepts nothing
  WholeRead,           // a GetAll of every interface of the unit
  UnitList,            // its entry in ListUnits
  FileList,            // its entry in ListUnitFiles
  ByNames,             // its entry in the ListUnitsByNames of its share
  OwnRead,             // a Get of each of the field's properties
  OwnReadIfGenerated,  // the same, for a generated unit only: only its start
                       // type depends on who wants it
  ServiceRead,         // a GetAll of the service interface
};

struct PlanRow {
  Field field;
  Source from[kUnitKinds];  // by UnitKind
};
std::span<const PlanRow> ReadPlan();

UnitKind KindOf(const Row& row, std::size_t services);

// One call that reads a unit: a GetAll of an interface (every one when
// empty), a Get of one property, or its share's ListUnitsByNames.
struct Read {
  enum class Call { GetAll, Get, ByNames } call;
  const char* interface = "";
  std::string_view property;
};
// The calls of the plan for a unit of the kind, in the order they are sent.
std::vector<Read> ReadsOf(UnitKind kind, bool generated);

// The fields of the kind that come from the listings (ListUnits,
// ListUnitFiles) or from a ListUnitsByNames entry, taken into p.
void TakeFromRow(UnitKind kind, const Row& row, UnitProperties& p);
void TakeFromByNames(UnitKind kind, const UnitListEntry& entry, UnitProperties& p);

}  // namespace tolvane::linux_be::systemd
