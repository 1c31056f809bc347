# What reads the facts of cmake/Facts.cmake and writes them out for the C++
# and the pages, as ProgramTable.cmake does for the programs:
#
#   curves_fact(NAME TYPE VALUE   one fact: NAME is its constant's name in
#               [LINE...])        both languages (kMostRate); TYPE says what
#                                 VALUE is: NUMBER a decimal (0.015625,
#                                 1048576), a C++ double; WHOLE a whole
#                                 number that JavaScript holds exactly, a
#                                 C++ std::int64_t; WHOLES such numbers
#                                 separated by commas (1000,10), a C++
#                                 std::array of std::int64_t and a
#                                 JavaScript array; TEXT a string without
#                                 quotes, backslashes or line breaks, a C++
#                                 std::string_view.  The LINEs say what it is,
#                                 and become the comment above it in both.
#   curves_write_facts()          writes SharedFacts.h, namespace
#                                 curves::facts (target curves_facts, whose
#                                 include folder it is), and facts.js, an ES
#                                 module that exports each fact, into
#                                 PROJECT_BINARY_DIR/facts; the web build
#                                 copies facts.js beside the pages.
#                                 CURVES_FACTS_SCRIPT names it.
#
# Each fact is also the CMake variable CURVES_FACT_<NAME> (a WHOLES one a
# list), for what the build writes from it.

set(CURVES_FACTS_CXX "")
set(CURVES_FACTS_JS "")
set(CURVES_FACT_NAMES "")

function(curves_fact name type value)
  set(where "cmake/Facts.cmake, ${name}")
  if(NOT "${name}" MATCHES "^k[A-Z][A-Za-z0-9]*$")
    message(FATAL_ERROR "${where}: a fact's name is k and a capital, then letters and digits")
  endif()
  if("${name}" IN_LIST CURVES_FACT_NAMES)
    message(FATAL_ERROR "${where}: named twice")
  endif()
  if("${type}" STREQUAL "NUMBER")
    if(NOT "${value}" MATCHES "^-?[0-9]+(\\.[0-9]+)?$")
      message(FATAL_ERROR "${where}: a NUMBER is written as decimal digits with at most one point, not ${value}")
    endif()
    set(cxx "inline constexpr double ${name} = ${value};")
    set(js "export const ${name} = ${value};")
  elseif("${type}" STREQUAL "WHOLE")
    # At most 2^53 - 1 either way, which a JavaScript number holds exactly.
    if(NOT "${value}" MATCHES "^-?[0-9]+$" OR "${value}" MATCHES "^-?0[0-9]" OR
       "${value}" GREATER 9007199254740991 OR "${value}" LESS -9007199254740991)
      message(FATAL_ERROR "${where}: a WHOLE is a whole number of at most 2^53 - 1 either way, not ${value}")
    endif()
    set(cxx "inline constexpr std::int64_t ${name} = ${value};")
    set(js "export const ${name} = ${value};")
  elseif("${type}" STREQUAL "WHOLES")
    if(NOT "${value}" MATCHES "^[0-9]+(,[0-9]+)*$")
      message(FATAL_ERROR "${where}: WHOLES are whole numbers separated by commas, not ${value}")
    endif()
    string(REPLACE "," ";" list "${value}")
    foreach(number IN LISTS list)
      if("${number}" MATCHES "^0[0-9]" OR "${number}" GREATER 9007199254740991)
        message(FATAL_ERROR "${where}: each of WHOLES is a whole number of at most 2^53 - 1, not ${number}")
      endif()
    endforeach()
    list(LENGTH list count)
    string(REPLACE "," ", " items "${value}")
    set(cxx "inline constexpr std::array<std::int64_t, ${count}> ${name} = {${items}};")
    set(js "export const ${name} = Object.freeze([${items}]);")
    set(value "${list}")
  elseif("${type}" STREQUAL "TEXT")
    if("${value}" MATCHES "[\"'\\\\\n\r`]")
      message(FATAL_ERROR "${where}: a TEXT holds no quote, backslash or line break: ${value}")
    endif()
    set(cxx "inline constexpr std::string_view ${name} = \"${value}\";")
    set(js "export const ${name} = '${value}';")
  else()
    message(FATAL_ERROR "${where}: TYPE is NUMBER, WHOLE, WHOLES or TEXT, not ${type}")
  endif()
  # Each line as it is, semicolons too, which a list would split.
  set(comment "")
  math(EXPR last "${ARGC} - 1")
  if(last GREATER_EQUAL 3)
    foreach(n RANGE 3 ${last})
      string(APPEND comment "// ${ARGV${n}}\n")
    endforeach()
  endif()
  set(CURVES_FACTS_CXX "${CURVES_FACTS_CXX}\n${comment}${cxx}\n" PARENT_SCOPE)
  set(CURVES_FACTS_JS "${CURVES_FACTS_JS}\n${comment}${js}\n" PARENT_SCOPE)
  set(CURVES_FACT_NAMES ${CURVES_FACT_NAMES} ${name} PARENT_SCOPE)
  set(CURVES_FACT_${name} "${value}" PARENT_SCOPE)
endfunction()

function(curves_write_facts)
  set(folder ${PROJECT_BINARY_DIR}/facts)
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/SharedFacts.h.in ${folder}/SharedFacts.h @ONLY)
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/facts.js.in ${folder}/facts.js @ONLY)
  set(CURVES_FACTS_SCRIPT ${folder}/facts.js PARENT_SCOPE)
  add_library(curves_facts INTERFACE)
  target_include_directories(curves_facts INTERFACE ${folder})
endfunction()
