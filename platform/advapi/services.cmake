# SPDX-License-Identifier: GPL-3.0-or-later
# The service manager API: handle table, access checks and record packing over
# the service back end.
list(APPEND ADVAPI_SOURCES ${CMAKE_CURRENT_LIST_DIR}/services.cpp)
