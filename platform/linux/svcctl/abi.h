// SPDX-License-Identifier: GPL-3.0-or-later
// The guard of the binary interface between this program and the loaded
// Samba libraries: every call is made through the library's table of the
// service-control protocol with request structures compiled in here, so the
// two must agree before any computer is reached.
#pragma once

#include <string>

struct ndr_interface_table;

namespace tolvane::linux_be::svcctl {

// Empty when the loaded table has each call this back end makes under its
// name, with the size of the request structure compiled in; otherwise what
// differs, for the user.
std::string CheckInterface();
// The same check of any table (a test hands it a changed copy).
std::string CheckTable(const ndr_interface_table& table);

}  // namespace tolvane::linux_be::svcctl
