// The Linux back ends name the platform's case-blind comparison in their own
// namespace; it is the one of platform/backend/text.h.
#pragma once

#include "platform/backend/text.h"

namespace tolvane::linux_be {

using tolvane::text::EqualsIgnoringCase;

}  // namespace tolvane::linux_be
