# SPDX-License-Identifier: GPL-3.0-or-later
# The checks of the Windows build (included by windows/CMakeLists.txt):
# checks.exe, run under Wine by run-check.sh, and the bench of a refresh.
set(CHECKS_DIR ${TOLVANE_ROOT}/tests/windows)
add_executable(checks
  ${CHECKS_DIR}/checks_main.cpp ${CHECKS_DIR}/console_fixture.cpp
  ${CHECKS_DIR}/console_checks.cpp ${CHECKS_DIR}/resource_checks.cpp
  ${CHECKS_DIR}/text_checks.cpp ${CHECKS_DIR}/link_checks.cpp ${CHECKS_DIR}/help_checks.cpp
  ${CHECKS_DIR}/window_checks.cpp
  ${CMAKE_CURRENT_BINARY_DIR}/tolvane.rc)
add_dependencies(checks tolvane_resources)
# The table of the templates' controls that tools/rcgen writes.
target_include_directories(checks PRIVATE ${TOLVANE_INCLUDES} ${CMAKE_CURRENT_BINARY_DIR})
target_link_libraries(checks PRIVATE tolvane_console)
set_target_properties(checks PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})

add_executable(refresh_bench ${TOLVANE_ROOT}/bench/windows/refresh_bench.cpp
  ${CHECKS_DIR}/console_fixture.cpp ${CMAKE_CURRENT_BINARY_DIR}/tolvane.rc)
add_dependencies(refresh_bench tolvane_resources)
target_include_directories(refresh_bench PRIVATE ${TOLVANE_INCLUDES})
target_link_libraries(refresh_bench PRIVATE tolvane_console)
set_target_properties(refresh_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
