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
# The maintainer, section, homepage and description are debian/control's,
# the same as the source package's.
curves_control_field("Source: curves" Maintainer CPACK_PACKAGE_CONTACT)
curves_control_field("Source: curves" Section CPACK_DEBIAN_PACKAGE_SECTION)
curves_control_field("Source: curves" Priority CPACK_DEBIAN_PACKAGE_PRIORITY)
curves_control_field("Source: curves" Homepage CPACK_DEBIAN_PACKAGE_HOMEPAGE)
# The summary is the description's first line; the long description is the
# others without the space each starts with in the control file (and " ."
# an empty line), which CPack puts back.
curves_control_field("Package: curves" Description description)
string(FIND "${description}" "\n" newline)
string(SUBSTRING "${description}" 0 ${newline} CPACK_PACKAGE_DESCRIPTION_SUMMARY)
string(SUBSTRING "${description}" ${newline} -1 description)
string(APPEND description "\n")
string(REPLACE "\n .\n" "\n\n" description "${description}")
string(REPLACE "\n " "\n" description "${description}")
string(STRIP "${description}" CPACK_PACKAGE_DESCRIPTION)
set(CPACK_STRIP_FILES OFF)
# The programs' component, with Debian's copyright file and changelog (the
# component "debian", desktop/CMakeLists.txt): the kit for other programs is
# for a development package (debian/control's libcurves-kit-dev).
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};curves;programs;/;${PROJECT_BINARY_DIR};curves;debian;/")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
# dpkg-shlibdeps names the libraries the programs link (libpng, libc,
# libstdc++) with the versions they need; debian/control adds what they load
# when they run (SDL, which the real screen opens).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
curves_control_field("Package: curves" Depends depends)
string(REGEX REPLACE "\\$\\{[^}]*\\}(, *)?" "" depends "${depends}")
string(REGEX REPLACE "[ \n]+" " " depends "${depends}")
string(STRIP "${depends}" CPACK_DEBIAN_PACKAGE_DEPENDS)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Checked when CPack runs, so that a tree configured without CURVES_PACKAGE,
# or a changelog left behind by a version bump, fails with a reason instead
# of making a package lintian rejects.
set(CPACK_CURVES_PACKAGE ${CURVES_PACKAGE})
set(CPACK_CURVES_CHANGELOG ${PROJECT_SOURCE_DIR}/debian/changelog)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/PackageCheck.cmake)

include(CPack)
