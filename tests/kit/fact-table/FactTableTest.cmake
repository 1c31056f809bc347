# The writing of the shared facts (cmake/FactTable.cmake) on its own:
#   cmake -DFACT_TABLE=cmake/FactTable.cmake -DCASE=NAME -P FactTableTest.cmake
# CASE "writes" declares a fact of each type and checks what C++ and
# JavaScript get; every other case declares a fact the table must refuse,
# and the test passes on the refusal's message.
cmake_minimum_required(VERSION 3.25)
include(${FACT_TABLE})

if(CASE STREQUAL "writes")
  curves_fact(kRate NUMBER 0.015625 "The least; one in 64 s.")
  curves_fact(kCount WHOLE 9007199254740991 "The most" "a JavaScript number holds.")
  curves_fact(kTitle TEXT "Vell 2" "A title.")
  curves_fact(kRates WHOLES 1000,0,25 "Fastest first.")
  set(cxx "
// The least; one in 64 s.
inline constexpr double kRate = 0.015625;

// The most
// a JavaScript number holds.
inline constexpr std::int64_t kCount = 9007199254740991;

// A title.
inline constexpr std::string_view kTitle = \"Vell 2\";

// Fastest first.
inline constexpr std::array<std::int64_t, 3> kRates = {1000, 0, 25};
")
  set(js "
// The least; one in 64 s.
export const kRate = 0.015625;

// The most
// a JavaScript number holds.
export const kCount = 9007199254740991;

// A title.
export const kTitle = 'Vell 2';

// Fastest first.
export const kRates = Object.freeze([1000, 0, 25]);
")
  if(NOT CURVES_FACTS_CXX STREQUAL cxx)
    message(FATAL_ERROR "the C++ of the facts is:\n${CURVES_FACTS_CXX}")
  endif()
  if(NOT CURVES_FACTS_JS STREQUAL js)
    message(FATAL_ERROR "the JavaScript of the facts is:\n${CURVES_FACTS_JS}")
  endif()
  if(NOT CURVES_FACT_NAMES STREQUAL "kRate;kCount;kTitle;kRates")
    message(FATAL_ERROR "the facts' names are ${CURVES_FACT_NAMES}")
  endif()
  # What the build writes from a fact gets it as a CMake variable too.
  if(NOT CURVES_FACT_kRates STREQUAL "1000;0;25" OR NOT CURVES_FACT_kTitle STREQUAL "Vell 2")
    message(FATAL_ERROR "the facts' variables are ${CURVES_FACT_kRates} and ${CURVES_FACT_kTitle}")
  endif()
elseif(CASE STREQUAL "name")
  curves_fact(rate NUMBER 1 "A rate.")
elseif(CASE STREQUAL "twice")
  curves_fact(kRate NUMBER 1 "A rate.")
  curves_fact(kRate NUMBER 2 "Again.")
elseif(CASE STREQUAL "number")
  curves_fact(kRate NUMBER 1e3 "Not as both languages write it alike.")
elseif(CASE STREQUAL "whole")
  curves_fact(kCount WHOLE 9007199254740992 "Beyond what JavaScript holds exactly.")
elseif(CASE STREQUAL "wholes")
  curves_fact(kRates WHOLES "10, 20" "A blank is no part of the list.")
elseif(CASE STREQUAL "wholes-leading-zero")
  curves_fact(kRates WHOLES 10,020 "Not as both languages read it alike.")
elseif(CASE STREQUAL "text")
  curves_fact(kTitle TEXT "a 'quoted' title" "A quote would end the literal.")
elseif(CASE STREQUAL "type")
  curves_fact(kRate FLOAT 1 "No such type.")
else()
  message(FATAL_ERROR "no case ${CASE}")
endif()
