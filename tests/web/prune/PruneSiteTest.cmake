# web/PruneSite.cmake on a small site of its own:
#   cmake -DPRUNE=web/PruneSite.cmake -DWORK=FOLDER -P PruneSiteTest.cmake
# What the list names stays, in folders too; what it does not name goes,
# and with it every folder left empty; a call without a list is refused.
cmake_minimum_required(VERSION 3.25)
set(site ${WORK}/site)
file(REMOVE_RECURSE ${WORK})
set(kept index.html .well-known/kept.txt icons/a.svg gallery/x.png)
set(stale old.js old.js.gz icons/old.svg gone/deep/y.png)
foreach(file IN LISTS kept stale)
  file(WRITE ${site}/${file} "${file}\n")
endforeach()
file(MAKE_DIRECTORY ${site}/empty)
list(JOIN kept "\n" list)
file(WRITE ${WORK}/files.txt "${list}\n")

execute_process(COMMAND ${CMAKE_COMMAND} -DSITE=${site} -DFILES=${WORK}/files.txt -P ${PRUNE}
                RESULT_VARIABLE result OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "pruning the site failed (${result}): ${said}")
endif()
foreach(file IN LISTS kept)
  if(NOT EXISTS ${site}/${file})
    message(FATAL_ERROR "${file}, which the list names, was removed")
  endif()
endforeach()
foreach(path IN LISTS stale ITEMS gone empty)
  if(EXISTS ${site}/${path})
    message(FATAL_ERROR "${path}, which the list does not name, is still there")
  endif()
endforeach()
if(NOT IS_DIRECTORY ${site}/icons)
  message(FATAL_ERROR "the folder icons, which still has a file of the list, was removed")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -DSITE=${site} -P ${PRUNE}
                RESULT_VARIABLE result OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(result EQUAL 0 OR NOT said MATCHES "FILES the list of its files" OR NOT EXISTS ${site}/index.html)
  message(FATAL_ERROR "without a list the site was pruned (${result}): ${said}")
endif()
file(REMOVE_RECURSE ${WORK})
