# The native build (the default, asan, tsan and ci presets), included by the
# top CMakeLists.txt: the programs on the kit with its SDL and headless
# displays, the kit for other programs, the build's tools, the desktop files,
# the tests and the benchmarks.
include(cmake/DebianControl.cmake)
# CPack's settings are the top project's: a project that adds curves with
# add_subdirectory() keeps its own.
if(PROJECT_IS_TOP_LEVEL)
  include(cmake/Package.cmake)
endif()

# Link-time optimisation lets the animations' hooks inline the kit's drawing
# and posting calls (cmake/Exact.cmake gives the link its exactness options).
include(CheckIPOSupported)
check_ipo_supported(RESULT curves_ipo LANGUAGES CXX)
if(curves_ipo AND NOT CURVES_SANITIZE AND NOT DEFINED CACHE{CMAKE_INTERPROCEDURAL_OPTIMIZATION})
  set(CMAKE_INTERPROCEDURAL_OPTIMIZATION ON)
endif()

find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
# libwebp's animation encoder and muxer (libwebpmux, which requires libwebp).
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebpmux)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)

# What installs without a component of its own is the programs' (the
# package's); the kit for other programs is the development component.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME programs)

add_subdirectory(geometry)
add_subdirectory(png)
add_subdirectory(webp)
add_subdirectory(kit)
include(cmake/KitPackage.cmake)
add_subdirectory(tools)
add_subdirectory(tools/icons)
add_subdirectory(shell)
curves_add_programs()
add_subdirectory(desktop)
curves_write_program_files()

# The tests (BUILD_TESTING, as CTest names it) are built only when curves is
# the project being built, not when another project adds it with
# add_subdirectory(); the benchmarks (CURVES_BENCH) by default only then.
if(PROJECT_IS_TOP_LEVEL)
  option(BUILD_TESTING "Build the tests" ON)
endif()
option(CURVES_BENCH "Build the benchmarks" ${PROJECT_IS_TOP_LEVEL})
set(CURVES_BUILD_TESTS FALSE)
if(PROJECT_IS_TOP_LEVEL AND BUILD_TESTING)
  set(CURVES_BUILD_TESTS TRUE)
  enable_testing()
  add_subdirectory(tests)
endif()

if(CURVES_BENCH)
  add_subdirectory(bench)
endif()
