# What reads the programs of cmake/Programs.cmake, and checks them:
#
#   curves_program(NAME ...)        one program (the fields are in
#                                   Programs.cmake); appends NAME to
#                                   CURVES_PROGRAMS and sets
#                                   CURVES_PROGRAM_<NAME>_<FIELD> for each
#                                   field (RELEASE: yes or no)
#   curves_check_programs()         the Makefile reads the same names
#   curves_add_programs()           adds each program's folder, which must
#                                   add the executable NAME
#   curves_write_program_files()    the files for what reads no CMake, from
#                                   cmake/programs.sh.in and
#                                   cmake/ProgramFacts.h.in: programs.sh beside
#                                   bin/, which tools/run.sh and
#                                   tools/gallery.sh source, and
#                                   ProgramFacts.h, the programs' names for the
#                                   tests, through the target
#                                   curves_program_facts; and each
#                                   program's ProgramTitle.h
#                                   (shell/CMakeLists.txt)
#
# The web pages (web/CMakeLists.txt) and the icons (tools/icons) read the
# variables themselves.

set(curves_program_texts TITLE SUMMARY HOWTO)
set(curves_program_fields FOLDER ${curves_program_texts} ICON ICON_PRESS ICON_RELEASE ICON_UNTIL ICON_SPACING DEMO GALLERY
                          MESSAGES)

function(curves_program name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "RELEASE" "FOLDER;TITLE;SUMMARY;HOWTO;ICON;ICON_UNTIL;ICON_SPACING;MESSAGES"
                        "ICON_PRESS;ICON_RELEASE;DEMO;GALLERY")
  set(where "cmake/Programs.cmake, ${name}")
  if(NOT name MATCHES "^[a-z][a-z0-9-]*$")
    message(FATAL_ERROR "${where}: a name is lower-case letters, digits and '-'")
  endif()
  if(name IN_LIST CURVES_PROGRAMS)
    message(FATAL_ERROR "${where}: named twice")
  endif()
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "${where}: unknown fields: ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  foreach(field FOLDER ${curves_program_texts} ICON ICON_PRESS ICON_UNTIL ICON_SPACING DEMO GALLERY)
    if(NOT DEFINED ARG_${field})
      message(FATAL_ERROR "${where}: ${field} is missing")
    endif()
  endforeach()
  # The texts and the demo's commands go as they are into HTML, C++ strings
  # and shell words between single quotes.
  foreach(text IN LISTS curves_program_texts ITEMS DEMO)
    if(ARG_${text} MATCHES "['\"\\\\<>&]")
      message(FATAL_ERROR "${where}: ${text} holds a quote, a backslash or HTML: ${ARG_${text}}")
    endif()
  endforeach()
  if(NOT ARG_ICON MATCHES "^(sweep|dots|lines)$")
    message(FATAL_ERROR "${where}: ICON is sweep, dots or lines, not ${ARG_ICON}")
  endif()
  if(NOT DEFINED ARG_ICON_RELEASE)
    set(ARG_ICON_RELEASE 0 0)
  endif()
  foreach(point ICON_PRESS ICON_RELEASE)
    if(NOT ARG_${point} MATCHES "^[0-9]+(\\.[0-9]+)?;[0-9]+(\\.[0-9]+)?$")
      message(FATAL_ERROR "${where}: ${point} is two numbers, X and Y, not ${ARG_${point}}")
    endif()
  endforeach()
  # Written into C++ with an f after them: a decimal point in each.
  foreach(number ICON_UNTIL ICON_SPACING)
    if(NOT ARG_${number} MATCHES "^[0-9]+\\.[0-9]+$")
      message(FATAL_ERROR "${where}: ${number} is a number with a decimal point, not ${ARG_${number}}")
    endif()
  endforeach()

  # A gallery figure is two numbers, or four for a program that takes a
  # release; a decimal point in any of them takes at most three digits
  # after it, as the pages' addresses write them.
  set(figure "[0-9]+(\\.[0-9][0-9]?[0-9]?)?")
  set(figure "${figure} ${figure}")
  if(ARG_RELEASE)
    set(figure "${figure} ${figure}")
  endif()
  foreach(item IN LISTS ARG_GALLERY)
    if(NOT item MATCHES "^${figure}$")
      message(FATAL_ERROR "${where}: a GALLERY figure is the numbers of its input, not ${item}")
    endif()
  endforeach()
  if(DEFINED ARG_MESSAGES AND NOT ARG_MESSAGES MATCHES "^[1-9][0-9]*$")
    message(FATAL_ERROR "${where}: MESSAGES is a whole number, not ${ARG_MESSAGES}")
  endif()

  set(CURVES_PROGRAMS ${CURVES_PROGRAMS} ${name} PARENT_SCOPE)
  foreach(field IN LISTS curves_program_fields)
    set(CURVES_PROGRAM_${name}_${field} "${ARG_${field}}" PARENT_SCOPE)
  endforeach()
  if(ARG_RELEASE)
    set(CURVES_PROGRAM_${name}_RELEASE yes PARENT_SCOPE)
  else()
    set(CURVES_PROGRAM_${name}_RELEASE no PARENT_SCOPE)
  endif()
