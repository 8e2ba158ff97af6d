# A folder's code includes headers only from its own folder and from the
# folders of the libraries that its targets link (or whose files they compile
# themselves), and from what those libraries pass on: the libraries they link
# PUBLIC or INTERFACE, and so on up, as the compiler's usage requirements go.
# What a library links PRIVATE is its own. The link lines are thus the only
# statement of the layers, and a header from a folder that is not linked
# fails the build: each folder's includes are checked before its targets are
# compiled. A library that names its headers in a header set (FILE_SET
# HEADERS) gives those headers alone: not its whole folder, nor anything it
# links (which it links for the linker's sake only). That is how the chips of
# the stand-in PC, in folders below the board's, reach the few headers of the
# board's folder they share with it and no other, and how the program reaches
# the machine only through its display layer. What is checked is what this
# build compiles: the folder's sources that its targets build, and the
# folder's headers that those include. Tests, benchmarks and fuzzers may
# include from anywhere and are not checked.

set(QUORVIEW_INCLUDE_CHECK ${CMAKE_CURRENT_LIST_DIR}/check_includes.cmake)
set(QUORVIEW_FOLDER_ARROWS ${CMAKE_BINARY_DIR}/folder_arrows.cmake)

# The folder a target is declared in, relative to the source tree.
function(quorview_folder_of target result)
  get_target_property(directory ${target} SOURCE_DIR)
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${directory})
  set(${result} ${folder} PARENT_SCOPE)
endfunction()

# The source files of `target` that lie in the source tree, relative to it.
function(quorview_sources_of target result)
  get_target_property(directory ${target} SOURCE_DIR)
  get_target_property(sources ${target} SOURCES)
  set(found)
  foreach(source IN LISTS sources)
    if(source MATCHES "^\\$<")
      continue()
    endif()
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${directory})
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${path})
    if(NOT relative MATCHES "^\\.\\./" AND EXISTS ${path})
      list(APPEND found ${relative})
    endif()
  endforeach()
  set(${result} ${found} PARENT_SCOPE)
endfunction()

# The targets of the source tree whose headers `target` may include: those it
# links, and those that they pass on (their PUBLIC and INTERFACE links), but
# not what a library with a header set links.
function(quorview_linked_targets target result)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(pending ${target} INTERFACE_LINK_LIBRARIES)
  else()
    get_target_property(pending ${target} LINK_LIBRARIES)
  endif()
  set(found)
  while(pending)
    list(POP_FRONT pending link)
    if(NOT TARGET ${link})
      continue()  # a system library, a link for the linker only ($<LINK_ONLY:...>), or a mark of another folder's link line
    endif()
    get_target_property(aliased ${link} ALIASED_TARGET)
    if(aliased)
      set(link ${aliased})
    endif()
    get_target_property(imported ${link} IMPORTED)
    if(imported OR link IN_LIST found)
      continue()
    endif()
    list(APPEND found ${link})
    get_target_property(shared_headers ${link} HEADER_SET)
    get_target_property(passed_on ${link} INTERFACE_LINK_LIBRARIES)
    if(passed_on AND NOT shared_headers)
      list(APPEND pending ${passed_on})
    endif()
  endwhile()
  set(${result} ${found} PARENT_SCOPE)
endfunction()

# The targets declared in `directory` and the folders below it, but for the
# test, benchmark and fuzzer folders.
function(quorview_program_targets directory result)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${subdirectory})
    if(NOT folder MATCHES "^(tests|bench|fuzz)$")
      quorview_program_targets(${subdirectory} below)
      list(APPEND targets ${below})
    endif()
  endforeach()
  set(${result} ${targets} PARENT_SCOPE)
endfunction()

