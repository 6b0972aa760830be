# SPDX-License-Identifier: GPL-3.0-or-later
# The Linux back ends' benchmark (linux_backends_bench). Lists a modules
# folder of fake modules built here, or the folder TOLVANE_KMOD_DIR names, and
# refreshes services over a private bus against the tests' fake systemd.
set(linux_bench_root ${CMAKE_CURRENT_LIST_DIR}/..)
set(linux_bench_module ${CMAKE_CURRENT_BINARY_DIR}/linux_bench_module.ko)
add_custom_command(OUTPUT ${linux_bench_module}
  COMMAND ${CMAKE_CXX_COMPILER} -c -O0 -fno-asynchronous-unwind-tables
          "-DMOD_DESCRIPTION=\"A module to be listed\""
          -o ${linux_bench_module}
          ${linux_bench_root}/tests/platform/linux_kmod/fake_module.cpp
  DEPENDS ${linux_bench_root}/tests/platform/linux_kmod/fake_module.cpp
  VERBATIM)
add_custom_target(linux_bench_module DEPENDS ${linux_bench_module})

add_executable(linux_backends_bench ${linux_bench_root}/bench/linux_backends_bench.cpp)
target_link_libraries(linux_backends_bench PRIVATE
  platform_linux_computer platform_linux_kmod tolvane_linux_test_support benchmark::benchmark)
target_compile_definitions(linux_backends_bench PRIVATE
  BENCH_FAKE_MODULE="${linux_bench_module}")
add_dependencies(linux_backends_bench linux_bench_module)

# Refreshes of another computer over ssh, shared connection against a new one
# each time (ssh_bench); needs root, says so otherwise.
add_executable(ssh_bench ${linux_bench_root}/bench/ssh_bench.cpp)
target_link_libraries(ssh_bench PRIVATE
  platform_linux_computer platform_linux_kmod tolvane_linux_test_support)

# A real systemd in a container booted by the benchmark itself (root only;
# it says why and does nothing where it cannot).
add_executable(real_systemd_bench ${linux_bench_root}/bench/real_systemd_bench.cpp)
target_link_libraries(real_systemd_bench PRIVATE platform_linux_computer tolvane_linux_test_support)

# Another computer's drivers through the console's calls against the listing
# command alone, and a services refresh with and without the driver side,
# over a direct link and one 50 ms slower (root only; says why otherwise).
add_executable(remote_drivers_bench ${linux_bench_root}/bench/remote_drivers_bench.cpp)
target_link_libraries(remote_drivers_bench PRIVATE
  tolvane_console_calls platform_chooser tolvane_linux_test_support)
target_compile_definitions(remote_drivers_bench PRIVATE BENCH_FAKE_MODULE="${linux_bench_module}")
add_dependencies(remote_drivers_bench linux_bench_module)
# The link with latency that ssh reaches the container's sshd through.
add_executable(delay_relay ${linux_bench_root}/bench/delay_relay.cpp)
target_compile_definitions(real_systemd_bench PRIVATE
  BENCH_DELAY_RELAY="$<TARGET_FILE:delay_relay>")
add_dependencies(real_systemd_bench delay_relay)
