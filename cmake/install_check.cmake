# cmake --install copies what the build made. A program not built yet (after
# scripts/run, which builds the viewer alone, or a build of some targets)
# stops it before anything is copied, naming what to build first.
set(programs quorview)
set(how "./scripts/run")
if(NOT QUORVIEW_VIEWER_ONLY)
  list(APPEND programs quorview-capture quorview-screen)
  set(how "./scripts/build")
endif()
set(check "set(missing)\n")
foreach(program IN LISTS programs)
  string(APPEND check "if(NOT EXISTS \"$<TARGET_FILE:${program}>\")\n  list(APPEND missing ${program})\nendif()\n")
endforeach()
string(APPEND check "if(missing)\n"
                    "  list(JOIN missing \", \" names)\n"
                    "  message(FATAL_ERROR \"\${names} not built yet: run ${how} first, then install\")\n"
                    "endif()\n")
install(CODE "${check}")
