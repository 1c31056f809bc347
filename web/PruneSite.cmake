# Removes from a site what an earlier build wrote there and this one does
# not: a page or module since renamed or dropped would otherwise still be
# served (and kept by browsers that had it).
#   cmake -DSITE=FOLDER -DFILES=LIST -P PruneSite.cmake
# LIST is a file that names the site's files, one path under FOLDER a line;
# every other file under FOLDER goes, and then every folder left empty.
cmake_minimum_required(VERSION 3.25)
if(NOT IS_DIRECTORY "${SITE}" OR NOT EXISTS "${FILES}")
  message(FATAL_ERROR "PruneSite.cmake: SITE is a folder and FILES the list of its files")
endif()
file(STRINGS "${FILES}" keep)
file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE "${SITE}" "${SITE}/*")
foreach(file IN LISTS found)
  if(NOT file IN_LIST keep)
    message(STATUS "Removing ${file}, which the site no longer has")
    file(REMOVE "${SITE}/${file}")
  endif()
endforeach()
# The deepest first, so that a folder whose folders all go goes too.
file(GLOB_RECURSE folders LIST_DIRECTORIES true RELATIVE "${SITE}" "${SITE}/*")
list(SORT folders ORDER DESCENDING)
foreach(folder IN LISTS folders)
  if(IS_DIRECTORY "${SITE}/${folder}")
    file(GLOB inside "${SITE}/${folder}/*")
    if(NOT inside)
      file(REMOVE_RECURSE "${SITE}/${folder}")
    endif()
  endif()
endforeach()
