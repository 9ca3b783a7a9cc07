# kinevue built as where emscripten is not found (WAVEMOVIE_PLAYER_PAGE=OFF):
# the build works, and --html is refused with status 1 and a message that
# says how to get the page, with nothing written.
#   cmake -DSOURCE_DIR=<checkout> -DBUILD_DIR=<dir> -P without_player_page.cmake
foreach(var SOURCE_DIR BUILD_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "without_player_page.cmake needs -D${var}=...")
  endif()
endforeach()
if(NOT EXISTS ${BUILD_DIR}/build.ninja)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BUILD_DIR} -G Ninja -DCMAKE_BUILD_TYPE=Release
                    -DWAVEMOVIE_PLAYER_PAGE=OFF -DWAVEMOVIE_TESTS=OFF -DWAVEMOVIE_BENCH=OFF
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target kinevue --parallel 4
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
if(EXISTS ${BUILD_DIR}/html-player)
  message(FATAL_ERROR "the build made the player page all the same")
endif()

# One EGA frame of black.
set(movie ${BUILD_DIR}/black.mov)
set(page ${BUILD_DIR}/black.html)
file(REMOVE ${page})
execute_process(COMMAND head -c 28000 /dev/zero OUTPUT_FILE ${movie} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${BUILD_DIR}/bin/kinevue ${movie} --html ${page}
                RESULT_VARIABLE status ERROR_VARIABLE message)
if(NOT status EQUAL 1)
  message(FATAL_ERROR "kinevue --html without the page: status ${status}, not 1 (${message})")
endif()
if(NOT message MATCHES "emscripten" OR NOT message MATCHES "build")
  message(FATAL_ERROR "kinevue --html without the page does not say how to get it: ${message}")
endif()
if(EXISTS ${page})
  message(FATAL_ERROR "kinevue --html without the page wrote ${page}")
endif()
message(STATUS "refused as it should be: ${message}")
