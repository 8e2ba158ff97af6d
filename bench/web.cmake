# The web page's cost in headless Chromium against the native build, run by
# scripts/bench --web (web_page.mjs); web_bench_keys hands it the scenarios.
find_package(nlohmann_json REQUIRED)
add_executable(web_bench_keys ${CMAKE_CURRENT_LIST_DIR}/web_keys.cpp ${CMAKE_CURRENT_LIST_DIR}/scenario.cpp)
target_link_libraries(web_bench_keys PRIVATE quorview_program quorview_recorder nlohmann_json::nlohmann_json)
set_target_properties(web_bench_keys PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
