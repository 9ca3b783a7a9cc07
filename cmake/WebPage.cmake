# The browser build's link settings: included by the top-level CMakeLists.txt
# when it is configured with emcmake.

# The WebAssembly's optimiser (acorn-optimizer.js) runs under the node on
# PATH, which finds Debian's acorn only through NODE_PATH.
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)

# What every program built for the browser links with: the waits of the
# console and the clock yield to the page (ASYNCIFY), and the script and the
# WebAssembly are one file (SINGLE_FILE), so that it loads from file:// and
# under any node. The memory grows as a program needs it.
set(WAVEMOVIE_WEB_LINK_OPTIONS -sASYNCIFY -sSINGLE_FILE -sALLOW_MEMORY_GROWTH
    -sEXPORTED_RUNTIME_METHODS=ccall)

# A program as one self-contained page, <target>.html in the build folder:
# the page's script, its shell, and `target`'s WebAssembly inside it.
function(wavemovie_web_page target output_name)
  set(page_js ${PROJECT_SOURCE_DIR}/web/page.js)
  set(shell ${PROJECT_SOURCE_DIR}/web/shell.html)
  target_link_options(${target} PRIVATE ${WAVEMOVIE_WEB_LINK_OPTIONS} -sENVIRONMENT=web
    # The page's HTML is its own; emscripten's minifier for it is not in Debian.
    -sMINIFY_HTML=0 --pre-js ${page_js} --shell-file ${shell})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${output_name} SUFFIX .html
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR} LINK_DEPENDS "${page_js};${shell}")
endfunction()
