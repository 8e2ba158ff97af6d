# cmake --install into a fresh prefix, then what a desktop looks for there:
# both programs, a menu entry that names them and an icon by the entry's name.
# Run with -DBUILD_DIR=... -DPREFIX=...
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()

foreach(file bin/quorview bin/quorview-capture share/applications/quorview.desktop
             share/icons/hicolor/scalable/apps/quorview.svg)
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
file(REMOVE_RECURSE ${PREFIX})
