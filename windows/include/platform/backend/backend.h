// The Windows build has no back ends of ours: Windows answers every call.
// The class library's start asks for the choice of back ends, which here
// always succeeds.
#pragma once

#include <string>

namespace tolvane::backend {

inline bool Choose(std::string& /*error*/) { return true; }

}  // namespace tolvane::backend
