// SPDX-License-Identifier: GPL-3.0-or-later
// Samba's client configuration and the credentials of one attempt.

#include "platform/linux/svcctl/logon.h"

#include <mutex>

namespace tolvane::linux_be::svcctl {

// The first call settles the configuration for the whole process: a file named by a later call is
// not read, and a null result stays null.
loadparm_context* ClientConfiguration(const std::string& file) {
  static loadparm_context* lp = nullptr;
  static std::once_flag once;
  std::call_once(once, [&] {
    dcerpc_init();
    lp = loadparm_init_global(false);
    if (lp == nullptr) return;
    if (file.empty()) {
      lpcfg_load_default(lp);
    } else {
      lpcfg_load(lp, file.c_str());
    }
    // The library's own messages would go to standard error.
    lpcfg_set_cmdline(lp, "log level", "0");
  });
  return lp;
}

// The credentials hang on mem, so a caller that gets nullptr has only mem to free.
cli_credentials* CredentialsOf(TALLOC_CTX* mem, loadparm_context* lp, const Login* login) {
  cli_credentials* creds = cli_credentials_init(mem);
  if (creds == nullptr) return nullptr;
  cli_credentials_set_conf(creds, lp);
  if (login == nullptr) {
    const char* why = nullptr;
    // A null name means the user's default ticket cache.
    if (cli_credentials_set_ccache(creds, lp, nullptr, CRED_SPECIFIED, &why) != 0) return nullptr;
    // Required, not merely preferred: a refused ticket then shows as a failure, and the caller can
    // go on to the stored login.
    cli_credentials_set_kerberos_state(creds, CRED_USE_KERBEROS_REQUIRED, CRED_SPECIFIED);
    return creds;
  }
  if (login->kind == Login::Kind::Password) {
    cli_credentials_set_username(creds, login->user.c_str(), CRED_SPECIFIED);
    if (!login->domain.empty())
      cli_credentials_set_domain(creds, login->domain.c_str(), CRED_SPECIFIED);
    cli_credentials_set_password(creds, login->password.text().c_str(), CRED_SPECIFIED);
  } else {
    cli_credentials_set_anonymous(creds);
  }
  // No realm to look for: the login is a password or none.
  cli_credentials_set_kerberos_state(creds, CRED_USE_KERBEROS_DISABLED, CRED_SPECIFIED);
  return creds;
}

bool IsAddress(const std::string& host) {
  for (char c : host)
    if (!((c >= '0' && c <= '9') || c == '.')) return false;
  return true;
}

// A user anna in domain WORK gives "(password of WORK\anna)", without a domain "(password of
// anna)".
std::string DescriptionOf(const Login* login) {
  if (login == nullptr) return "(ticket)";
  if (login->kind == Login::Kind::Anonymous) return "(anonymous)";
  return "(password of " + (login->domain.empty() ? "" : login->domain + "\\") + login->user + ")";
}

}  // namespace tolvane::linux_be::svcctl
