# The Debian package "curves": `make package` (tools/package.sh) configures
# a release tree of its own with CURVES_PACKAGE=ON and runs CPack's DEB
# generator there.
#
# Every executable carries a resource block after its ELF image, and strip
# rewrites the file from its sections, dropping the block.  A stripping
# install writes the block again (curves_install_resources in
# tools/CMakeLists.txt), but a strip after the install would lose it.  A
# package must not ship symbol tables (lintian: unstripped-binary-or-object),
# so a package build has the linker leave them out, the resource step
# appends the block to the stripped file, and nothing strips again.  It is also hardened as Debian builds its packages, and
# keeps the paths of the source and of the tree out of the programs, so that
# the package's bytes do not depend on where it was built (tools/package.sh
# sets SOURCE_DATE_EPOCH for the time stamps).
option(CURVES_PACKAGE "Build as the package ships: hardened, linked without symbol tables" OFF)
if(CURVES_PACKAGE)
  add_compile_options(-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2 -fstack-protector-strong -fno-ident
    -ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)
  add_link_options(-s -Wl,-z,relro -Wl,-z,now)
endif()

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME curves)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the curves maintainers")
set(CPACK_PACKAGE_CONTACT "curves maintainers <maintainers@users.noreply.c-seed-9537a72a.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Lissajous figures drawn from mouse presses")
# Lines of at most 80 characters: the control file keeps them as they are.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Three small drawing programs, each with one window holding a view of"
  "151 x 151 pixels. A press picks the frequencies of a Lissajous-type curve,"
  "x following a sine and y a cosine of one parameter, and the program plots"
  "it in colour:"
  " - curve-sweep (window Vell) draws a whole figure at once;"
  " - curve-dots (window Vell 2) grows it one dot at a time;"
  " - curve-lines (window Vell 2.1) grows lines from an outer curve, set by"
  "   the press, to an inner one, set by the release."
  "The programs also run without a screen, driven by a script, and write PNG"
  "snapshots of their window.")
set(CPACK_STRIP_FILES OFF)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
# dpkg-shlibdeps names the libraries the programs link (libsdl2, libpng,
# libc, libstdc++) with the versions they need.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Checked when CPack runs, so that a tree configured without CURVES_PACKAGE,
# or a changelog left behind by a version bump, fails with a reason instead
# of making a package lintian rejects.
set(CPACK_CURVES_PACKAGE ${CURVES_PACKAGE})
set(CPACK_CURVES_CHANGELOG ${PROJECT_SOURCE_DIR}/desktop/debian/changelog)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/PackageCheck.cmake)

include(CPack)
