# The floor for the whole-run comparison (bench/run_compare.sh): bin/bench_floor.
add_executable(bench_floor ${CMAKE_CURRENT_LIST_DIR}/floor.cpp)