endfunction()

function(curves_check_programs)
  set(manifest ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/Programs.cmake)
  file(STRINGS ${manifest} calls REGEX "^curves_program\\(")
  set(names "")
  foreach(call IN LISTS calls)
    string(REGEX REPLACE "^curves_program\\(([^ )]*).*" "\\1" name "${call}")
    list(APPEND names ${name})
  endforeach()
  if(NOT names STREQUAL CURVES_PROGRAMS)
    list(JOIN names " " read)
    list(JOIN CURVES_PROGRAMS " " called)
    message(FATAL_ERROR "cmake/Programs.cmake: the lines that start with \"curves_program(\", which the Makefile "
                        "reads, name ${read}, not ${called}")
  endif()
endfunction()

function(curves_add_programs)
  foreach(program IN LISTS CURVES_PROGRAMS)
    set(folder ${CURVES_PROGRAM_${program}_FOLDER})
    add_subdirectory(${folder})
    if(NOT TARGET ${program})
      message(FATAL_ERROR "${folder}/CMakeLists.txt adds no executable ${program} (cmake/Programs.cmake)")
    endif()
  endforeach()
endfunction()

function(curves_write_program_files)
  # Built as strings, not lists: the shell's ";;" would split a list.
  set(CURVES_SH_NAMES "${CURVES_PROGRAMS}")
  list(JOIN CURVES_SH_NAMES " " CURVES_SH_NAMES)
  set(CURVES_SH_TITLES "")
  set(CURVES_SH_DEMOS "")
  set(CURVES_SH_GALLERY "")
  set(CURVES_CXX_ROWS "")
  foreach(program IN LISTS CURVES_PROGRAMS)
    set(title "${CURVES_PROGRAM_${program}_TITLE}")
    set(demo "${CURVES_PROGRAM_${program}_DEMO}")
    list(JOIN demo "' '" demo)
    string(APPEND CURVES_SH_TITLES "    ${program}) echo '${title}' ;;\n")
    string(APPEND CURVES_SH_DEMOS "    ${program}) printf '%s\\n' '${demo}' ;;\n")
    # Each figure as the commands that draw it, separated by ';'.
    set(figures "")
    foreach(item IN LISTS CURVES_PROGRAM_${program}_GALLERY)
      string(REGEX REPLACE "^([^ ]+ [^ ]+) ([^ ]+ [^ ]+)$" "press \\1;release \\2" commands "${item}")
      if(commands STREQUAL item)
        set(commands "press ${item}")
      endif()
      string(APPEND figures " '${commands}'")
    endforeach()
    string(APPEND CURVES_SH_GALLERY "    ${program}) printf '%s\\n'${figures} ;;\n")
    string(APPEND CURVES_CXX_ROWS "    \"${program}\",\n")
  endforeach()
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/programs.sh.in ${PROJECT_BINARY_DIR}/programs.sh @ONLY)
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/ProgramFacts.h.in
                 ${PROJECT_BINARY_DIR}/program-facts/ProgramFacts.h @ONLY)
  add_library(curves_program_facts INTERFACE)
  target_include_directories(curves_program_facts INTERFACE ${PROJECT_BINARY_DIR}/program-facts)
endfunction()
