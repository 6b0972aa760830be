// SPDX-License-Identifier: GPL-3.0-or-later
// Services and drivers of a Windows computer (or a Samba server), reached
// over the service-control protocol through Samba's public client libraries:
// every call goes through the library's one call function with the
// protocol's table, no protocol code of ours. One kept connection per
// computer, made on a thread of its own so that a connect that hangs is
// given up after a bound; every call has the library's timeout.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/backend/backend.h"

namespace tolvane::linux_be::svcctl {

// Overwrites text with zeros where it stands, before it goes.
void Wipe(std::string& text);

// A password that is wiped from memory when it goes.
class Secret {
 public:
  Secret() = default;
  explicit Secret(std::string_view text) : m_text(text) {}
  Secret(const Secret& other) : m_text(other.m_text) {}
  Secret& operator=(const Secret& other);
  ~Secret();
  const std::string& text() const { return m_text; }
  bool empty() const { return m_text.empty(); }

 private:
  std::string m_text;
};

// How this program logs on to a computer.
struct Login {
  enum class Kind {
    Anonymous,
    Password,  // user, domain and password, from the desktop's secret store
  };
  Kind kind = Kind::Anonymous;
  std::string user;
  std::string domain;
  Secret password;
};

// Finds the login for a computer: the name the tree lists and the address
// it is reached at. Called on the computer's connection thread, within the
// connect's bound.
using CredentialSource = std::function<Login(const std::string& name, const std::string& address)>;

struct Options {
  // A connect (the secret store's answer included) is given up after this
  // long; the library's own connect would wait a minute on a frozen server.
  std::chrono::milliseconds connectTimeout{5000};
  // Each call after the connect: the library's per-call timeout.
  std::chrono::seconds callTimeout{10};
  // A computer's connection unused for this long is closed.
  std::chrono::milliseconds idleTimeout{std::chrono::minutes(3)};
  // Empty: anonymous. MakeServiceBackend's callers pass the desktop's
  // (DesktopCredentials in credentials.h).
  CredentialSource credentials;
  // The user's Kerberos ticket first, for a computer reached by name.
  bool useKerberosTicket = true;
  // The address a listed name is reached at; empty: the name itself.
  std::function<std::string(const std::string& name)> addressOf;
  // Samba's client configuration; empty: the system's smb.conf.
  std::string clientConfig;
};

// The platform's code for a computer that cannot be reached over the
// protocol because the loaded Samba libraries do not match this build.
inline constexpr DWORD kNotSupported = 50;  // ERROR_NOT_SUPPORTED

// The back end of Windows computers. When the loaded Samba libraries do not
// match this build, it says so once on standard error and every computer
// answers kNotSupported.
std::shared_ptr<backend::ServiceBackend> MakeServiceBackend(const Options& options = {});

// A name or address that may be handed to the library as a computer:
// letters, digits, '-', '.', '_', not starting with '-' or '.'.
bool IsValidComputerName(std::string_view name);

}  // namespace tolvane::linux_be::svcctl
