# The curve arithmetic must round exactly as written, in every build: the
# native one, the web build and the fuzzers.  The top CMakeLists.txt
# includes this file before it chooses what to build, so these options reach
# every target of every configuration.  Nothing else states them.
#
# On every compile line they come after CMAKE_CXX_FLAGS, so they win over a
# -ffast-math, an -Ofast or an -march with FMA that a user passes in; the
# last three keep NaN and infinity tests in place at -Ofast too.
set(CURVES_EXACT_COMPILE_OPTIONS
  -ffp-contract=off
  -fno-fast-math
  -fno-unsafe-math-optimizations
  -fno-associative-math
  -fno-reciprocal-math
  -fno-finite-math-only
  -fsigned-zeros
  -ftrapping-math
)
# The link step too, where link-time optimisation compiles the code again:
# there -fno-fast-math resets every option of the family at once.
set(CURVES_EXACT_LINK_OPTIONS
  -ffp-contract=off
  -fno-fast-math
)
add_compile_options(${CURVES_EXACT_COMPILE_OPTIONS})
add_link_options(${CURVES_EXACT_LINK_OPTIONS})
