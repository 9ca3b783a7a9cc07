# Run by CPack on the staged files of each package (one folder per package
# group under CPACK_TEMPORARY_DIRECTORY), before they are packed: strips the
# programs and modules as Debian does, adds what only a package holds, and
# sets each package's dependencies from the shared libraries it uses.
#
# CPack's own dependency step is not used: with it, a package that holds
# shared objects under /usr/lib also gets maintainer scripts that run
# ldconfig, which display modules loaded by path never need.
find_program(STRIP_EXECUTABLE strip REQUIRED)
find_program(SHLIBDEPS_EXECUTABLE dpkg-shlibdeps REQUIRED)
find_program(GZIP_EXECUTABLE gzip REQUIRED)

# dpkg-shlibdeps wants a source tree's debian/control; an empty one will do.
set(shlibdeps_dir ${CPACK_TOPLEVEL_DIRECTORY}/shlibdeps)
file(WRITE ${shlibdeps_dir}/debian/control "")

# A DEBIAN folder above the packages' folders tells dpkg-shlibdeps that the
# files are staged for a package.
file(MAKE_DIRECTORY ${CPACK_TEMPORARY_DIRECTORY}/DEBIAN)
file(GLOB package_dirs LIST_DIRECTORIES true ${CPACK_TEMPORARY_DIRECTORY}/*)
list(FILTER package_dirs EXCLUDE REGEX "/DEBIAN$")

set(packaging ${CPACK_WAVEMOVIE_PACKAGING_DIR})
foreach(package_dir IN LISTS package_dirs)
  get_filename_component(group ${package_dir} NAME)
  string(TOUPPER ${group} group)
  set(package ${CPACK_DEBIAN_${group}_PACKAGE_NAME})
  if(NOT package)
    message(FATAL_ERROR "the package group ${group} has no CPACK_DEBIAN_${group}_PACKAGE_NAME")
  endif()

  file(GLOB_RECURSE files LIST_DIRECTORIES false ${package_dir}/*)
  set(elf_files)
  foreach(file IN LISTS files)
    file(READ ${file} magic LIMIT 4 HEX)
    if(NOT magic STREQUAL "7f454c46")
      continue()
    endif()
    list(APPEND elf_files ${file})
    # As dh_strip does: no comments or notes; modules keep only the symbols
    # that loading them needs.
    set(strip_options --remove-section=.comment --remove-section=.note)
    if(NOT file MATCHES "/bin/[^/]*$")
      list(APPEND strip_options --strip-unneeded)
    endif()
    execute_process(COMMAND ${STRIP_EXECUTABLE} ${strip_options} ${file} COMMAND_ERROR_IS_FATAL ANY)
  endforeach()

  # /usr/share/doc/<package>: the copyright file and the changelog.
  set(doc ${package_dir}/usr/share/doc/${package})
  file(MAKE_DIRECTORY ${doc})
  file(COPY_FILE ${packaging}/copyright ${doc}/copyright)
  execute_process(COMMAND ${GZIP_EXECUTABLE} -9n -c ${packaging}/changelog
    OUTPUT_FILE ${doc}/changelog.gz
    COMMAND_ERROR_IS_FATAL ANY)
  set(overrides ${packaging}/${package}.lintian-overrides)
  if(EXISTS ${overrides})
    file(MAKE_DIRECTORY ${package_dir}/usr/share/lintian/overrides)
    file(COPY_FILE ${overrides} ${package_dir}/usr/share/lintian/overrides/${package})
  endif()
  file(GLOB_RECURSE added LIST_DIRECTORIES false ${doc}/* ${package_dir}/usr/share/lintian/*)
  file(CHMOD ${added} FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

  if(NOT elf_files)
    continue()
  endif()
  execute_process(COMMAND ${SHLIBDEPS_EXECUTABLE} -O ${elf_files}
    WORKING_DIRECTORY ${shlibdeps_dir}
    OUTPUT_VARIABLE substvars
    COMMAND_ERROR_IS_FATAL ANY)
  if(NOT substvars MATCHES "shlibs:Depends=([^\n]*)")
    message(FATAL_ERROR "dpkg-shlibdeps found no dependencies for ${package}")
  endif()
  # After what the packaging names itself (CPACK_DEBIAN_<GROUP>_PACKAGE_DEPENDS).
  set(depends ${CPACK_DEBIAN_${group}_PACKAGE_DEPENDS} ${CMAKE_MATCH_1})
  list(JOIN depends ", " CPACK_DEBIAN_${group}_PACKAGE_DEPENDS)
endforeach()
