# Read by CPack before it packages (CPACK_PROJECT_CONFIG_FILE, set in
# Package.cmake).
if(NOT CPACK_CURVES_PACKAGE)
  message(FATAL_ERROR
    "curves: this tree links its programs with symbol tables, which a package must not ship; "
    "build the package with `make package`, or configure with -DCURVES_PACKAGE=ON")
endif()

file(STRINGS "${CPACK_CURVES_CHANGELOG}" entry LIMIT_COUNT 1)
if(NOT entry MATCHES "^curves \\(${CPACK_PACKAGE_VERSION}\\) ")
  message(FATAL_ERROR
    "curves: the latest entry of ${CPACK_CURVES_CHANGELOG} is \"${entry}\"; "
    "add one for version ${CPACK_PACKAGE_VERSION}")
endif()
