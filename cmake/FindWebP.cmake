# FindWebP: libwebp as imported targets, found without pkg-config, for the
# kit's CMake package (installed beside curvesConfig.cmake when the kit
# calls libwebp) and any project that wants it:
#
#   find_package(WebP [REQUIRED] [COMPONENTS mux demux])
#
#   WebP::webp         libwebp, the encoder and decoder (always)
#   WebP::libwebpmux   libwebpmux, the animation encoder (component mux)
#   WebP::webpdemux    libwebpdemux, the container's reader (component demux)
#
# The names are those of libwebp's own CMake package (WebPConfig.cmake),
# which this takes where it is installed; Debian 12's libwebp-dev has none,
# so the headers and libraries are found here by name.  WebP_FOUND,
# WebP_<component>_FOUND, and the cache entries WebP_INCLUDE_DIR and
# WebP_*_LIBRARY are set, as FindPackageHandleStandardArgs sets them.
find_package(WebP CONFIG QUIET)
if(WebP_FOUND AND TARGET WebP::webp)
  return()
endif()

find_path(WebP_INCLUDE_DIR webp/encode.h)
find_library(WebP_LIBRARY webp)
find_library(WebP_MUX_LIBRARY webpmux)
find_library(WebP_DEMUX_LIBRARY webpdemux)
mark_as_advanced(WebP_INCLUDE_DIR WebP_LIBRARY WebP_MUX_LIBRARY WebP_DEMUX_LIBRARY)

set(WebP_mux_FOUND FALSE)
if(WebP_MUX_LIBRARY AND EXISTS "${WebP_INCLUDE_DIR}/webp/mux.h")
  set(WebP_mux_FOUND TRUE)
endif()
set(WebP_demux_FOUND FALSE)
if(WebP_DEMUX_LIBRARY AND EXISTS "${WebP_INCLUDE_DIR}/webp/demux.h")
  set(WebP_demux_FOUND TRUE)
endif()

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(WebP REQUIRED_VARS WebP_LIBRARY WebP_INCLUDE_DIR HANDLE_COMPONENTS)

if(WebP_FOUND AND NOT TARGET WebP::webp)
  add_library(WebP::webp UNKNOWN IMPORTED)
  set_target_properties(WebP::webp PROPERTIES IMPORTED_LOCATION "${WebP_LIBRARY}"
                        INTERFACE_INCLUDE_DIRECTORIES "${WebP_INCLUDE_DIR}")
endif()
if(WebP_FOUND AND WebP_mux_FOUND AND NOT TARGET WebP::libwebpmux)
  add_library(WebP::libwebpmux UNKNOWN IMPORTED)
  set_target_properties(WebP::libwebpmux PROPERTIES IMPORTED_LOCATION "${WebP_MUX_LIBRARY}"
                        INTERFACE_LINK_LIBRARIES WebP::webp)
endif()
if(WebP_FOUND AND WebP_demux_FOUND AND NOT TARGET WebP::webpdemux)
  add_library(WebP::webpdemux UNKNOWN IMPORTED)
  set_target_properties(WebP::webpdemux PROPERTIES IMPORTED_LOCATION "${WebP_DEMUX_LIBRARY}"
                        INTERFACE_LINK_LIBRARIES WebP::webp)
endif()
