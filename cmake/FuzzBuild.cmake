# The fuzz build (the fuzz and ci-fuzz presets, CURVES_FUZZ=ON, clang++),
# included by the top CMakeLists.txt: the libFuzzer targets of tests/fuzz and
# the two libraries they read through, the headless display's script parser
# and the resource library, all instrumented for coverage, AddressSanitizer
# and UndefinedBehaviorSanitizer.  Nothing else of the tree is built.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "CURVES_FUZZ needs clang++ (libFuzzer); use the fuzz preset")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)

include(kit/display/headless/Script.cmake)
add_subdirectory(tools/resources)
add_subdirectory(tests/fuzz)