# Called once every target is declared: writes, for each folder, the folders
# it may include from and the files to check to QUORVIEW_FOLDER_ARROWS, and
# makes the folder's targets wait for the check of its includes.
function(quorview_check_folder_includes)
  quorview_program_targets(${CMAKE_SOURCE_DIR} targets)
  set(folders)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY|INTERFACE_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    quorview_folder_of(${target} folder)
    if(folder STREQUAL "")
      continue()  # the top of the tree is no folder of its own
    endif()
    string(MAKE_C_IDENTIFIER "${folder}" id)
    list(APPEND folders ${folder})
    list(APPEND targets_${id} ${target})
    quorview_linked_targets(${target} linked)
    foreach(link IN LISTS linked)
      quorview_folder_of(${link} below)
      if(below STREQUAL "")
        continue()  # a library of the top of the tree gives no folder; what it passes on was followed
      endif()
      get_target_property(shared_headers ${link} HEADER_SET)
      if(shared_headers)
        get_target_property(link_directory ${link} SOURCE_DIR)
        foreach(header IN LISTS shared_headers)
          get_filename_component(path ${header} ABSOLUTE BASE_DIR ${link_directory})
          file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${path})
          list(APPEND headers_${id} ${relative})
        endforeach()
      else()
        list(APPEND allowed_${id} ${below})
      endif()
    endforeach()
    quorview_sources_of(${target} sources)
    foreach(source IN LISTS sources)
      get_filename_component(source_folder ${source} DIRECTORY)
      if(source_folder STREQUAL folder)
        list(APPEND sources_${id} ${source})
      else()
        list(APPEND allowed_${id} ${source_folder})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES folders)

  set(top_folders ${folders})
  list(TRANSFORM top_folders REPLACE "/.*" "")
  list(REMOVE_DUPLICATES top_folders)
  set(arrows "# Written by cmake/folders.cmake: what each folder may include.\n")
  string(APPEND arrows "set(QUORVIEW_SOURCE_DIR \"${CMAKE_SOURCE_DIR}\")\n")
  string(APPEND arrows "set(QUORVIEW_TOP_FOLDERS \"${top_folders}\")\n")
  foreach(folder IN LISTS folders)
    string(MAKE_C_IDENTIFIER "${folder}" id)
    if(allowed_${id})
      list(REMOVE_DUPLICATES allowed_${id})
      list(REMOVE_ITEM allowed_${id} ${folder})
    endif()
    if(sources_${id})
      list(REMOVE_DUPLICATES sources_${id})
    endif()
    if(headers_${id})
      list(REMOVE_DUPLICATES headers_${id})
    endif()
    file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/${folder}/*.h)
    string(APPEND arrows "set(QUORVIEW_LINKS_${id} \"${allowed_${id}}\")\n")
    string(APPEND arrows "set(QUORVIEW_HEADERS_${id} \"${headers_${id}}\")\n")
    string(APPEND arrows "set(QUORVIEW_FILES_${id} \"${sources_${id}}\")\n")

    set(stamp ${CMAKE_BINARY_DIR}/include_checks/${id}.checked)
    set(inputs ${sources_${id}} ${headers})
    list(TRANSFORM inputs PREPEND ${CMAKE_SOURCE_DIR}/)
    add_custom_command(
      OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} -DARROWS=${QUORVIEW_FOLDER_ARROWS} -DFOLDER=${folder} -DSTAMP=${stamp}
              -P ${QUORVIEW_INCLUDE_CHECK}
      DEPENDS ${inputs} ${QUORVIEW_INCLUDE_CHECK} ${QUORVIEW_FOLDER_ARROWS}
      COMMENT "Checking that ${folder}/ includes only from the folders it links"
      VERBATIM)
    add_custom_target(quorview_includes_${id} ALL DEPENDS ${stamp})
    foreach(target IN LISTS targets_${id})
      get_target_property(type ${target} TYPE)
      if(NOT type STREQUAL "INTERFACE_LIBRARY")
        add_dependencies(${target} quorview_includes_${id})
      endif()
    endforeach()
  endforeach()
  file(CONFIGURE OUTPUT ${QUORVIEW_FOLDER_ARROWS} CONTENT "${arrows}" @ONLY)
endfunction()
