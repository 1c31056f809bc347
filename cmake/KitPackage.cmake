# The kit for programs of other projects (the development component): its
# headers in include/curves/, so that Window.h and View.h stay out of the
# way of other libraries', the library libcurves-kit (curves_kit_public in
# kit/CMakeLists.txt: a static archive, or a shared library when
# BUILD_SHARED_LIBS is on), a CMake package (find_package(curves 0.3), the
# target curves::kit) and a pkg-config file (curves-kit).  Every path in them
# is relative to where they are installed, so an installed tree can be moved
# as a whole.  docs/kit.md, "Writing a program", tells how a program uses
# them.
include(CMakePackageConfigHelpers)

set(kit_headers AppDefs.h Application.h GraphicsDefs.h Handler.h InterfaceDefs.h Looper.h Message.h Point.h Rect.h
    SupportDefs.h Version.h View.h Window.h)
list(TRANSFORM kit_headers PREPEND ${PROJECT_SOURCE_DIR}/kit/include/)
install(FILES ${kit_headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/curves COMPONENT development)

# <curves/Version.h> says the version of the project.
file(STRINGS ${PROJECT_SOURCE_DIR}/kit/include/Version.h version_lines REGEX "^#define CURVES_VERSION_")
set(header_version "")
foreach(part MAJOR MINOR PATCH)
  string(REGEX MATCH "#define CURVES_VERSION_${part} ([0-9]+)" match "${version_lines}")
  list(APPEND header_version "${CMAKE_MATCH_1}")
endforeach()
string(REGEX MATCH "#define CURVES_VERSION_STRING \"([^\"]*)\"" match "${version_lines}")
list(JOIN header_version "." header_version)
if(NOT header_version STREQUAL PROJECT_VERSION OR NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "kit/include/Version.h says ${header_version} (\"${CMAKE_MATCH_1}\"), "
                      "not the project's version ${PROJECT_VERSION}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/kit/include/Version.h)

set(cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/curves)
install(TARGETS curves_kit_public EXPORT curves-targets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(EXPORT curves-targets NAMESPACE curves:: FILE curvesTargets.cmake DESTINATION ${cmake_dir}
        COMPONENT development)

# The libraries the kit calls besides the threads, one a line: the target
# this build links (kit/CMakeLists.txt's display_libraries), the target a
# program of another project links, the package that curvesConfig.cmake
# finds it in with find_dependency(), and its pkg-config module.  A package
# that CMake has no find module for, nor its library a CMake package of its
# own, has one in cmake/ (FindWebP.cmake for libwebp), installed beside
# curvesConfig.cmake.  SDL is not one: the kit loads it when a program opens
# the real screen.
set(kit_libraries
  "PkgConfig::PNG|PNG::PNG|PNG|libpng"
  "PkgConfig::WEBP|WebP::libwebpmux|WebP|libwebpmux")
set(CURVES_KIT_DEPENDENCIES Threads)
set(CURVES_KIT_PC_MODULES "")
set(kit_find_modules "")
foreach(entry IN LISTS kit_libraries)
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 built)
  list(GET entry 1 installed)
  list(GET entry 2 package)
  list(GET entry 3 module)
  target_link_libraries(curves_kit_public PRIVATE $<BUILD_INTERFACE:${built}> $<INSTALL_INTERFACE:${installed}>)
  list(APPEND CURVES_KIT_DEPENDENCIES ${package})
  list(APPEND CURVES_KIT_PC_MODULES ${module})
  if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/Find${package}.cmake)
    list(APPEND kit_find_modules ${CMAKE_CURRENT_LIST_DIR}/Find${package}.cmake)
  endif()
endforeach()
list(REMOVE_DUPLICATES CURVES_KIT_DEPENDENCIES)
list(REMOVE_DUPLICATES CURVES_KIT_PC_MODULES)
list(JOIN CURVES_KIT_DEPENDENCIES " " CURVES_KIT_DEPENDENCIES)
configure_file(${CMAKE_CURRENT_LIST_DIR}/curvesConfig.cmake.in ${PROJECT_BINARY_DIR}/kit-package/curvesConfig.cmake
               @ONLY)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/kit-package/curvesConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/kit-package/curvesConfig.cmake
              ${PROJECT_BINARY_DIR}/kit-package/curvesConfigVersion.cmake ${kit_find_modules}
        DESTINATION ${cmake_dir} COMPONENT development)

# From the pkg-config folder back to the prefix: ../.. for lib/pkgconfig,
# ../../.. for Debian's lib/x86_64-linux-gnu/pkgconfig.
file(RELATIVE_PATH CURVES_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" CURVES_PC_TO_PREFIX "${CURVES_PC_TO_PREFIX}")
set(dl "")
foreach(library IN LISTS CMAKE_DL_LIBS)
  string(APPEND dl " -l${library}")
endforeach()
list(JOIN CURVES_KIT_PC_MODULES " " modules)
# A plain `pkg-config --libs curves-kit` links: a static archive needs what
# it calls named with it, a shared library only for a static link.
get_target_property(kit_type curves_kit_public TYPE)
if(kit_type STREQUAL "SHARED_LIBRARY")
  set(CURVES_PC_KIND "shared library")
  set(CURVES_PC_REQUIRES "Requires.private: ${modules}")
  set(CURVES_PC_LIBS "Libs: -L\${libdir} -lcurves-kit -pthread\nLibs.private:${dl}")
else()
  set(CURVES_PC_KIND "static library")
  set(CURVES_PC_REQUIRES "Requires: ${modules}")
  set(CURVES_PC_LIBS "Libs: -L\${libdir} -lcurves-kit${dl} -pthread")
endif()
curves_control_field("Source: curves" Homepage CURVES_HOMEPAGE)
configure_file(${CMAKE_CURRENT_LIST_DIR}/curves-kit.pc.in ${PROJECT_BINARY_DIR}/kit-package/curves-kit.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kit-package/curves-kit.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT development)
