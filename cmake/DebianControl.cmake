# debian/control holds the facts about the packages once: the maintainer,
# the homepage, the sections and the descriptions.  The CPack package
# (Package.cmake) and the AppStream files (desktop/) take them from there.
#
# curves_control_field(PARAGRAPH FIELD VAR) sets VAR to the value of FIELD in
# the paragraph of debian/control whose first line is PARAGRAPH ("Source:
# curves", "Package: curves"): the rest of the field's first line and each of
# its continuation lines, as the file has them, joined by newlines.  A field
# or a paragraph that is not there stops the configure.
set(CURVES_CONTROL_FILE ${CMAKE_CURRENT_LIST_DIR}/../debian/control)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CURVES_CONTROL_FILE})

function(curves_control_field paragraph field var)
  file(READ ${CURVES_CONTROL_FILE} text)
  string(PREPEND text "\n")
  string(APPEND text "\n\n")
  string(FIND "${text}" "\n${paragraph}\n" start)
  if(start EQUAL -1)
    message(FATAL_ERROR "debian/control has no paragraph \"${paragraph}\"")
  endif()
  string(SUBSTRING "${text}" ${start} -1 text)
  string(FIND "${text}" "\n\n" end)
  string(SUBSTRING "${text}" 0 ${end} text)
  string(APPEND text "\n")
  string(FIND "${text}" "\n${field}: " at)
  if(at EQUAL -1)
    message(FATAL_ERROR "debian/control: the paragraph \"${paragraph}\" has no ${field}")
  endif()
  string(LENGTH "\n${field}: " skip)
  math(EXPR at "${at} + ${skip}")
  string(SUBSTRING "${text}" ${at} -1 text)
  # The value ends at the first line that does not start with a space.
  set(value "")
  while(TRUE)
    string(FIND "${text}" "\n" newline)
    string(SUBSTRING "${text}" 0 ${newline} line)
    string(APPEND value "${line}")
    math(EXPR next "${newline} + 1")
    string(SUBSTRING "${text}" ${next} -1 text)
    if(NOT text MATCHES "^ ")
      break()
    endif()
    string(APPEND value "\n")
  endwhile()
  set(${var} "${value}" PARENT_SCOPE)
endfunction()
