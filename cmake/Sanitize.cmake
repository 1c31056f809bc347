# CURVES_SANITIZE=address,undefined or thread builds everything instrumented.
set(CURVES_SANITIZE "" CACHE STRING "Sanitizers to build with: address,undefined or thread")
if(CURVES_SANITIZE)
  add_compile_options(-fsanitize=${CURVES_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${CURVES_SANITIZE})
endif()
