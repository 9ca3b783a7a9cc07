# The browser build's link settings: included by the top-level CMakeLists.txt
# when it is configured with emcmake.

# The WebAssembly's optimiser (acorn-optimizer.js) runs under the node on
# PATH, which finds Debian's acorn only through NODE_PATH.
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)

# What a program of the browser host links with: the waits of the console
# and the clock yield to the page (ASYNCIFY), the memory grows as the
# program needs it, and the page enters it through ccall. One that is not
# packed into a page (wavemovie_packed_html) adds -sSINGLE_FILE: its script
# and WebAssembly one file, so that it loads from file:// and under any node.
set(WAVEMOVIE_WEB_LINK_OPTIONS -sASYNCIFY -sALLOW_MEMORY_GROWTH -sEXPORTED_RUNTIME_METHODS=ccall)

find_program(NODE node REQUIRED)

# `target` made one page that opens from disc, `output` (a whole path): its
# script and WebAssembly packed into `template` with the loader that starts
# them (web/pack_page.js). The target is linked as a script and its
# WebAssembly beside it, with web/page.js, the browser host's side, before
# its own script; further link options follow.
function(wavemovie_packed_html target template output)
  set(page_js ${PROJECT_SOURCE_DIR}/web/page.js)
  set(packer ${PROJECT_SOURCE_DIR}/web/pack_page.js)
  set(loader ${PROJECT_SOURCE_DIR}/web/loader.js)
  target_link_options(${target} PRIVATE -sENVIRONMENT=web "SHELL:--pre-js ${page_js}" ${ARGN})
  set_target_properties(${target} PROPERTIES SUFFIX .js LINK_DEPENDS "${page_js};${template};${packer};${loader}")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${NODE} ${packer} ${template} $<TARGET_FILE:${target}> ${output}
    COMMENT "Packing ${output}")
endfunction()

# A program of the page's session as the page, <output_name>.html in the
# build folder: the whole C library and the file system, the session's
# entry kept, its text screen, typing and downloads (web/session_page.js),
# and the files that the user gives the page (web/given_files.js).
function(wavemovie_browser_program target output_name)
  set(session_page ${PROJECT_SOURCE_DIR}/web/session_page.js)
  set(given_files ${PROJECT_SOURCE_DIR}/web/given_files.js)
  wavemovie_packed_html(${target} ${PROJECT_SOURCE_DIR}/web/shell.html ${CMAKE_BINARY_DIR}/${output_name}.html
    ${WAVEMOVIE_WEB_LINK_OPTIONS} "SHELL:--pre-js ${session_page}" "SHELL:--pre-js ${given_files}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${session_page};${given_files}")
endfunction()
