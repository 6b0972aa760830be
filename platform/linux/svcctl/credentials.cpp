// SPDX-License-Identifier: GPL-3.0-or-later
// The user's Kerberos ticket, or a password from the desktop's secret store.

#include "platform/linux/svcctl/credentials.h"

#include <cstdlib>
#include <sys/stat.h>

#include "platform/base/text.h"

// clang-format off
#include <libsecret/secret.h>
// clang-format on

namespace tolvane::linux_be::svcctl {
namespace {

// The network passwords' schema, whose attributes the desktop's file manager
// fills for SMB: matched by its attributes alone, so that an item stored under
// another schema's name (secret-tool stores generic ones) is found as well.
const SecretSchema kNetworkPassword = {"org.gnome.keyring.NetworkPassword",
                                       SECRET_SCHEMA_DONT_MATCH_NAME,
                                       {{"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {"domain", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {"object", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {"protocol", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {"port", SECRET_SCHEMA_ATTRIBUTE_INTEGER},
                                        {"server", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {"authtype", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                       0,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr};

// A missing attribute reads as an empty string, so the search below treats an absent one and an
// empty one alike. The result is a copy and outlives the table.
std::string Attribute(GHashTable* attributes, const char* key) {
  auto* value = static_cast<const char*>(g_hash_table_lookup(attributes, key));
  return value != nullptr ? value : "";
}

// Whether a session bus is there to ask: without one the bus library would
// try to start one of its own.
bool HasSessionBus() {
  // A set address is taken at its word, with no connection tried. Otherwise the bus counts as
  // present when a socket named "bus" lies in the runtime directory; a plain file of that name
  // does not count.
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return false;
  struct stat st {};
  return ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

// One pass over the SMB items keeps the best match so far, and the secret is fetched for the
// winner alone. Every way out that yields no secret returns the login as it was first made.
Login FindStoredLogin(const std::string& name, const std::string& address) {
  Login login;
  if (!HasSessionBus()) return login;
  GError* error = nullptr;
  // The store is asked by protocol only, since its own matching is exact: the server is compared
  // below, without regard to letter case and against both name and address. The flags ask for
  // neither unlocking nor loading the secrets.
  GList* found = secret_password_search_sync(&kNetworkPassword,
                                             static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL),
                                             nullptr, &error, "protocol", "smb", nullptr);
  if (error != nullptr) {
    g_error_free(error);
    return login;
  }
  SecretRetrievable* best = nullptr;
  bool bestForServer = false;
  std::string user, domain;
  for (GList* l = found; l != nullptr; l = l->next) {
    auto* item = static_cast<SecretRetrievable*>(l->data);
    if (SECRET_IS_ITEM(item) && secret_item_get_locked(SECRET_ITEM(item))) continue;
    GHashTable* attributes = secret_retrievable_get_attributes(item);
    const std::string server = Attribute(attributes, "server");
    const std::string itemUser = Attribute(attributes, "user");
    // "object" holds the share, so an item without one is valid for the whole server.
    const bool forServer = Attribute(attributes, "object").empty();
    const std::string itemDomain = Attribute(attributes, "domain");
    g_hash_table_unref(attributes);
    if (itemUser.empty()) continue;
    if (!text::EqualsIgnoringCase(server, name) && !text::EqualsIgnoringCase(server, address))
      continue;
    // A whole-server item is final, and a share's item gives way only to a whole-server one. With
    // matches in the order share, server, server, the first is taken, the second replaces it and
    // the third is skipped.
    if (best != nullptr && (bestForServer || !forServer)) continue;
    // Borrowed from the list, which therefore has to live until the secret has been retrieved.
    best = item;
    bestForServer = forServer;
    user = itemUser;
    domain = itemDomain;
  }
  if (best != nullptr) {
    // error is still null here, as the library requires, because a failed search has already
    // returned.
    SecretValue* value = secret_retrievable_retrieve_secret_sync(best, nullptr, &error);
    if (error != nullptr) g_error_free(error);
    if (value != nullptr) {
      gsize length = 0;
      const gchar* bytes = secret_value_get(value, &length);
      login.kind = Login::Kind::Password;
      login.user = user;
      login.domain = domain;
      // The bytes belong to value, so the copy is made before value is released.
      login.password = Secret(std::string_view(bytes, length));
      secret_value_unref(value);
    }
  }
  g_list_free_full(found, g_object_unref);
  return login;
}

CredentialSource DesktopCredentials() { return FindStoredLogin; }

}  // namespace tolvane::linux_be::svcctl
