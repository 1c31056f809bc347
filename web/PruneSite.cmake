# Removes from a site what an earlier build wrote there and this one does
# not: a page or module since renamed or dropped would otherwise still be
# served (and kept by browsers that had it).  Only files a build wrote go:
# the folder may hold others' files too.
#   cmake -DSITE=FOLDER -DFILES=LIST -DWRITTEN=RECORD -P PruneSite.cmake
# LIST is a file that names the site's files, one path under FOLDER a line.
# RECORD is this script's own, beside the build: the list of the build before,
# which it removes what LIST no longer names of, and then replaces by LIST.
# The files of 0.2.0, whose build kept no record, are removed as well; then
# every folder that a removal left empty.
cmake_minimum_required(VERSION 3.25)
if(NOT IS_DIRECTORY "${SITE}" OR NOT EXISTS "${FILES}" OR NOT WRITTEN)
  message(FATAL_ERROR "PruneSite.cmake: SITE is a folder, FILES the list of its files and WRITTEN a record")
endif()
file(STRINGS "${FILES}" keep)
set(written coi-serviceworker.js coi-serviceworker.js.gz coi-serviceworker.LICENSE)
if(EXISTS "${WRITTEN}")
  file(STRINGS "${WRITTEN}" before)
  list(APPEND written ${before})
endif()
set(folders "")
foreach(file IN LISTS written)
  if(NOT file IN_LIST keep AND EXISTS "${SITE}/${file}" AND NOT IS_DIRECTORY "${SITE}/${file}")
    message(STATUS "Removing ${file}, which the site no longer has")
    file(REMOVE "${SITE}/${file}")
    get_filename_component(folder "${file}" DIRECTORY)
    list(APPEND folders "${folder}")
  endif()
endforeach()
# Each folder a removal emptied, and its own folders up to the site's.
while(folders)
  list(POP_FRONT folders folder)
  if(folder AND IS_DIRECTORY "${SITE}/${folder}")
    file(GLOB inside "${SITE}/${folder}/*")
    if(NOT inside)
      file(REMOVE_RECURSE "${SITE}/${folder}")
      get_filename_component(parent "${folder}" DIRECTORY)
      list(APPEND folders "${parent}")
    endif()
  endif()
endwhile()
file(COPY_FILE "${FILES}" "${WRITTEN}" ONLY_IF_DIFFERENT)
