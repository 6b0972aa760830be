# The service manager API: handle table, access checks and record packing over
# the service back end.
list(APPEND ADVAPI_SOURCES ${CMAKE_CURRENT_LIST_DIR}/services.cpp)
# The calls report their failures through SetLastError. The library target is
# made after this file is read, so the link is added once the folder is done.
cmake_language(DEFER CALL target_link_libraries platform_advapi PUBLIC platform_win32)
