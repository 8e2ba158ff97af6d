# Makes the manual page PAGE (and PAGE.gz) of PROGRAM with help2man, from
# its --help and --version and the include file INCLUDE, and checks it.
#
#   cmake -DHELP2MAN=help2man -DGROFF=groff -DGZIP=gzip -DPROGRAM=path -DNAME="what it does"
#         -DINCLUDE=file.h2m -DPAGE=out.1 -P manual.cmake
#
# help2man makes each heading of the help's sections (a line of its own
# ending in a colon, the lines below it indented) a subsection of the section
# before; here each becomes a section of its own, named in capitals as a
# manual's sections are. A warning of groff's fails the page.
cmake_minimum_required(VERSION 3.25)

execute_process(
  COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C
          ${HELP2MAN} --no-info --section=1 --name=${NAME} --include=${INCLUDE} --output=${PAGE}.made ${PROGRAM}
  RESULT_VARIABLE failed ERROR_VARIABLE errors)
if(failed OR errors)
  message(FATAL_ERROR "help2man cannot make the manual page of ${PROGRAM}: ${errors}")
endif()

file(READ ${PAGE}.made page)
file(REMOVE ${PAGE}.made)
string(REGEX MATCHALL "\n\\.SS \"[^\"\n]*:\"\n" headings "${page}")
foreach(heading IN LISTS headings)
  string(REGEX REPLACE "\n\\.SS \"([^\"\n]*):\"\n" "\\1" title "${heading}")
  string(TOUPPER "${title}" title)
  string(REPLACE "${heading}" "\n.SH \"${title}\"\n" page "${page}")
endforeach()
file(WRITE ${PAGE} "${page}")

execute_process(COMMAND ${GROFF} -ww -z -man -Tutf8 ${PAGE} RESULT_VARIABLE failed ERROR_VARIABLE warnings)
if(failed OR warnings)
  file(REMOVE ${PAGE})
  message(FATAL_ERROR "groff finds fault with the manual page of ${PROGRAM}:\n${warnings}")
endif()

execute_process(COMMAND ${GZIP} -9 -n -c ${PAGE} OUTPUT_FILE ${PAGE}.gz RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "gzip cannot compress ${PAGE}")
endif()
