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

add_subdirectory(geometry)
add_subdirectory(kit)
add_subdirectory(shell)
curves_add_programs()
add_subdirectory(web)
