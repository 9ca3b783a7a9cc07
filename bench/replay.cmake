# Exporting a movie to GIF and PNG: bin/bench_replay. Included from
# bench/CMakeLists.txt, after find_package(benchmark).
if(TARGET kinevue_lib AND TARGET movie_lib)
  add_executable(bench_replay ${CMAKE_CURRENT_LIST_DIR}/bench_replay.cpp)
  target_link_libraries(bench_replay PRIVATE kinevue_lib movie_lib benchmark::benchmark)
endif()
