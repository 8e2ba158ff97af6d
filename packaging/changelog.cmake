# Writes the package's changelog OUT, gzip-compressed, from NEWS.md: each
# version's entry, headed "## VERSION (YYYY-MM-DD)", in the form Debian's
# tools read. A line of the entry keeps its words; a list item of NEWS.md
# becomes an item of the changelog. The newest entry must be VERSION's.
#
#   cmake -DNEWS=NEWS.md -DPACKAGE=quorview -DVERSION=x.y.z -DMAINTAINER="name <address>" -DGZIP=gzip
#         -DOUT=changelog.gz -P changelog.cmake
cmake_minimum_required(VERSION 3.25)

# RFC 5322's date of a day: "Sat, 02 Jan 2027 00:00:00 +0000".
function(mail_date year month day result)
  set(days Sun Mon Tue Wed Thu Fri Sat)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  math(EXPR m "${month}")
  math(EXPR d "${day}")
  # Sakamoto's method for the day of the week.
  set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  set(y ${year})
  if(m LESS 3)
    math(EXPR y "${year} - 1")
  endif()
  math(EXPR i "${m} - 1")
  list(GET offsets ${i} offset)
  math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${d}) % 7")
  list(GET days ${weekday} weekday)
  list(GET months ${i} month_name)
  set(${result} "${weekday}, ${day} ${month_name} ${year} 00:00:00 +0000" PARENT_SCOPE)
endfunction()

file(STRINGS ${NEWS} lines)
set(changelog)
set(entry)
set(trailer)
set(versions 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^## ([^ ]+) \\(([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])\\)$")
    if(versions EQUAL 0 AND NOT CMAKE_MATCH_1 STREQUAL VERSION)
      message(FATAL_ERROR "The newest entry of ${NEWS} is ${CMAKE_MATCH_1}, but the version is ${VERSION}: "
                          "say in ${NEWS} what changed for the person using it.")
    endif()
    string(APPEND changelog "${entry}${trailer}")
    mail_date(${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4} date)
    set(entry "${PACKAGE} (${CMAKE_MATCH_1}) unstable; urgency=medium\n\n")
    set(trailer "\n -- ${MAINTAINER}  ${date}\n\n")
    math(EXPR versions "${versions} + 1")
  elseif(line MATCHES "^#")
    set(entry)  # the title of the file: only versions go in
  elseif(NOT versions EQUAL 0)
    if(line MATCHES "^- (.*)$")
      string(APPEND entry "  * ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^  (.*)$")
      string(APPEND entry "    ${CMAKE_MATCH_1}\n")
    elseif(NOT line STREQUAL "")
      string(APPEND entry "  ${line}\n")
    endif()
  endif()
endforeach()
if(versions EQUAL 0)
  message(FATAL_ERROR "${NEWS} has no version headed \"## VERSION (YYYY-MM-DD)\"")
endif()
string(APPEND changelog "${entry}${trailer}")
string(REGEX REPLACE "\n\n$" "\n" changelog "${changelog}")

file(WRITE ${OUT}.text "${changelog}")
execute_process(COMMAND ${GZIP} -9 -n -c ${OUT}.text OUTPUT_FILE ${OUT} RESULT_VARIABLE failed)
file(REMOVE ${OUT}.text)
if(failed)
  message(FATAL_ERROR "gzip cannot compress the changelog")
endif()
