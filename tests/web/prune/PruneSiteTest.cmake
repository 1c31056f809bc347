# web/PruneSite.cmake on a small site of its own:
#   cmake -DPRUNE=web/PruneSite.cmake -DWORK=FOLDER -P PruneSiteTest.cmake
# What the list names stays, in folders too; what the build before wrote
# and the list no longer names goes, with 0.2.0's files, and with them
# every folder left empty; a file no build wrote stays wherever it is, and
# so does a folder of it; a call without a list or record is refused.
cmake_minimum_required(VERSION 3.25)
set(site ${WORK}/site)
set(record ${WORK}/written.txt)
file(REMOVE_RECURSE ${WORK})
set(kept index.html .well-known/kept.txt icons/a.svg gallery/x.png)
set(stale old.js old.js.gz icons/old.svg gone/deep/y.png)
set(legacy coi-serviceworker.js coi-serviceworker.js.gz coi-serviceworker.LICENSE)
set(others robots.txt icons/theirs.png blog/post.html)
foreach(file IN LISTS kept stale legacy others)
  file(WRITE ${site}/${file} "${file}\n")
endforeach()
file(MAKE_DIRECTORY ${site}/empty)
list(JOIN kept "\n" list)
file(WRITE ${WORK}/files.txt "${list}\n")

function(prune)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSITE=${site} ${ARGN} -P ${PRUNE}
                  RESULT_VARIABLE result OUTPUT_VARIABLE said ERROR_VARIABLE said)
  set(result ${result} PARENT_SCOPE)
  set(said "${said}" PARENT_SCOPE)
endfunction()
function(expect what)
  foreach(path IN LISTS ARGN)
    if(what STREQUAL "there" AND NOT EXISTS ${site}/${path})
      message(FATAL_ERROR "${path} was removed")
    elseif(what STREQUAL "gone" AND EXISTS ${site}/${path})
      message(FATAL_ERROR "${path} is still there")
    endif()
  endforeach()
endfunction()

# The first build with a record: it knows only 0.2.0's files.
prune(-DFILES=${WORK}/files.txt -DWRITTEN=${record})
if(NOT result EQUAL 0)
  message(FATAL_ERROR "pruning the site failed (${result}): ${said}")
endif()
expect(there ${kept} ${stale} ${others} empty)
expect(gone ${legacy})

# The next, whose list no longer names what the one before wrote.
list(JOIN stale "\n" more)
file(WRITE ${record} "${list}\n${more}\n")
prune(-DFILES=${WORK}/files.txt -DWRITTEN=${record})
expect(there ${kept} ${others} icons blog empty)
expect(gone ${stale} gone)
file(READ ${record} recorded)
if(NOT recorded STREQUAL "${list}\n")
  message(FATAL_ERROR "the record is now: ${recorded}")
endif()

prune(-DWRITTEN=${record})
if(result EQUAL 0 OR NOT said MATCHES "FILES the list of its files" OR NOT EXISTS ${site}/index.html)
  message(FATAL_ERROR "without a list the site was pruned (${result}): ${said}")
endif()
file(REMOVE_RECURSE ${WORK})
