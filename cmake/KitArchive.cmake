# The static archive of the kit for programs of other projects
# (libcurves-kit.a), rewritten after CMake has made it from the kit's
# objects:
#
#   cmake -DARCHIVE=libcurves-kit.a -DOBJECTS=list -DTABLE=object
#         -DAR=ar -DLINKER=ld -DOBJCOPY=objcopy -DREADELF=readelf
#         -P cmake/KitArchive.cmake
#
# OBJECTS is a file naming the objects of the kit, one a line, and TABLE
# the object of its table of displays.  Each object loses what only this
# build needs: its debug information, which names the source and build
# folders, and the optimiser's bytecode beside the machine code.  Then the
# linker joins them into one relocatable object, in which the names that
# the compiler marked hidden (all but the API's, see CURVES_API in
# SupportDefs.h) become local: a program that links the archive sees the
# API's names alone, and none of the kit's insides can clash with a name of
# its own.  The archive
# is written without time stamps or owners, so the same objects make the
# same bytes.
foreach(variable ARCHIVE OBJECTS TABLE AR LINKER OBJCOPY READELF)
  if(NOT ${variable})
    message(FATAL_ERROR "KitArchive.cmake: ${variable} is not set")
  endif()
endforeach()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    # No archive is better than one that looks made.
    file(REMOVE ${ARCHIVE})
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "KitArchive.cmake: ${command} failed: ${out}")
  endif()
endfunction()

file(STRINGS ${OBJECTS} objects)
list(APPEND objects ${TABLE})
set(work ${ARCHIVE}.parts)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})

set(parts "")
set(n 0)
foreach(object IN LISTS objects)
  math(EXPR n "${n} + 1")
  set(part ${work}/${n}.o)
  run(${OBJCOPY} --strip-debug --remove-section=.gnu.lto_* --remove-section=.gnu.debuglto_*
      --strip-symbol=__gnu_lto_v1 --strip-symbol=__gnu_lto_slim ${object} ${part})
  list(APPEND parts ${part})
endforeach()

set(joined ${work}/joined.o)
run(${LINKER} -r -o ${joined} ${parts})

# readelf -s: Num: Value Size Type Bind Vis Ndx Name.  The hidden names
# that the object defines (Ndx is not UND): every global one, and the weak
# and unique ones of the kit's own namespaces, kit:: and curves::, which no
# program's copy of inline code can share.  (A weak name of the standard
# library's templates may be the program's too, when it instantiates the
# same, and stays weak for the linker to merge.)  The mangled forms:
# _ZN3kit..., _ZNK3kit... of names and members, _ZTVN, _ZTIN, _ZTSN of
# vtables and type information, _ZZN of a function's statics, _ZGV of their
# guards.
execute_process(COMMAND ${READELF} -sW ${joined} OUTPUT_VARIABLE table RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${ARCHIVE})
  message(FATAL_ERROR "KitArchive.cmake: ${READELF} -s ${joined} failed")
endif()
string(REPLACE "\n" ";" lines "${table}")
set(own "^_Z(GV)?(T[VIS])?Z?N[rVK]*(3kit|6curves)[0-9]")
set(hidden "")
set(unique "")
foreach(line IN LISTS lines)
  if(line MATCHES "^ *[0-9]+: +[0-9a-f]+ +[0-9]+ +[A-Z_]+ +(GLOBAL|WEAK|UNIQUE) +HIDDEN +([0-9]+|COM) +([^ ]+)$")
    set(bind ${CMAKE_MATCH_1})
    set(name ${CMAKE_MATCH_3})
    if(bind STREQUAL "GLOBAL" OR name MATCHES "${own}")
      string(APPEND hidden "${name}\n")
      if(bind STREQUAL "UNIQUE")
        string(APPEND unique "${name}\n")
      endif()
    endif()
  endif()
endforeach()
file(WRITE ${work}/hidden.txt "${hidden}")
file(WRITE ${work}/unique.txt "${unique}")

# objcopy makes no unique name local (GCC's binding of inline variables)
# until it is weak.  (It refuses a list file that is empty.)
set(weak ${joined})
if(unique)
  set(weak ${work}/weak.o)
  run(${OBJCOPY} --weaken-symbols=${work}/unique.txt ${joined} ${weak})
endif()
set(localize "")
if(hidden)
  set(localize --localize-symbols=${work}/hidden.txt)
endif()
set(lean ${work}/curves-kit.o)
run(${OBJCOPY} ${localize} --strip-unneeded ${weak} ${lean})

file(REMOVE ${ARCHIVE}.new)
run(${AR} rcsD ${ARCHIVE}.new ${lean})
file(RENAME ${ARCHIVE}.new ${ARCHIVE})
file(REMOVE_RECURSE ${work})
