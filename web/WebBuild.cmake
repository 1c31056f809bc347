# The web build (the `web` preset; `make web-build`), included by the top
# CMakeLists.txt when Emscripten's toolchain compiles.  The kit, the
# geometry, the shell and the programs are compiled unchanged to
# WebAssembly with threads; the kit's one display here is the browser
# (kit/display/web), and web/ puts the pages around the programs.
#
# Threads: every object is compiled with -pthread, and each program's main
# runs on a worker (PROXY_TO_PTHREAD), as does every looper, so nothing of
# the kit blocks the browser's thread.  The curve arithmetic keeps the
# exactness options of cmake/Exact.cmake, at the compile and at the link.
set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)
# WebAssembly has no floating-point exceptions to trap, so -ftrapping-math
# (cmake/Exact.cmake) changes nothing here and says so.
add_compile_options(-pthread -Wno-unsupported-floating-point-opt)
add_link_options(-pthread)

# As in the native build, link-time optimisation lets the animations' hooks
# inline the kit's drawing and posting calls.  Full LTO, not the thin LTO of
# CMake's own switch: Debian's Emscripten ships its system libraries as
# bitcode for the one and not the other.
add_compile_options(-flto)
add_link_options(-flto)
# WebAssembly's own float-to-integer conversions, which every browser with
# threads has: without them each conversion is guarded by range tests so as
# not to trap.  Values in range convert the same either way.
add_compile_options(-mnontrapping-fptoint)
add_link_options(-mnontrapping-fptoint)

# Emscripten's C++ library has all of C++20's <bit> but std::bit_cast.
include_directories(BEFORE SYSTEM ${CMAKE_CURRENT_LIST_DIR}/compat)

# libwebp for the page's animations: Debian has it for no WebAssembly, so it
# is built here from Debian 12's own source package, which
# tools/webp-source.sh puts in CURVES_WEBP_SOURCE (make web-build does).
# Only the libraries, without their tools and SIMD; PkgConfig::WEBP is the
# animation encoder and muxer with the rest of libwebp, under the name the
# native build finds them by.
set(CURVES_WEBP_SOURCE ${PROJECT_SOURCE_DIR}/build/libwebp-source CACHE PATH
    "libwebp's source, Debian's (tools/webp-source.sh)")
if(NOT EXISTS ${CURVES_WEBP_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "the pages need libwebp's source in CURVES_WEBP_SOURCE, which tools/webp-source.sh "
                      "downloads from Debian (make web-build does)")
endif()
foreach(option ANIM_UTILS CWEBP DWEBP GIF2WEBP IMG2WEBP VWEBP WEBPINFO WEBPMUX EXTRAS WEBP_JS)
  set(WEBP_BUILD_${option} OFF CACHE BOOL "" FORCE)
endforeach()
set(WEBP_BUILD_LIBWEBPMUX ON CACHE BOOL "" FORCE)
set(WEBP_ENABLE_SIMD OFF CACHE BOOL "" FORCE)
add_subdirectory(${CURVES_WEBP_SOURCE} ${PROJECT_BINARY_DIR}/libwebp EXCLUDE_FROM_ALL)
add_library(PkgConfig::WEBP ALIAS libwebpmux)

add_subdirectory(geometry)
add_subdirectory(webp)
add_subdirectory(kit)
add_subdirectory(shell)
curves_add_programs()
add_subdirectory(web)
