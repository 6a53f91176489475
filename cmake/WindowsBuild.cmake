# The Windows build (MinGW-w64, see cmake/mingw-w64-x86_64.cmake): the layers below the
# console, the command-line tools and the unit tests of the core. Included by the top
# CMakeLists.txt instead of the Linux build.

# The header-only libraries come from the build machine's /usr/include, but that folder
# must not be on the include path (its glibc headers clash with MinGW's). A folder of links
# to just their subfolders stands in for it.
set(NUV_HEADER_LIBS ${PROJECT_BINARY_DIR}/header-libs)
file(MAKE_DIRECTORY ${NUV_HEADER_LIBS})
foreach(folder CLI nlohmann spdlog fmt)
  if(NOT EXISTS /usr/include/${folder})
    message(FATAL_ERROR "/usr/include/${folder} is missing: run scripts/setup")
  endif()
  file(CREATE_LINK /usr/include/${folder} ${NUV_HEADER_LIBS}/${folder} SYMBOLIC)
endforeach()

add_library(nuv_header_libs INTERFACE)
target_include_directories(nuv_header_libs SYSTEM INTERFACE ${NUV_HEADER_LIBS})
add_library(CLI11::CLI11 ALIAS nuv_header_libs)
add_library(nlohmann_json::nlohmann_json ALIAS nuv_header_libs)
add_library(nuv_fmt_header_only INTERFACE)
target_compile_definitions(nuv_fmt_header_only INTERFACE FMT_HEADER_ONLY SPDLOG_FMT_EXTERNAL)
target_link_libraries(nuv_fmt_header_only INTERFACE nuv_header_libs)
add_library(fmt::fmt ALIAS nuv_fmt_header_only)
add_library(spdlog::spdlog ALIAS nuv_fmt_header_only)
# The layers' find_package(spdlog) and find_package(fmt) meet empty package files: the
# targets are the ones above.
foreach(package spdlog fmt)
  file(WRITE ${PROJECT_BINARY_DIR}/header-libs-cmake/${package}Config.cmake
       "# Header-only ${package}: the targets come from cmake/WindowsBuild.cmake.\n")
  set(${package}_DIR ${PROJECT_BINARY_DIR}/header-libs-cmake)
endforeach()

# MinGW declares gmtime_r and localtime_r only on request.
add_compile_definitions(_POSIX_THREAD_SAFE_FUNCTIONS)
# GCC 12's flow analysis reports accesses out of bounds inside libstdc++'s inlined string and
# vector code at -O2 (GCC bugs 105329, 105651), where the Linux build's optimisations happen
# not to reach: false alarms, silenced here only.
add_compile_options(-Wno-restrict -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)

find_package(Threads REQUIRED)
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)

# GoogleTest from Debian's sources, built with the cross compiler (it names its targets
# GTest::gtest, GTest::gmock, GTest::gtest_main).
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

enable_testing()
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)

add_subdirectory(version)
add_subdirectory(protocol)
add_subdirectory(bootloader)
add_subdirectory(link)
add_subdirectory(device)
add_subdirectory(sensors)
add_subdirectory(recording)
add_subdirectory(selftest)
add_subdirectory(tools)
add_subdirectory(tests/windows)
