// The simulated network: computers, their services and drivers, the network
// browser, registry values and shell outcomes, read from a JSON file.
#pragma once

#include <optional>
#include <string>

#include "platform/backend/backend.h"

namespace tolvane::sim {

// Reads the network described by the file. On failure: nullopt, and error
// names the file, the line and the field ("net.json:12: services[3].state:
// ...").
std::optional<backend::Backends> LoadFile(const std::string& path,
                                          std::string& error);

// The same for a text; name stands for the file in error messages.
std::optional<backend::Backends> LoadText(const std::string& text,
                                          const std::string& name,
                                          std::string& error);

}  // namespace tolvane::sim
