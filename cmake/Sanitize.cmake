# CURVES_SANITIZE=address,undefined or thread builds everything instrumented.
set(CURVES_SANITIZE "" CACHE STRING "Sanitizers to build with: address,undefined or thread")
if(CURVES_SANITIZE)
  add_compile_options(-fsanitize=${CURVES_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${CURVES_SANITIZE})
  # The kit's checks of its invariants (kit/src/Check.h) run there too.
  add_compile_definitions(CURVES_CHECKS)
  # The undefined-behaviour checks leave out a float converted to an integer
  # that cannot hold it, unless asked for by name.
  if(CURVES_SANITIZE MATCHES "undefined")
    include(CheckCXXCompilerFlag)
    check_cxx_compiler_flag(-fsanitize=float-cast-overflow CURVES_HAVE_FLOAT_CAST_CHECK)
    if(CURVES_HAVE_FLOAT_CAST_CHECK)
      add_compile_options(-fsanitize=float-cast-overflow)
      add_link_options(-fsanitize=float-cast-overflow)
    endif()
  endif()
endif()
