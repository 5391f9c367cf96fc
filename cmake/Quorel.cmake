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

function(qrl_collect_sources out)
  set(all)
  foreach(dir ${ARGN})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    list(FILTER found EXCLUDE REGEX "_test\\.cpp$|_bench\\.cpp$|/tests/")
    list(APPEND all ${found})
  endforeach()
  set(${out} ${all} PARENT_SCOPE)
endfunction()

# A GoogleTest program from `sources`, linked with `library`, its tests listed
# in CTest under `label`. Nothing is made when there are no sources.
function(qrl_test_program name library label)
  set(sources ${ARGN})
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${library} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    QRL_SOURCE_DIR="${CMAKE_SOURCE_DIR}" QRL_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR} PROPERTIES LABELS ${label})
endfunction()

# One test program a folder, from its *_test.cpp files, linked with the core.
function(qrl_add_tests)
  foreach(dir ${ARGN})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*_test.cpp)
    qrl_test_program(${dir}_tests qrl_core core ${found})
  endforeach()
endfunction()
