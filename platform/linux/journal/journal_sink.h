// SPDX-License-Identifier: GPL-3.0-or-later
// The user's journal as the trace channel's failure sink: each failure one
// entry, under the identifier "tolvane", with the computer, the call and
// the reason in fields of their own, so that
//
//   journalctl -t tolvane
//   journalctl -t tolvane TOLVANE_COMPUTER=server1
//
// find them. journald keeps an ordinary user's entries in that user's own
// journal file, which the user may read.
#pragma once

#include "platform/base/trace.h"

namespace tolvane::linux_be::journal {

// The identifier the entries are written under.
inline constexpr const char* kIdentifier = "tolvane";

// Writes one failure; nothing happens where no journald listens.
void WriteFailure(const trace::Failure& failure);

// Makes the journal the trace channel's failure sink.
inline void Install() { trace::SetFailureSink(&WriteFailure); }

}  // namespace tolvane::linux_be::journal
