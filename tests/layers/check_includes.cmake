# Fails when a file of the programs' folders, but for their entry files
# (*main.cpp, which pick the host), includes a POSIX header
# (posix_headers.cmake) or a header of a host: of host/ or web/ by its
# folder, or by a bare name that a header of host/ or web/ has and the
# file's own folder has not. The programs reach this computer and the page
# through platform/ only.
#
#   cmake -DSOURCE_DIR=<checkout> -DFOLDERS=movie,kinevue -P check_includes.cmake
cmake_minimum_required(VERSION 3.25)

foreach(var SOURCE_DIR FOLDERS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_includes.cmake needs -D${var}=...")
  endif()
endforeach()
string(REPLACE "," ";" FOLDERS "${FOLDERS}")

include(${CMAKE_CURRENT_LIST_DIR}/posix_headers.cmake)

file(GLOB host_headers RELATIVE ${SOURCE_DIR}/host ${SOURCE_DIR}/host/*.h)
file(GLOB web_headers RELATIVE ${SOURCE_DIR}/web ${SOURCE_DIR}/web/*.h)

set(faults)
set(count 0)
foreach(folder ${FOLDERS})
  file(GLOB files ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.h)
  foreach(file ${files})
    if(file MATCHES "main\\.cpp$")
      continue()
    endif()
    math(EXPR count "${count} + 1")
    file(RELATIVE_PATH shown ${SOURCE_DIR} ${file})
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*" "\\1" name "${line}")
      if(name MATCHES "${posix_include_name}")
        list(APPEND faults "${shown} includes ${name}, a POSIX header")
      elseif(name MATCHES "^(host|web)/")
        list(APPEND faults "${shown} includes ${name}, a host's header")
      elseif(NOT name MATCHES "/" AND (name IN_LIST host_headers OR name IN_LIST web_headers)
             AND NOT EXISTS ${SOURCE_DIR}/${folder}/${name})
        list(APPEND faults "${shown} includes ${name}, a host's header by its bare name")
      endif()
    endforeach()
  endforeach()
endforeach()

list(JOIN faults "\n" faults)
if(faults)
  message(FATAL_ERROR "the programs reach a host but through platform/:\n${faults}")
endif()
list(JOIN FOLDERS ", " folder_names)
message(STATUS "${count} files of ${folder_names} include no POSIX header and no host's")
