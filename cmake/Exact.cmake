# The curve arithmetic must round exactly as written.  These options come after
# CMAKE_CXX_FLAGS on every compile line, so they win over a -ffast-math, an
# -Ofast or an -march with FMA that a user passes in.
add_compile_options(
  -ffp-contract=off
  -fno-fast-math
  -fno-unsafe-math-optimizations
  -fno-associative-math
  -fno-reciprocal-math
)
# Keep sanity at -Ofast too: NaN and infinity tests must stay.
add_compile_options(-fno-finite-math-only -fsigned-zeros -ftrapping-math)
add_compile_options(-Wall -Wextra -Wno-multichar)
