# One target carries the language standard, the strict warnings and the sanitizer flags,
# so every target of ours gets exactly the same settings by linking it.
add_library(tickmere_options INTERFACE)

# ccache when present (scripts/install-deps installs it): the Makefile points its base folder at
# the tree, so a fresh clone of the same sources hits the cache that earlier builds filled.
if(NOT CMAKE_CXX_COMPILER_LAUNCHER AND NOT TICKMERE_NO_CCACHE)
  find_program(TICKMERE_CCACHE ccache)
  if(TICKMERE_CCACHE)
    set(CMAKE_CXX_COMPILER_LAUNCHER ${TICKMERE_CCACHE})
    set(CMAKE_C_COMPILER_LAUNCHER ${TICKMERE_CCACHE})
  endif()
endif()
target_compile_features(tickmere_options INTERFACE cxx_std_20)
set(CMAKE_CXX_EXTENSIONS OFF)
if(MSVC)
  # The same strictness for the Windows preset; sources are UTF-8.
  target_compile_options(tickmere_options INTERFACE /W4 /WX /permissive- /utf-8)
  target_compile_definitions(tickmere_options INTERFACE NOMINMAX WIN32_LEAN_AND_MEAN)
else()
  target_compile_options(tickmere_options INTERFACE -Wall -Wextra -Wpedantic -Werror)
endif()
target_compile_definitions(tickmere_options INTERFACE
  QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_NO_URL_CAST_FROM_STRING QT_USE_QSTRINGBUILDER)

if(TICKMERE_SANITIZE)
  target_compile_options(tickmere_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(tickmere_options INTERFACE -fsanitize=address,undefined)
endif()
if(TICKMERE_TSAN)
  target_compile_options(tickmere_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(tickmere_options INTERFACE -fsanitize=thread)
endif()
# Coverage instrumentation for libFuzzer on all our code; the fuzz programs add -fsanitize=fuzzer
# at link time. Sanitizer reports abort, so the fuzzer keeps each one as a crash input.
if(TICKMERE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TICKMERE_FUZZ needs clang: configure with CC=clang CXX=clang++")
  endif()
  target_compile_options(tickmere_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined
    -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(tickmere_options INTERFACE -fsanitize=address,undefined)
endif()

# Source lists are globbed per folder so a new file needs no CMake edit.
function(tickmere_glob out dir)
  file(GLOB _files CONFIGURE_DEPENDS "${dir}/*.cpp")
  set(${out} ${_files} PARENT_SCOPE)
endfunction()
