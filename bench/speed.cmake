# The program's speed: emulated frames a second, scan-out, the whole-program
# fuzzer's inputs a second, and a screen rendered to PNG against ansilove
# (libansilove and the ansilove command).
# Run with scripts/bench.
find_library(ANSILOVE_LIBRARY ansilove REQUIRED)
find_path(ANSILOVE_INCLUDE_DIR ansilove.h REQUIRED)
find_program(ANSILOVE_COMMAND ansilove REQUIRED)
file(GLOB speed_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_speed.cpp)
add_executable(quorview_bench ${CMAKE_CURRENT_LIST_DIR}/speed_main.cpp ${CMAKE_CURRENT_LIST_DIR}/scenario.cpp
                              ${speed_sources} ${CMAKE_SOURCE_DIR}/fuzz/program_fuzzer.cpp)
target_include_directories(quorview_bench PRIVATE ${ANSILOVE_INCLUDE_DIR})
target_link_libraries(quorview_bench PRIVATE quorview_program quorview_recorder quorview_screen_tools
                                             benchmark::benchmark ${ANSILOVE_LIBRARY})
target_compile_definitions(quorview_bench PRIVATE
  QUORVIEW_SCREEN_COMMAND="$<TARGET_FILE:quorview-screen>"
  QUORVIEW_CAPTURE_COMMAND="$<TARGET_FILE:quorview-capture>"
  QUORVIEW_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  DOCUMENT_3_SOURCE="${CMAKE_SOURCE_DIR}/content/screens/document3.screen"
  ANSILOVE_COMMAND="${ANSILOVE_COMMAND}"
  PROGRAM_FUZZER_CORPUS="${CMAKE_SOURCE_DIR}/fuzz/corpus/program_fuzzer")
add_dependencies(quorview_bench quorview-screen quorview-capture)
set_target_properties(quorview_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
