// SPDX-License-Identifier: GPL-3.0-or-later
// The tree of the network's computers and the choice of the computer whose
// services are listed.

#include <cstring>

#include "console/console.h"
#include "platform/netapi/netapi.h"

namespace {
constexpr UINT kItemMask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
constexpr int kNetworkImage = 0;
constexpr int kComputerImage = 1;
}  // namespace

BOOL CServiceConsoleDlg::FillComputerTree() {
  LPSERVER_INFO_100 servers = nullptr;
  DWORD entriesRead = 0;
  DWORD totalEntries = 0;
  DWORD resumeHandle = 0;
  NET_API_STATUS status =
      NetServerEnum(nullptr, 100, reinterpret_cast<LPBYTE*>(&servers), MAX_PREFERRED_LENGTH,
                    &entriesRead, &totalEntries, SV_TYPE_NT, nullptr, &resumeHandle);
  if (status != NERR_Success) {
    // An incomplete list counts as none.
    if (servers != nullptr) NetApiBufferFree(servers);
    return FALSE;
  }

  HTREEITEM root = m_treeComputers.InsertItem(kItemMask, "Network Neighborhood", kNetworkImage,
                                              kNetworkImage, 0, 0, 0, TVI_ROOT, TVI_LAST);
  for (DWORD i = 0; i < entriesRead; ++i) {
    CString name;
    name.Format("%ls", servers[i].sv100_name);
    m_treeComputers.InsertItem(kItemMask, name, kComputerImage, kComputerImage, 0, 0, 0, root,
                               TVI_LAST);
  }
  m_treeComputers.Expand(root, TVE_EXPAND);
  if (servers != nullptr) NetApiBufferFree(servers);
  return TRUE;
}

void CServiceConsoleDlg::OnSelchangedComputerTree(NMHDR* /*header*/, LRESULT* result) {
  HTREEITEM selected = m_treeComputers.GetSelectedItem();
  if (selected == nullptr || selected == m_treeComputers.GetRootItem()) {
    ClearServiceList();
    m_strCurrentMachine.Empty();
    *result = 0;
    return;
  }
  CString name = m_treeComputers.GetItemText(selected);
  // Byte for byte: names that differ only in case are different computers.
  if (std::strcmp(name, m_strCurrentMachine) != 0) {
    m_strCurrentMachine = name;
    RefreshServiceList(m_strCurrentMachine);
  }
  *result = 0;
}
