# Checks the includes of one folder against the folders it links and the
# headers it is given from others (see folders.cmake), and fails naming every
# other header it includes.
#
#   cmake -DARROWS=<build>/folder_arrows.cmake -DFOLDER=menu [-DSTAMP=file]
#         [-DROOT=dir -DFILES=a.cpp;b.h] -P check_includes.cmake
#
# The files checked are FILES and the headers of the folder that they include,
# directly or through one another. ROOT and FILES, for trying the check on
# other files, default to the source tree and the folder's sources that this
# build compiles. A header named without a folder is the including file's
# neighbour.
cmake_minimum_required(VERSION 3.25)
include(${ARROWS})
string(MAKE_C_IDENTIFIER "${FOLDER}" id)
if(NOT DEFINED QUORVIEW_LINKS_${id})
  message(FATAL_ERROR "${FOLDER}/ holds no target, so nothing says what it may include")
endif()
if(NOT DEFINED ROOT)
  set(ROOT ${QUORVIEW_SOURCE_DIR})
endif()
if(NOT DEFINED FILES)
  set(FILES ${QUORVIEW_FILES_${id}})
endif()
set(allowed ${FOLDER} ${QUORVIEW_LINKS_${id}})

# A quoted include names a header of the tree; one in angle brackets does so
# only when its first folder is one of the tree's.
set(include_line "^[ \t]*#[ \t]*include[ \t]*([\"<])([^\">]*)[\">]")
set(faults)
set(pending ${FILES})
set(seen ${FILES})
while(pending)
  list(POP_FRONT pending file)
  file(STRINGS ${ROOT}/${file} includes REGEX "${include_line}")
  foreach(line IN LISTS includes)
    string(REGEX MATCH "${include_line}" matched "${line}")
    set(bracket "${CMAKE_MATCH_1}")
    set(header "${CMAKE_MATCH_2}")
    get_filename_component(folder "${header}" DIRECTORY)
    string(REGEX REPLACE "/.*" "" top "${header}")
    if(bracket STREQUAL "<" AND NOT top IN_LIST QUORVIEW_TOP_FOLDERS)
      continue()
    endif()
    if(NOT folder)
      get_filename_component(folder "${file}" DIRECTORY)
      set(header "${folder}/${header}")
    endif()
    if(folder STREQUAL FOLDER)
      if(EXISTS ${ROOT}/${header} AND NOT header IN_LIST seen)
        list(APPEND pending ${header})
        list(APPEND seen ${header})
      endif()
    elseif(NOT folder IN_LIST allowed AND NOT header IN_LIST QUORVIEW_HEADERS_${id})
      if(bracket STREQUAL "<")
        list(APPEND faults "  ${file} includes <${header}>")
      else()
        list(APPEND faults "  ${file} includes \"${header}\"")
      endif()
    endif()
  endforeach()
endwhile()

if(faults)
  list(JOIN QUORVIEW_LINKS_${id} ", " links)
  if(NOT links)
    set(links "no other folder")
  endif()
  set(allowed_text "itself and the folders it links (${links})")
  if(QUORVIEW_HEADERS_${id})
    list(JOIN QUORVIEW_HEADERS_${id} ", " headers)
    set(allowed_text "itself, the folders it links (${links}) and the headers it is given (${headers})")
  endif()
  list(JOIN faults "\n" faults)
  message(FATAL_ERROR "${FOLDER}/ may include only from ${allowed_text}:\n${faults}")
endif()
if(DEFINED STAMP)
  file(TOUCH ${STAMP})
endif()
