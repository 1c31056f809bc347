# The script language of the headless display, a library of its own: the
# display links it, and so do its tests and the fuzzer.  kit/CMakeLists.txt
# includes this file, and so does the fuzz build, which builds the parser
# without the rest of the kit.
add_library(curves_script OBJECT ${CMAKE_CURRENT_LIST_DIR}/Script.cpp)
target_include_directories(curves_script PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${PROJECT_SOURCE_DIR}/kit/contract)
target_link_libraries(curves_script PUBLIC curves_facts)
