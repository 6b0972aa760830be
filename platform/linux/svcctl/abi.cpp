// SPDX-License-Identifier: GPL-3.0-or-later
// The guard of the library's table against the request structures compiled in.

#include "platform/linux/svcctl/abi.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/linux/svcctl/samba.h"

namespace tolvane::linux_be::svcctl {
namespace {

// Compares a Samba call table with the call numbers, names and structure sizes compiled in from
// the headers. CheckInterface hands the library's own table to CheckTable, which goes through
// kCalls and returns a message for the first difference, or an empty string when all rows agree.
// The table is only read, and no call is made through it. A call is covered only if it has a row
// in kCalls.
struct ExpectedCall {
  std::uint32_t opnum;
  const char* name;
  std::size_t size;
};

// The calls this back end makes, as this build's headers describe them.
constexpr ExpectedCall kCalls[] = {
    {NDR_SVCCTL_CLOSESERVICEHANDLE, "svcctl_CloseServiceHandle", sizeof(svcctl_CloseServiceHandle)},
    {NDR_SVCCTL_CONTROLSERVICE, "svcctl_ControlService", sizeof(svcctl_ControlService)},
    {NDR_SVCCTL_QUERYSERVICESTATUS, "svcctl_QueryServiceStatus", sizeof(svcctl_QueryServiceStatus)},
    {NDR_SVCCTL_ENUMSERVICESSTATUSW, "svcctl_EnumServicesStatusW",
     sizeof(svcctl_EnumServicesStatusW)},
    {NDR_SVCCTL_OPENSCMANAGERW, "svcctl_OpenSCManagerW", sizeof(svcctl_OpenSCManagerW)},
    {NDR_SVCCTL_OPENSERVICEW, "svcctl_OpenServiceW", sizeof(svcctl_OpenServiceW)},
    {NDR_SVCCTL_QUERYSERVICECONFIGW, "svcctl_QueryServiceConfigW",
     sizeof(svcctl_QueryServiceConfigW)},
    {NDR_SVCCTL_STARTSERVICEW, "svcctl_StartServiceW", sizeof(svcctl_StartServiceW)},
};

}  // namespace

std::string CheckInterface() { return CheckTable(ndr_table_svcctl); }

std::string CheckTable(const ndr_interface_table& table) {
  if (table.name == nullptr || std::strcmp(table.name, NDR_SVCCTL_NAME) != 0)
    return "the loaded Samba library has no service-control table";
  for (const ExpectedCall& call : kCalls) {
    // The call number is used as an index below, so it must be in range first: a table of 10 calls
    // holds 0 to 9, and number 10 is refused.
    if (call.opnum >= table.num_calls)
      return std::string("the loaded Samba library lacks ") + call.name;
    const ndr_interface_call& loaded = table.calls[call.opnum];
    // The name shows whether the slot still holds the same call; a slot without a name is reported
    // as "no call".
    if (loaded.name == nullptr || std::strcmp(loaded.name, call.name) != 0)
      return std::string("the loaded Samba library has ") +
             (loaded.name != nullptr ? loaded.name : "no call") + " where " + call.name +
             " was built";
    if (loaded.struct_size != call.size)
      return std::string("the loaded Samba library's ") + call.name + " takes " +
             std::to_string(loaded.struct_size) + " bytes, this program was built for " +
             std::to_string(call.size);
  }
  return {};
}

}  // namespace tolvane::linux_be::svcctl
