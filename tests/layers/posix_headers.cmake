# The headers of the POSIX system, and the C++ headers that stand for threads
# and signals: a host's business, never a shared layer's nor a program's (but
# in its entry files, *main.cpp, which pick the host). One list, for the
# layers' check (check_layer.cmake) and the programs' (check_includes.cmake).
# A name that ends in / is a folder of them.
set(posix_headers unistd.h fcntl.h signal.h csignal termios.h poll.h dirent.h dlfcn.h pthread.h thread sys/ linux/)

# The list as regular expressions: over the name an #include gives, and over
# the path of a header that the compiler entered.
set(alternatives)
foreach(header ${posix_headers})
  string(REPLACE "." "\\." header "${header}")
  if(header MATCHES "/$")
    string(APPEND header ".+")
  endif()
  list(APPEND alternatives "${header}")
endforeach()
list(JOIN alternatives "|" alternatives)
set(posix_include_name "^(${alternatives})$")
set(posix_header_path "/(${alternatives})$")
