// SPDX-License-Identifier: GPL-3.0-or-later
// The text of a local file the platform reads (the simulated network, the
// desktop's settings): only a regular file, and only up to a bound, so that
// a FIFO, a device or a huge file in its place holds up or fills nothing.
#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>
#include <utility>

namespace tolvane::files {

// The whole text of the regular file at path, when it holds at most limit
// bytes: 0. Otherwise an errno (ENOENT for a missing file, EISDIR for a
// folder, ENOTSUP for a FIFO or a device, EFBIG past the limit, or the
// system's own), with the reason in why ("not a regular file", "larger
// than 16 MiB", ...).
// Which file a path is, whatever it is called (its device and inode).
using FileId = std::pair<dev_t, ino_t>;

int ReadFileText(const std::string& path, std::size_t limit, std::string& text, std::string& why,
                 FileId* id = nullptr);

}  // namespace tolvane::files
