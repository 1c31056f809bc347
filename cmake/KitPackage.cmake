# The kit for programs of other projects (the development component): its
# headers in include/curves/, so that Window.h and View.h stay out of the
# way of other libraries', libcurves-kit.a, a CMake package
# (find_package(curves 0.3), the target curves::kit) and a pkg-config file
# (curves-kit).  Every path in them is relative to where they are installed,
# so an installed tree can be moved as a whole.  docs/kit.md, "Writing a
# program", tells how a program uses them.
include(CMakePackageConfigHelpers)

set(kit_headers AppDefs.h Application.h GraphicsDefs.h Handler.h InterfaceDefs.h Looper.h Message.h Point.h Rect.h
    SupportDefs.h View.h Window.h)
list(TRANSFORM kit_headers PREPEND ${PROJECT_SOURCE_DIR}/kit/include/)
install(FILES ${kit_headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/curves COMPONENT development)

set(cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/curves)
install(TARGETS curves_kit EXPORT curves-targets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(EXPORT curves-targets NAMESPACE curves:: FILE curvesTargets.cmake DESTINATION ${cmake_dir}
        COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/curvesConfig.cmake.in
  ${PROJECT_BINARY_DIR}/kit-package/curvesConfig.cmake INSTALL_DESTINATION ${cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/kit-package/curvesConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/kit-package/curvesConfig.cmake
              ${PROJECT_BINARY_DIR}/kit-package/curvesConfigVersion.cmake
        DESTINATION ${cmake_dir} COMPONENT development)

# From the pkg-config folder back to the prefix: ../.. for lib/pkgconfig,
# ../../.. for Debian's lib/x86_64-linux-gnu/pkgconfig.
file(RELATIVE_PATH CURVES_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" CURVES_PC_TO_PREFIX "${CURVES_PC_TO_PREFIX}")
set(CURVES_PC_DL "")
foreach(library IN LISTS CMAKE_DL_LIBS)
  string(APPEND CURVES_PC_DL " -l${library}")
endforeach()
string(STRIP "${CURVES_PC_DL}" CURVES_PC_DL)
curves_control_field("Source: curves" Homepage CURVES_HOMEPAGE)
configure_file(${CMAKE_CURRENT_LIST_DIR}/curves-kit.pc.in ${PROJECT_BINARY_DIR}/kit-package/curves-kit.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kit-package/curves-kit.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT development)
