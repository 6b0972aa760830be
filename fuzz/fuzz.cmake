# SPDX-License-Identifier: GPL-3.0-or-later
# The fuzz build: the platform layer's libraries and the fuzz targets of this
# folder, compiled by clang with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, in a build folder of its own (fuzz/run.sh,
# make fuzz). The program, its tests and tools are left out. The main build
# never includes this file.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "The fuzz targets need clang (libFuzzer); configure with -DCMAKE_CXX_COMPILER=clang++")
endif()
# The library's own checks (a front() of an empty string, an index past the
# end) abort as a finding too.
add_compile_definitions(_GLIBCXX_ASSERTIONS)
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined
                    -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)
list(REMOVE_ITEM TOLVANE_FOLDERS platform/afx res hyperlink services browser
     console app tools tests bench packaging platform/linux/svcctl)
list(APPEND TOLVANE_FOLDERS fuzz)
