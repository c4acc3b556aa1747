# The browser build (Emscripten): which folders take part, FreeType built from Debian's
# source by cmake/web/freetype.sh, GoogleTest from its sources, and the flags every
# WebAssembly target shares.
set(TAVRIN_BUILD_SDL OFF CACHE BOOL "" FORCE)
set(TAVRIN_BUILD_BENCH OFF CACHE BOOL "" FORCE)
set(TAVRIN_BUILD_FUZZ OFF CACHE BOOL "" FORCE)

set(TAVRIN_WEB_FREETYPE "${CMAKE_BINARY_DIR}/freetype/install" CACHE PATH
    "FreeType built for WebAssembly (cmake/web/freetype.sh)")
set(TAVRIN_BKGND_FILE "" CACHE FILEPATH "BKGND.BMP made by the native build's generator")
if(NOT EXISTS "${TAVRIN_WEB_FREETYPE}/lib/libfreetype.a")
  message(FATAL_ERROR "No FreeType for WebAssembly in ${TAVRIN_WEB_FREETYPE}: run cmake/web/freetype.sh first")
endif()
if(NOT EXISTS "${TAVRIN_BKGND_FILE}")
  message(FATAL_ERROR "TAVRIN_BKGND_FILE must name the BKGND.BMP of a native build")
endif()

add_library(tavrin_web_freetype STATIC IMPORTED GLOBAL)
set_target_properties(tavrin_web_freetype PROPERTIES
  IMPORTED_LOCATION "${TAVRIN_WEB_FREETYPE}/lib/libfreetype.a"
  INTERFACE_INCLUDE_DIRECTORIES "${TAVRIN_WEB_FREETYPE}/include/freetype2")
# zlib, libpng and FreeType for the sweep's PNG (tools/sweep_wasm/deps.sh), found by their
# find_package() calls.
set(libs_default "")
if(EXISTS "${CMAKE_BINARY_DIR}/../libs/install/lib/libpng16.a")  # where ./dev puts them
  get_filename_component(libs_default "${CMAKE_BINARY_DIR}/../libs/install" ABSOLUTE)
endif()
set(TAVRIN_WEB_LIBS "${libs_default}" CACHE PATH "zlib, libpng and FreeType for the sweep (tools/sweep_wasm/deps.sh)")
if(TAVRIN_WEB_LIBS)
  list(APPEND CMAKE_PREFIX_PATH "${TAVRIN_WEB_LIBS}")
  list(APPEND CMAKE_FIND_ROOT_PATH "${TAVRIN_WEB_LIBS}")
endif()

# Emscripten's libc++ predates a few C++20 library pieces the program uses.
add_compile_options("SHELL:-include ${CMAKE_CURRENT_LIST_DIR}/compat.h")
# WebAssembly's 128-bit vectors (every current browser and node have them): the
# simulation's portable path vectorises with them.
add_compile_options(-msimd128)
# Memory grows with what the program allocates (fonts, framebuffers, glyph caches).
add_link_options(-sALLOW_MEMORY_GROWTH=1)

# GoogleTest built from its sources, for WebAssembly: Debian's libgtest-dev ships them in
# /usr/src/googletest; TAVRIN_GTEST_SOURCE_DIR names another copy.
if(TAVRIN_BUILD_TESTS)
  find_path(TAVRIN_GTEST_SOURCE_DIR NAMES googletest/src/gtest-all.cc
    PATHS /usr/src/googletest /usr/src/gtest NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
    DOC "GoogleTest's source tree (the folder holding googletest/), built for WebAssembly")
  if(NOT EXISTS "${TAVRIN_GTEST_SOURCE_DIR}/googletest/src/gtest-all.cc")
    message(FATAL_ERROR "GoogleTest's sources are not in '${TAVRIN_GTEST_SOURCE_DIR}': install libgtest-dev (Debian puts "
      "them in /usr/src/googletest), set -DTAVRIN_GTEST_SOURCE_DIR=DIR to the folder holding "
      "googletest/, or configure with -DTAVRIN_BUILD_TESTS=OFF")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(${TAVRIN_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()

