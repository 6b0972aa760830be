// SPDX-License-Identifier: GPL-3.0-or-later
// One failure as one journal entry.

#include "platform/linux/journal/journal_sink.h"

#include <string>
#include <sys/uio.h>
#include <systemd/sd-journal.h>

namespace tolvane::linux_be::journal {

void WriteFailure(const trace::Failure& failure) {
  // The texts go as they are, each field its own: nothing in them is read
  // as a format or can end a field early.
  const std::string fields[] = {
      "MESSAGE=" + std::string(failure.message),
      std::string("SYSLOG_IDENTIFIER=") + kIdentifier,
      // A warning: the console goes on, without what it could not reach.
      "PRIORITY=4",
      "TOLVANE_COMPUTER=" + std::string(failure.computer),
      "TOLVANE_CALL=" + std::string(failure.call),
      "TOLVANE_REASON=" + std::string(failure.reason),
      "TOLVANE_BACKEND=" + std::string(failure.backend),
      "TOLVANE_ERROR=" + std::to_string(failure.error),
  };
  iovec parts[std::size(fields)];
  for (std::size_t i = 0; i < std::size(fields); ++i)
    parts[i] = iovec{const_cast<char*>(fields[i].data()), fields[i].size()};
  sd_journal_sendv(parts, static_cast<int>(std::size(parts)));
}

}  // namespace tolvane::linux_be::journal
