# Configures and builds the browser build in BUILD_DIR with emcmake:
#   cmake -DEMCMAKE=emcmake -DSOURCE_DIR=<checkout> -DBUILD_DIR=<dir> -P build_web.cmake
foreach(var EMCMAKE SOURCE_DIR BUILD_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "build_web.cmake needs -D${var}=...")
  endif()
endforeach()
if(NOT EXISTS ${BUILD_DIR}/build.ninja)
  execute_process(COMMAND ${EMCMAKE} ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BUILD_DIR} -G Ninja
                    -DCMAKE_BUILD_TYPE=Release
                  COMMAND_ERROR_IS_FATAL ANY)
endif()
# As many jobs as cores, at most 8: the other tests run meanwhile.
cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
if(cores GREATER 8)
  set(cores 8)
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --parallel ${cores} COMMAND_ERROR_IS_FATAL ANY)
