# cmake --install into a fresh prefix, then what a desktop looks for there:
# the programs, their manual pages, a menu entry that names them and an icon
# by the entry's name;
# and with --strip, the same programs without their debugging information.
# Run with -DBUILD_DIR=... -DPREFIX=...
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()

foreach(file bin/quorview bin/quorview-capture bin/quorview-screen share/applications/quorview.desktop
             share/icons/hicolor/scalable/apps/quorview.svg share/man/man1/quorview.1.gz
             share/man/man1/quorview-capture.1.gz share/man/man1/quorview-screen.1.gz
             share/doc/quorview/copyright share/doc/quorview/changelog.gz)
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

file(STRINGS ${PREFIX}/share/applications/quorview.desktop entry)
foreach(line "[Desktop Entry]" "Type=Application" "Name=QuorView" "Exec=quorview" "Icon=quorview" "Terminal=false")
  list(FIND entry "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the desktop entry lacks ${line}")
  endif()
endforeach()
file(READ ${PREFIX}/share/icons/hicolor/scalable/apps/quorview.svg icon)
if(NOT icon MATCHES "<svg[^>]*viewBox")
  message(FATAL_ERROR "the icon is not a scalable SVG picture")
endif()

if(NOT EXISTS ${PREFIX}/bin/quorview)
  message(FATAL_ERROR "quorview is not installed")
endif()
execute_process(COMMAND ${PREFIX}/bin/quorview-capture --help RESULT_VARIABLE status OUTPUT_VARIABLE usage)
foreach(option --keys --trace --trace-text --png --at --record --from --to --frames --machine)
  if(NOT usage MATCHES "${option}[ ,=]")
    message(FATAL_ERROR "quorview-capture --help does not document ${option}:\n${usage}")
  endif()
endforeach()

# Debugging information, as the build makes it, and none once stripped.
find_program(READELF readelf REQUIRED)
function(has_debug_sections program result)
  execute_process(COMMAND ${READELF} -S ${program} OUTPUT_VARIABLE sections RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "readelf cannot read ${program}")
  endif()
  string(FIND "${sections}" ".debug_info" at)
  if(at EQUAL -1)
    set(${result} FALSE PARENT_SCOPE)
  else()
    set(${result} TRUE PARENT_SCOPE)
  endif()
endfunction()
set(stripped ${PREFIX}-stripped)
file(REMOVE_RECURSE ${stripped})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${stripped} --strip
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install --strip failed: ${status}")
endif()
foreach(program quorview-capture quorview-screen quorview)
  has_debug_sections(${stripped}/bin/${program} kept)
  if(kept)
    message(FATAL_ERROR "cmake --install --strip kept the debugging information of ${program}")
  endif()
endforeach()
foreach(program quorview-capture quorview-screen)
  execute_process(COMMAND ${stripped}/bin/${program} --help RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the stripped ${program} does not run: ${status}")
  endif()
endforeach()
file(REMOVE_RECURSE ${PREFIX} ${stripped})
