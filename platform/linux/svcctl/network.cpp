// SPDX-License-Identifier: GPL-3.0-or-later
// The workgroup's browse list and a computer's server information.

#include "platform/linux/svcctl/network.h"

#include <mutex>

#include "platform/linux/svcctl/logon.h"
#include "platform/linux/svcctl/samba.h"

// netapi.h names its status type as the platform does; in this file its
// name is its own.
// clang-format off
#define NET_API_STATUS SambaNetApiStatus
extern "C" {
#include <libsmbclient.h>
#include <netapi.h>
}
#undef NET_API_STATUS
// clang-format on

namespace tolvane::linux_be::svcctl {
namespace {

// The browse list asks no login: the master browser lists for anyone.
void NoLogin(const char*, const char*, char*, int, char* user, int userLength, char*, int) {
  if (userLength > 0) user[0] = '\0';
}

// libsmbclient's and libnetapi's settings are the process's: one caller at a time.
std::mutex g_mutex;

}  // namespace

DWORD BrowseWorkgroup(const std::string& workgroup, std::chrono::milliseconds timeout,
                      std::vector<std::string>& servers, const std::string& clientConfig) {
  servers.clear();
  if (!workgroup.empty() && !IsValidComputerName(workgroup)) return ERROR_INVALID_PARAMETER;
  std::lock_guard lock(g_mutex);
  SMBCCTX* ctx = smbc_new_context();
  if (ctx == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
  if (!clientConfig.empty()) smbc_setConfiguration(ctx, clientConfig.c_str());
  smbc_setOptionProtocols(ctx, "NT1", "NT1");
  smbc_setOptionUseKerberos(ctx, false);
  smbc_setOptionNoAutoAnonymousLogin(ctx, false);
  smbc_setTimeout(ctx, static_cast<int>(timeout.count()));
  smbc_setDebug(ctx, 0);
  smbc_setFunctionAuthData(ctx, NoLogin);
  if (smbc_init_context(ctx) == nullptr) {
    smbc_free_context(ctx, 1);
    return RPC_S_SERVER_UNAVAILABLE;
  }
  DWORD result = ERROR_NO_BROWSER_SERVERS_FOUND;
  const char* configured = smbc_getWorkgroup(ctx);
  const std::string group = !workgroup.empty()      ? workgroup
                            : configured != nullptr ? configured
                                                    : "";
  const std::string url = "smb://" + group + "/";
  if (!IsValidComputerName(group)) {
    result = ERROR_INVALID_PARAMETER;
  } else if (SMBCFILE* dir = smbc_getFunctionOpendir(ctx)(ctx, url.c_str())) {
    result = ERROR_SUCCESS;
    while (smbc_dirent* entry = smbc_getFunctionReaddir(ctx)(ctx, dir))
      if (entry->smbc_type == SMBC_SERVER) servers.emplace_back(entry->name);
    smbc_getFunctionClosedir(ctx)(ctx, dir);
  }
  // The protocols are set for the whole process (libnetapi reads them too):
  // back to the library's own.
  smbc_setOptionProtocols(ctx, "SMB2_02", "SMB3");
  smbc_free_context(ctx, 1);
  return result;
}

namespace {

// One question logged on with one login (null: the user's ticket); 1 when
// the credentials cannot be made.
SambaNetApiStatus AskServer(const std::string& address, const Login* login, ServerInfo& info) {
  libnetapi_ctx* ctx = nullptr;
  SambaNetApiStatus status = libnetapi_init(&ctx);
  if (status != 0) return status;
  // The library's own messages would go to standard error.
  libnetapi_set_debuglevel(ctx, "0");
  loadparm_context* lp = ClientConfiguration("");
  // The library only refers to the credentials: they are ours to free, once
  // it is done with them.
  TALLOC_CTX* mem = talloc_new(nullptr);
  cli_credentials* creds =
      lp != nullptr && mem != nullptr ? CredentialsOf(mem, lp, login) : nullptr;
  if (creds == nullptr) {
    libnetapi_free(ctx);
    talloc_free(mem);
    return static_cast<SambaNetApiStatus>(1);
  }
  libnetapi_set_creds(ctx, creds);
  std::uint8_t* buffer = nullptr;
  status = NetServerGetInfo(address.c_str(), 101, &buffer);
  if (status == 0 && buffer != nullptr) {
    const auto* server = reinterpret_cast<const SERVER_INFO_101*>(buffer);
    info.platformId = server->sv101_platform_id;
    info.name = server->sv101_name != nullptr ? server->sv101_name : "";
    info.versionMajor = server->sv101_version_major;
    info.versionMinor = server->sv101_version_minor;
    info.type = server->sv101_type;
    info.comment = server->sv101_comment != nullptr ? server->sv101_comment : "";
  }
  if (buffer != nullptr) NetApiBufferFree(buffer);
  // The library would keep the connection, and with it this login, for the
  // next caller, whatever login that one gives.
  libnetapi_free(ctx);
  talloc_free(mem);
  return status;
}

}  // namespace

DWORD ServerInformation(const std::string& address, const Login& login, ServerInfo& info,
                        bool ticketFirst) {
  info = {};
  if (!IsValidComputerName(address)) return ERROR_INVALID_COMPUTERNAME;
  std::lock_guard lock(g_mutex);
  auto status = static_cast<SambaNetApiStatus>(1);
  if (ticketFirst && !IsAddress(address)) status = AskServer(address, nullptr, info);
  if (status != 0) status = AskServer(address, &login, info);
  return status;
}

}  // namespace tolvane::linux_be::svcctl
