// SPDX-License-Identifier: GPL-3.0-or-later
// The registry back end: the document types of the desktop's default web
// browser, as the platform's registry names them.

#include "platform/base/text.h"
#include "platform/base/trace.h"
#include "platform/linux/xdg/apps.h"
#include "platform/linux/xdg/desktop.h"
#include "platform/linux/xdg/xdg.h"

namespace tolvane::xdg {
namespace {

// Answers two keys under HKEY_CLASSES_ROOT from the desktop's settings: ".htm" gives the name of
// the default browser, and that name followed by "\shell\open\command" gives its command line. A
// caller reads the first to build the path of the second. Nothing is kept between calls; each
// lookup under that root reads the settings anew. An empty outer optional means that there is no
// such key.
class Registry final : public backend::RegistryBackend {
 public:
  std::optional<std::optional<std::string>> DefaultValue(const std::string& root,
                                                         const std::string& path) override {
    trace::Span span(trace::Backend::Xdg);
    auto value = ValueOf(root, path);
    span.End("read " + root + "\\" + path, "", value ? 0 : ERROR_FILE_NOT_FOUND,
             value ? "" : "(no such key)");
    return value;
  }

 private:
  static std::optional<std::optional<std::string>> ValueOf(const std::string& root,
                                                           const std::string& path) {
    if (!text::EqualsIgnoringCase(root, "HKEY_CLASSES_ROOT")) return std::nullopt;
    AppDatabase apps(BaseDirs::FromEnvironment());
    // The browser is whatever program handles text/html.
    std::optional<DesktopEntry> browser = apps.DefaultFor({"text/html"});
    if (!browser) return std::nullopt;
    std::string name = browser->id;
    static const std::string kSuffix = ".desktop";
    // The strict comparison keeps the subtraction from wrapping and an id of just ".desktop" from
    // becoming empty. "viewer.desktop" (14 characters) loses 8 and gives "viewer".
    if (name.size() > kSuffix.size() &&
        name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0) {
      name.resize(name.size() - kSuffix.size());
    }
    if (text::EqualsIgnoringCase(path, ".htm")) {
      return std::optional<std::optional<std::string>>(std::in_place, name);
    }
    // Only the current default's name matches, so a name read before the user changed the default
    // finds no key.
    if (text::EqualsIgnoringCase(path, name + "\\shell\\open\\command")) {
      std::optional<std::vector<ExecArgument>> exec = ParseExec(browser->exec);
      if (!exec) return std::nullopt;
      // The context is empty because the command is asked for without a target to open.
      std::optional<std::string> command = CommandLineOfExec(*exec, ContextOf(*browser, {}));
      if (!command) return std::nullopt;
      return std::optional<std::optional<std::string>>(std::in_place, std::move(*command));
    }
    return std::nullopt;
  }
};

}  // namespace

std::shared_ptr<backend::RegistryBackend> MakeRegistryBackend() {
  return std::make_shared<Registry>();
}

}  // namespace tolvane::xdg
