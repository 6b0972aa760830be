# SPDX-License-Identifier: GPL-3.0-or-later
# The registry API: read-only keys and default values over the registry back end.
list(APPEND ADVAPI_SOURCES ${CMAKE_CURRENT_LIST_DIR}/registry.cpp)
