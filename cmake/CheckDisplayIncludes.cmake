# Fails when a file of a display includes anything of the kit but the
# contract header, whether of its insides (SRC_DIR) or of the public headers
# the programs use (INCLUDE_DIR):
#   cmake -DDISPLAY_DIR=kit/display -DSRC_DIR=kit/src -DINCLUDE_DIR=kit/include [-DSTAMP=file]
#         -P CheckDisplayIncludes.cmake
# The displays depend on the kit one way only, and see of it only what the
# contract gives them; see kit/contract/DisplayContract.h.
cmake_policy(SET CMP0057 NEW)
file(GLOB_RECURSE sources "${DISPLAY_DIR}/*.h" "${DISPLAY_DIR}/*.cpp")
get_filename_component(src "${SRC_DIR}" ABSOLUTE)
file(GLOB public RELATIVE "${INCLUDE_DIR}" "${INCLUDE_DIR}/*.h")
set(faults "")
foreach(source ${sources})
  file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  get_filename_component(dir "${source}" DIRECTORY)
  foreach(line ${lines})
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
      set(name "${CMAKE_MATCH_1}")
      get_filename_component(target "${dir}/${name}" ABSOLUTE)
      string(FIND "${target}" "${src}/" at)
      if(at EQUAL 0)
        string(APPEND faults "  ${source}: #include \"${name}\"\n")
      endif()
    elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]+)>")
      set(name "${CMAKE_MATCH_1}")
      if(name IN_LIST public)
        string(APPEND faults "  ${source}: #include <${name}>\n")
      endif()
    endif()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "a display may include only <DisplayContract.h> of the kit:\n${faults}")
endif()
if(STAMP)
  file(TOUCH "${STAMP}")
endif()
