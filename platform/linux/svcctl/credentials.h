// SPDX-License-Identifier: GPL-3.0-or-later
// The logins to Windows computers as the desktop keeps them: the password the
// desktop's file manager saved for a server's SMB shares, in the desktop's
// secret store. The user's Kerberos ticket, when there is one, is taken by
// the connection itself (Options::useKerberosTicket).
#pragma once

#include <string>

#include "platform/linux/svcctl/svcctl_services.h"

namespace tolvane::linux_be::svcctl {

// Looks a login up in the secret store: an item of the network-password
// schema with protocol "smb" whose server is the computer's name or its
// address (letter case aside) and that names a user; one for the whole
// server before one for a share of it. Locked items are left alone, so no
// prompt ever appears. Without a session bus, or with no such item: the
// anonymous login.
Login FindStoredLogin(const std::string& name, const std::string& address);

// FindStoredLogin as the back end's source of logins.
CredentialSource DesktopCredentials();

}  // namespace tolvane::linux_be::svcctl
