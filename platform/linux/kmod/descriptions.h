// SPDX-License-Identifier: GPL-3.0-or-later
// The descriptions of module files (modinfo "description"), read by a few
// threads within a time budget and kept for the whole process, so that a
// later listing finds what an earlier one read.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tolvane::linux_be::kmod {

// Descriptions of the files of the modules folder dir, from what is kept
// where it is still true of the file; an entry left empty was not read
// within the budget (and is read by the next listing).
std::vector<std::optional<std::string>> DescribeAll(const std::string& dir,
                                                    const std::vector<std::string>& paths,
                                                    std::chrono::milliseconds budget);

// Descriptions, and the module trees of other computers, are kept between
// listings; tests and benchmarks start afresh.
void ForgetDescriptions();

}  // namespace tolvane::linux_be::kmod
