# The terminal host's output: bytes sent per frame while the menu waits, while
# the selection glides, while a document scrolls and while the screen fades.
# Headless: the real program on the stand-in PC, each frame painted as the
# terminal host paints it.
add_executable(terminal_bench ${CMAKE_CURRENT_LIST_DIR}/terminal_bytes.cpp)
target_link_libraries(terminal_bench PRIVATE quorview_terminal quorview_pump benchmark::benchmark)
set_target_properties(terminal_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)

# The terminal host's cost while a person reads: the real viewer in a
# pseudo-terminal, its CPU time per second of wall time.
add_executable(terminal_host_bench ${CMAKE_CURRENT_LIST_DIR}/terminal_host.cpp)
target_link_libraries(terminal_host_bench PRIVATE benchmark::benchmark util)
target_compile_definitions(terminal_host_bench PRIVATE QUORVIEW_PROGRAM="$<TARGET_FILE:quorview>")
add_dependencies(terminal_host_bench quorview)
set_target_properties(terminal_host_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
