# SPDX-License-Identifier: GPL-3.0-or-later
# The program's pictures and the names the program loads them by, for both
# builds: "path|key", where a key is a resource number or a name. The Linux
# build embeds them (CMakeLists.txt); the Windows build writes them into its
# resource script (tools/rcgen).
set(RES_PICTURES "")
foreach(button START PAUSE STOP INFO)
  foreach(state U D F X)
    list(APPEND RES_PICTURES "${CMAKE_CURRENT_LIST_DIR}/images/${button}${state}.bmp|${button}${state}")
  endforeach()
endforeach()
list(APPEND RES_PICTURES
  "${CMAKE_CURRENT_LIST_DIR}/images/tree.bmp|131"
  "${CMAKE_CURRENT_LIST_DIR}/images/list.bmp|133"
  "${CMAKE_CURRENT_LIST_DIR}/images/app.ico|128")
