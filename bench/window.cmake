# The window host's cost on the desktop: CPU time per second of wall time and
# the spread of presentation intervals. Needs a display (xvfb-run will do;
# see window_host.cpp).
add_executable(window_bench ${CMAKE_CURRENT_LIST_DIR}/window_host.cpp ${CMAKE_CURRENT_LIST_DIR}/x_client.cpp)
find_package(X11 REQUIRED COMPONENTS Xtst)
target_link_libraries(window_bench PRIVATE quorview_window benchmark::benchmark X11::X11 X11::Xtst)
set_target_properties(window_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
