# Compiles one source as a display is compiled, with the include folders of
# a display's target, and says whether that went as the test expects:
#   cmake -DCOMPILER=c++ -DINCLUDES="dir|dir|..." -DSOURCE=file.cpp
#         [-DMISSING=Window.h] -P Reach.cmake
# With MISSING the compile must fail because that header is not found: the
# build's structure keeps it from the display.  Without, it must succeed.
string(REPLACE "|" ";" folders "${INCLUDES}")
set(flags -std=c++20 -fsyntax-only)
foreach(folder ${folders})
  list(APPEND flags "-I${folder}")
endforeach()
execute_process(COMMAND ${COMPILER} ${flags} ${SOURCE} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(MISSING)
  string(REPLACE "." "\\." name "${MISSING}")
  if(status EQUAL 0)
    message(FATAL_ERROR "${SOURCE} compiled with the display's include folders: it reached ${MISSING}")
  elseif(NOT out MATCHES "${name}: No such file|'${name}' file not found")
    message(FATAL_ERROR "${SOURCE} failed, but not for want of ${MISSING}:\n${out}")
  endif()
  message(STATUS "${MISSING} is out of a display's reach")
elseif(NOT status EQUAL 0)
  message(FATAL_ERROR "${SOURCE} does not compile with the display's include folders:\n${out}")
endif()
