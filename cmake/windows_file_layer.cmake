# The Windows cross build: the Qt-free parts that need no library missing for mingw-w64 (app
# paths and migration, atomic files, the My Stocks file, the settings file, the daily log writer
# and the row texts it writes) and their tests, run under Wine. Everything else (curl, gumbo,
# PCRE2, SQLite, Qt) is left out.

# nlohmann::json is header-only; its headers are taken from the build machine, copied alone so
# that no other host header can leak into the Windows build.
find_path(TICKMERE_HOST_NLOHMANN nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH
  NO_DEFAULT_PATH)
if(NOT TICKMERE_HOST_NLOHMANN)
  message(FATAL_ERROR "nlohmann/json.hpp not found (install nlohmann-json3-dev)")
endif()
file(COPY ${TICKMERE_HOST_NLOHMANN}/nlohmann DESTINATION ${PROJECT_BINARY_DIR}/host-headers)
add_library(tickmere_windows_json INTERFACE)
target_include_directories(tickmere_windows_json SYSTEM INTERFACE
  ${PROJECT_BINARY_DIR}/host-headers)

# One static executable per test folder: no mingw runtime DLLs to copy next to it for Wine.
target_link_options(tickmere_options INTERFACE -static)

set(src ${PROJECT_SOURCE_DIR}/src)
tickmere_glob(core_sources ${src}/core)
add_library(tickmere_base STATIC ${core_sources} ${src}/engine/scan_row.cpp
  ${src}/engine/scan_rules.cpp ${src}/scanner/breakout_52week.cpp
  ${src}/scanner/breakout_52week_types.cpp ${src}/database/logger.cpp)
configure_file(${src}/core/version.h.in ${PROJECT_BINARY_DIR}/generated/core/version.h @ONLY)
target_include_directories(tickmere_base PUBLIC ${src} ${PROJECT_BINARY_DIR}/generated)
target_link_libraries(tickmere_base PUBLIC tickmere_options tickmere_windows_json)

if(TICKMERE_BUILD_TESTS)
  enable_testing()
  # Debian ships GoogleTest's sources for exactly this: building it with another compiler.
  set(TICKMERE_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${TICKMERE_GTEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

  set(tests ${PROJECT_SOURCE_DIR}/tests)
  add_library(tickmere_test_support STATIC ${tests}/support/test_support.cpp)
  target_include_directories(tickmere_test_support PUBLIC ${tests})
  target_link_libraries(tickmere_test_support PUBLIC tickmere_base gtest)
  target_compile_definitions(tickmere_test_support PUBLIC
    TICKMERE_FIXTURES="${tests}/fixtures")

  # The POSIX-only app_paths tests are replaced here by tests/windows.
  set(test_windows_core ${tests}/core/my_stocks_file_test.cpp ${tests}/core/text_format_test.cpp
    ${tests}/core/user_settings_test.cpp)
  set(test_windows_database ${tests}/database/logger_test.cpp)
  tickmere_glob(test_windows_files ${tests}/windows)
  foreach(name core database files)
    add_executable(test_windows_${name} ${test_windows_${name}})
    target_link_libraries(test_windows_${name} PRIVATE tickmere_test_support gtest_main)
    add_test(NAME windows_${name} COMMAND test_windows_${name})
    set_tests_properties(windows_${name} PROPERTIES TIMEOUT 300)
  endforeach()
endif()
