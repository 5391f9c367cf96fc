# Build helpers shared by the folders.
#
# Sources are picked up by folder so that adding a file needs no CMake edit:
#   foo.cpp            part of the folder's library
#   foo_test.cpp       part of the folder's test program (<folder>_tests)
#   tests/             fixtures and helper files of those tests

# LodePNG from Debian: the library ships without a pkg-config file.
find_path(LODEPNG_INCLUDE_DIR lodepng.h REQUIRED)
find_library(LODEPNG_LIBRARY lodepng REQUIRED)
add_library(lodepng UNKNOWN IMPORTED)
set_target_properties(lodepng PROPERTIES
  IMPORTED_LOCATION ${LODEPNG_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${LODEPNG_INCLUDE_DIR})

# Folders inside a folder that sit in another layer: their sources and tests
# stay out of the outer folder's library. None now: the application's command
# set, once commands/app/, is a folder of its own (appcmd/), and a file left
# or merged into the old place stops the configuration rather than joining
# the core's commands/.
set(QRL_NESTED_FOLDERS)
file(GLOB_RECURSE qrl_old_app_commands ${CMAKE_SOURCE_DIR}/commands/app/*)
if(qrl_old_app_commands)
  message(FATAL_ERROR "commands/app/ moved to appcmd/ (the application's command set); move these there: "
                      "${qrl_old_app_commands}")
endif()

function(qrl_drop_nested list_name)
  set(kept ${${list_name}})
  foreach(nested ${QRL_NESTED_FOLDERS})
    list(FILTER kept EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${nested}/")
  endforeach()
  set(${list_name} ${kept} PARENT_SCOPE)
endfunction()

function(qrl_collect_sources out)
  set(all)
  foreach(dir ${ARGN})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    list(FILTER found EXCLUDE REGEX "_test\\.cpp$|_bench\\.cpp$|/tests/")
    qrl_drop_nested(found)
    list(APPEND all ${found})
  endforeach()
  set(${out} ${all} PARENT_SCOPE)
endfunction()

# Sources that include the X11 headers compile on their own in a unity build:
# those headers define macros (Bool, None, Status...) that break the files
# batched after them.
function(qrl_unity_exclusions)
  foreach(source ${ARGN})
    file(STRINGS ${source} x11 REGEX "#include <X11/" LIMIT_COUNT 1)
    if(x11)
      set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# What every test program's own sources are compiled with.
function(qrl_test_options target)
  # The tests' own code (not the libraries they test) is built lighter outside
  # debug builds: most of its compile time goes to optimising and describing
  # GoogleTest's macros for the debugger.
  if(QRL_TEST_COMPILE_OPTIONS)
    target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:${QRL_TEST_COMPILE_OPTIONS}>)
  endif()
  target_compile_definitions(${target} PRIVATE
    QRL_SOURCE_DIR="${CMAKE_SOURCE_DIR}" QRL_BINARY_DIR="${CMAKE_BINARY_DIR}")
endfunction()

# QRL_TEST_PCH: GoogleTest's headers and the standard library's most used ones
# are compiled once into a precompiled header that every test program of a
# CMake folder reuses (those of the window side have one of their own: SDL
# adds a definition), rather than read again by each batch of test sources.
# The header is made by a small object library of the same options, so that
# a test program waits for no other.
function(qrl_test_pch name library)
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(owner qrl_test_pch)
  if(folder)
    string(MAKE_C_IDENTIFIER "qrl_test_pch_${folder}" owner)
  endif()
  if(library STREQUAL "qrl_ui")
    string(APPEND owner "_ui")
  endif()
  if(NOT TARGET ${owner})
    set(source ${CMAKE_BINARY_DIR}/${owner}.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "// The precompiled header's own unit: nothing more.\n")
    add_library(${owner} OBJECT ${source})
    target_link_libraries(${owner} PRIVATE ${library} GTest::gtest GTest::gmock)
    qrl_test_options(${owner})
    target_precompile_headers(${owner} PRIVATE <gtest/gtest.h> <gmock/gmock.h>
      <algorithm> <array> <cstdint> <cstring> <filesystem> <fstream> <functional> <map> <memory>
      <optional> <set> <sstream> <string> <string_view> <unordered_map> <utility> <vector>)
  endif()
  target_precompile_headers(${name} REUSE_FROM ${owner})
endfunction()

# A GoogleTest program from `sources`, linked with `library`, its tests listed
# in CTest under `label`: each case a test of its own, or with SUITES each test
# suite one test that runs the suite's cases in one process (named as the
# suite, so `ctest -R Suite` picks it and a failing case is named in its
# output), for programs whose every process pays a costly start. ENVIRONMENT
# NAME=VALUE... is set for those suite tests. Nothing is made when there are
# no sources.
function(qrl_test_program name library label)
  cmake_parse_arguments(ARG "SUITES" "" "ENVIRONMENT" ${ARGN})
  set(sources ${ARG_UNPARSED_ARGUMENTS})
  if(NOT sources)
    return()
  endif()
  # A program whose tests watch allocations takes the operator new that
  # tells them (document/tests/allocation_watch.cpp).
  foreach(source ${sources})
    file(STRINGS ${source} watches REGEX "#include \"document/tests/allocation_watch.h\"" LIMIT_COUNT 1)
    if(watches)
      list(APPEND sources ${CMAKE_SOURCE_DIR}/document/tests/allocation_watch.cpp)
      set_source_files_properties(${CMAKE_SOURCE_DIR}/document/tests/allocation_watch.cpp
        PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      break()
    endif()
  endforeach()
  add_executable(${name} ${sources})
  qrl_unity_exclusions(${sources})
  target_link_libraries(${name} PRIVATE ${library} GTest::gtest GTest::gtest_main GTest::gmock)
  qrl_test_options(${name})
  if(QRL_TEST_PCH)
    qrl_test_pch(${name} ${library})
  endif()
  if(ARG_SUITES)
    # Listed when CTest starts, as gtest_discover_tests does (cmake/suite_tests.cmake).
    set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites_include.cmake)
    file(GENERATE OUTPUT ${include_file} CONTENT
"set(QRL_SUITE_PROGRAM [==[$<TARGET_FILE:${name}>]==])
set(QRL_SUITE_LIST [==[${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake]==])
set(QRL_SUITE_LABEL [==[${label}]==])
set(QRL_SUITE_DIR [==[${CMAKE_BINARY_DIR}]==])
set(QRL_SUITE_ENVIRONMENT [==[${ARG_ENVIRONMENT}]==])
include([==[${CMAKE_SOURCE_DIR}/cmake/suite_tests.cmake]==])
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR} PROPERTIES LABELS ${label})
  endif()
endfunction()

# The core is one static library a folder, qrl_<folder>, built from the
# folder's sources and linked with the folders it builds on:
#
#   qrl_folder_library(document DEPENDS base platform palette ...)
#
# The folder's *_test.cpp files make <folder>_tests, linked with its library.
# Every folder named here is also a layer for the include check below: a file
# may include from its own folder and from the folders it builds on, so an
# include against the order of ARCHITECTURE.md fails the build.
function(qrl_folder_library dir)
  cmake_parse_arguments(ARG "" "" "DEPENDS;LIBS" ${ARGN})
  qrl_collect_sources(sources ${dir})
  set(target qrl_${dir})
  if(sources)
    add_library(${target} STATIC ${sources})
    qrl_unity_exclusions(${sources})
    set(scope PUBLIC)
  else()
    add_library(${target} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${target} ${scope} ${CMAKE_SOURCE_DIR})
  foreach(lower ${ARG_DEPENDS})
    target_link_libraries(${target} ${scope} qrl_${lower})
  endforeach()
  target_link_libraries(${target} ${scope} Threads::Threads ${ARG_LIBS})
  if(sources)
    add_dependencies(${target} qrl_check_layers)
  endif()
  qrl_layer_rule("${dir}" ${ARG_DEPENDS})
  set_property(GLOBAL APPEND PROPERTY QRL_CORE_FOLDERS ${dir})

  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*_test.cpp)
  qrl_drop_nested(tests)
  # The tests that feed damaged files to the folder's readers
  # (*_damage_test.cpp) make a program of their own, <folder>_damage_tests:
  # the sanitizer stage of scripts/test runs them and builds nothing more, and
  # a plain tree built with QRL_SANITIZED_TESTS=OFF (CI) leaves them out.
  set(damage_tests ${tests})
  list(FILTER damage_tests INCLUDE REGEX "_damage_test\\.cpp$")
  list(FILTER tests EXCLUDE REGEX "_damage_test\\.cpp$")
  # Each test suite runs in one process, as the App's do: a failing case is
  # still named in the suite's output, and `ctest -R Suite` still picks it.
  qrl_test_program(${dir}_tests ${target} core SUITES ${tests})
  if(QRL_SANITIZED_TESTS OR QRL_SANITIZE)
    qrl_test_program(${dir}_damage_tests ${target} core SUITES ${damage_tests})
  endif()
endfunction()

# Declares a layer of the include check: the folders in `folders` (a list in
# one string; folders of one layer may include each other) build on `ARGN`.
function(qrl_layer_rule folders)
  string(REPLACE ";" " " names "${folders}")
  string(REPLACE ";" " " lower "${ARGN}")
  set_property(GLOBAL APPEND PROPERTY QRL_LAYER_RULES "${names}: ${lower}")
endfunction()

# The include check itself, run before any folder library compiles. Call once
# after every layer is declared: it writes the rules and checks the sources.
add_custom_target(qrl_check_layers)
function(qrl_write_layer_rules)
  get_property(rules GLOBAL PROPERTY QRL_LAYER_RULES)
  string(REPLACE ";" "\n" text "${rules}")
  set(out ${CMAKE_BINARY_DIR}/layers.txt)
  file(WRITE ${out}.new "# Written by CMake from qrl_folder_library and qrl_layer_rule.\n${text}\n")
  file(COPY_FILE ${out}.new ${out} ONLY_IF_DIFFERENT)
  set(folders)
  foreach(rule ${rules})
    string(REGEX REPLACE ":.*" "" names "${rule}")
    separate_arguments(names)
    list(APPEND folders ${names})
  endforeach()
  set(watched)
  foreach(dir ${folders})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      ${CMAKE_SOURCE_DIR}/${dir}/*.h ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND watched ${found})
  endforeach()
  set(stamp ${CMAKE_BINARY_DIR}/layers.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/check_layers.py
            ${CMAKE_SOURCE_DIR} ${out} ${stamp}
    DEPENDS ${watched} ${out} ${CMAKE_SOURCE_DIR}/cmake/check_layers.py ${CMAKE_SOURCE_DIR}/ARCHITECTURE.md
    COMMENT "Checking includes against the layers of ARCHITECTURE.md" VERBATIM)
  add_custom_target(qrl_check_layers_run DEPENDS ${stamp})
  add_dependencies(qrl_check_layers qrl_check_layers_run)
endfunction()
