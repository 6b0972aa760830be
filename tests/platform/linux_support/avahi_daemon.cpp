// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/platform/linux_support/avahi_daemon.h"

#include <sstream>

#include "tests/platform/linux_support/files.h"

namespace tolvane::testing {

// Builds the text of an avahi-daemon configuration and of a services file as strings; nothing is
// written to disk here. AvahiConfig walks the stock file line by line, turning its settings of
// three keys into comments and putting new ones right after the [server] header, while
// AvahiService fills a fixed XML template.
std::string AvahiConfig(const std::string& host, const std::string& interface) {
  std::string stock = ReadText("/etc/avahi/avahi-daemon.conf");
  // The loop adds the settings only after a line that is exactly [server], so text without that
  // header gets one in front.
  if (stock.find("[server]") == std::string::npos) stock = "[server]\n" + stock;
  std::istringstream in(stock);
  std::string out, line;
  while (std::getline(in, line)) {
    for (const char* key : {"host-name=", "allow-interfaces=", "use-ipv6="})
      if (line.rfind(key, 0) == 0) line = "#" + line;
    out += line + "\n";
    if (line == "[server]")
      out += "host-name=" + host + "\nallow-interfaces=" + interface + "\nuse-ipv6=no\n";
  }
  return out;
}

std::string AvahiService(const std::string& name, const std::string& type,
                         const std::string& hostName) {
  return "<?xml version=\"1.0\" standalone='no'?>\n"
         "<!DOCTYPE service-group SYSTEM \"avahi-service.dtd\">\n"
         "<service-group><name>" +
         name + "</name>\n<service><type>" + type + "</type><port>22</port>" +
         (hostName.empty() ? "" : "<host-name>" + hostName + "</host-name>") +
         "</service>\n</service-group>\n";
}

}  // namespace tolvane::testing
