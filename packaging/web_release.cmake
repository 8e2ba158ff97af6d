# Makes the web page's release OUT (a .tar.gz): the folder NAME holding every
# file of the built page PAGE, and its license and notices, each with a
# gzip-compressed copy beside it (FILE.gz) and, where BROTLI is given, a
# Brotli-compressed one (FILE.br), for servers that send them as they are.
#
#   cmake -DPAGE=build/web/page -DNAME=quorview-web-x.y.z -DNOTICES="LICENSE;NOTICE" -DGZIP=gzip
#         [-DBROTLI=brotli] -DOUT=quorview-web-x.y.z.tar.gz -P web_release.cmake
#
# The archive is the same for the same files: its entries in order of name,
# dated SOURCE_DATE_EPOCH where that is set.
cmake_minimum_required(VERSION 3.25)

if(NOT EXISTS ${PAGE}/index.html)
  message(FATAL_ERROR "The web page was not built (no ${PAGE}/index.html): it needs emscripten.")
endif()
set(staging ${OUT}.files)
set(folder ${staging}/${NAME})
file(REMOVE_RECURSE ${staging})
file(MAKE_DIRECTORY ${folder})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed ERROR_VARIABLE errors)
  if(failed)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "${command} failed: ${errors}")
  endif()
endfunction()

# Files a web server reads, none of them a program to run.
set(readable OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(GLOB_RECURSE page_files LIST_DIRECTORIES false RELATIVE ${PAGE} ${PAGE}/*)
set(files)
foreach(file IN LISTS page_files)
  get_filename_component(sub ${file} DIRECTORY)
  file(COPY ${PAGE}/${file} DESTINATION ${folder}/${sub} FILE_PERMISSIONS ${readable})
  list(APPEND files ${file})
endforeach()
foreach(notice IN LISTS NOTICES)
  get_filename_component(name ${notice} NAME)
  file(COPY ${notice} DESTINATION ${folder} FILE_PERMISSIONS ${readable})
  list(APPEND files ${name})
endforeach()

set(entries)
foreach(file IN LISTS files)
  run(${GZIP} -9 -n -k -f ${folder}/${file})
  list(APPEND entries ${NAME}/${file} ${NAME}/${file}.gz)
  if(BROTLI)
    run(${BROTLI} -q 11 -k -f ${folder}/${file})
    list(APPEND entries ${NAME}/${file}.br)
  endif()
endforeach()
list(SORT entries)

string(TIMESTAMP date "%Y-%m-%d %H:%M:%S UTC" UTC)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E tar cf ${OUT}.tar --format=gnutar "--mtime=${date}" -- ${entries}
  WORKING_DIRECTORY ${staging} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot make ${OUT}.tar")
endif()
execute_process(COMMAND ${GZIP} -9 -n -c ${OUT}.tar OUTPUT_FILE ${OUT}.part RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot compress ${OUT}.tar")
endif()
file(RENAME ${OUT}.part ${OUT})
file(REMOVE ${OUT}.tar)
file(REMOVE_RECURSE ${staging})
