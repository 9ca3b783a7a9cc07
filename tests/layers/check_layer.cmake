# Compiles every source and header of one layer with only the folders of the
# layers under it on the include path, as a build for another platform sees
# them, and fails when a file of the project includes a POSIX header
# (posix_headers.cmake) or a header of a folder outside those layers.
#
#   cmake -DCOMPILER=c++ -DSOURCE_DIR=<checkout> -DLAYER=graphics
#         -DFOLDERS=machine,graphics -DWORK_DIR=<scratch> -P check_layer.cmake
#
# With -DSOURCES=a.cpp,b.cpp (of the layer's folder) only those sources are
# compiled, and the headers of their names: the portable library of a
# program's folder, whose other files (its entry files, its native exports)
# may stand on a host.
#
# A header is compiled alone, through a file that includes only it, so that
# each one is seen to bring what it needs. The platform folder is reached by
# its name ("platform/display.h") through a scratch folder that holds it
# alone, so that nothing else of the checkout is on the path.
cmake_minimum_required(VERSION 3.25)

foreach(var COMPILER SOURCE_DIR LAYER FOLDERS WORK_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_layer.cmake needs -D${var}=...")
  endif()
endforeach()

set(folder_names "${FOLDERS}")
string(REPLACE "," ";" FOLDERS "${FOLDERS}")

include(${CMAKE_CURRENT_LIST_DIR}/posix_headers.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/include)
set(include_flags)
foreach(folder ${FOLDERS})
  if(folder STREQUAL "platform")
    file(CREATE_LINK ${SOURCE_DIR}/platform ${WORK_DIR}/include/platform SYMBOLIC)
    list(APPEND include_flags -I${WORK_DIR}/include)
  else()
    list(APPEND include_flags -I${SOURCE_DIR}/${folder})
  endif()
endforeach()

if(DEFINED SOURCES)
  string(REPLACE "," ";" SOURCES "${SOURCES}")
  set(sources)
  set(headers)
  foreach(source ${SOURCES})
    list(APPEND sources ${SOURCE_DIR}/${LAYER}/${source})
    string(REGEX REPLACE "\\.cpp$" ".h" header "${SOURCE_DIR}/${LAYER}/${source}")
    if(EXISTS ${header})
      list(APPEND headers ${header})
    endif()
  endforeach()
else()
  file(GLOB sources ${SOURCE_DIR}/${LAYER}/*.cpp)
  file(GLOB headers ${SOURCE_DIR}/${LAYER}/*.h)
endif()
foreach(header ${headers})
  get_filename_component(name ${header} NAME_WE)
  set(alone ${WORK_DIR}/${name}_alone.cpp)
  file(WRITE ${alone} "#include \"${header}\"\n")
  list(APPEND sources ${alone})
endforeach()
if(NOT sources)
  message(FATAL_ERROR "no sources in ${SOURCE_DIR}/${LAYER}")
endif()

set(faults)
set(failed_compiles)
foreach(source ${sources})
  execute_process(
    COMMAND ${COMPILER} -std=c++20 -fsyntax-only -H ${include_flags} ${source}
    RESULT_VARIABLE status
    OUTPUT_VARIABLE output
    ERROR_VARIABLE listing)
  if(NOT status EQUAL 0)
    # The compiler's messages, without the list of headers.
    string(REGEX REPLACE "\\.+ [^\n]*\n" "" listing "${listing}")
    string(REGEX REPLACE "Multiple include guards may be useful for:.*" "" listing "${listing}")
    string(APPEND failed_compiles "${source} does not compile with only ${folder_names} on the include path:\n${listing}\n")
    continue()
  endif()
  # -H lists each header entered, one line each, with one dot a level of
  # inclusion: a header is included by the last one listed a level higher.
  string(REPLACE "\n" ";" lines "${listing}")
  set(project_0 TRUE)
  set(file_0 ${source})
  foreach(line ${lines})
    if(NOT line MATCHES "^(\\.+) (.+)$")
      continue()
    endif()
    string(LENGTH "${CMAKE_MATCH_1}" depth)
    set(path "${CMAKE_MATCH_2}")
    string(REPLACE "${WORK_DIR}/include/platform/" "${SOURCE_DIR}/platform/" path "${path}")
    cmake_path(NORMAL_PATH path)
    math(EXPR above "${depth} - 1")
    set(project_${depth} FALSE)
    set(file_${depth} ${path})
    string(FIND "${path}" "${SOURCE_DIR}/" at)
    if(at EQUAL 0)
      set(project_${depth} TRUE)
      file(RELATIVE_PATH relative ${SOURCE_DIR} ${path})
      string(REGEX REPLACE "/.*" "" folder "${relative}")
      if(NOT folder IN_LIST FOLDERS)
        list(APPEND faults "${file_${above}} reaches ${relative}, outside ${folder_names}")
      endif()
    elseif(project_${above} AND path MATCHES "${posix_header_path}")
      list(APPEND faults "${file_${above}} includes ${path}")
    endif()
  endforeach()
endforeach()

# A header included by several sources is reported once.
list(REMOVE_DUPLICATES faults)
list(JOIN faults "\n" faults)
if(failed_compiles OR faults)
  message(FATAL_ERROR "${LAYER} is not portable on its own:\n${failed_compiles}${faults}")
endif()
list(LENGTH sources count)
message(STATUS "${LAYER}: ${count} files compile with only ${folder_names} on the include path, no POSIX header")
