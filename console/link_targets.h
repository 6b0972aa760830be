// SPDX-License-Identifier: GPL-3.0-or-later
// Where the console's three links lead. Fixed values of the build.
#pragma once

namespace tolvane::links {

constexpr const char kMailTarget[] = "mailto:feedback@tolvane.example";
constexpr const char kHelpTarget[] = "https://tolvane.example/help/";
constexpr const char kSiteTarget[] = "https://tolvane.example/";

}  // namespace tolvane::links
