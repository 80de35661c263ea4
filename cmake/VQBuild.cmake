# Shared build helpers: flags every target carries, test/bench/fuzz targets,
# and the assets folder in the build tree.

if(VQ_ASAN AND VQ_TSAN)
  message(FATAL_ERROR "VQ_ASAN and VQ_TSAN cannot be combined")
endif()

# LLVM's linker when the machine has it: the tests are large static
# executables, and it links them in less than half the time.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld VQ_HAS_LLD)
if(VQ_HAS_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# Sanitizers must cover every object, so they go into the global flags.
# Their reports need only function names and line tables (-g1); full debug
# information made the AddressSanitizer build's many static test executables
# about 2 GB larger, on a disk that must also hold CI's two other builds.
if(VQ_ASAN OR VQ_TSAN)
  add_compile_options(-g1)
endif()
if(VQ_ASAN)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(VQ_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Real fuzzing instruments every library, not only the fuzz entry points.
# VQ_FUZZING lets the readers skip checks that would stop a fuzzer's inputs
# at the door (checksums); it is never defined in a build that ships.
if(VQ_LIBFUZZER)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined)
  add_compile_definitions(VQ_FUZZING=1)
  add_link_options(-fsanitize=address,undefined)
endif()

add_library(vq_options INTERFACE)
# AddressSanitizer builds keep dynamically loaded libraries loaded, so that
# LeakSanitizer can tell a system library's leak from ours, and start with
# options that keep LeakSanitizer's check at exit from crashing over the
# drivers' thread-locals (see the files). Compiled once and linked into each
# executable, never into a library.
if(VQ_ASAN)
  add_library(vq_sanitizer_options OBJECT
    ${PROJECT_SOURCE_DIR}/tools/sanitizers/KeepLibrariesLoaded.cpp
    ${PROJECT_SOURCE_DIR}/tools/sanitizers/AddressSanitizerOptions.cpp)
  target_compile_features(vq_sanitizer_options PRIVATE cxx_std_20)
  target_sources(vq_options INTERFACE
    $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:$<TARGET_OBJECTS:vq_sanitizer_options>>)
endif()
target_compile_features(vq_options INTERFACE cxx_std_20)
target_include_directories(vq_options INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_definitions(vq_options INTERFACE VQ_PRODUCT_VERSION="${PROJECT_VERSION}")

add_library(vq_warnings INTERFACE)
target_compile_options(vq_warnings INTERFACE
  -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wformat=2)

# Where the assets folder of the build lives: beside the executables.
set(VQ_ASSETS_OUT ${CMAKE_BINARY_DIR}/assets CACHE INTERNAL "")
set(VQ_RUNTIME_DIR ${CMAKE_BINARY_DIR} CACHE INTERNAL "")

# vq_add_library(name SOURCES ... [DEPS ...]): a static library of one layer.
function(vq_add_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_link_libraries(${name} PUBLIC vq_options ${A_DEPS} PRIVATE vq_warnings)
endfunction()

# vq_add_folder_library(name DEPS ...): a library of every .cpp file in the
# calling folder; while the folder has none yet, an interface library that
# only passes its dependencies on.
function(vq_add_folder_library name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    vq_add_library(${name} SOURCES ${sources} DEPS ${A_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE vq_options ${A_DEPS})
  endif()
endfunction()

find_package(GTest QUIET)
include(GoogleTest)
if(NOT TARGET vq_all_tests)
  add_custom_target(vq_all_tests)
  add_custom_target(thread_tests)
endif()

# vq_add_tests(name SOURCES ... [DEPS ...] [THREADS] [GL]): a GoogleTest
# executable whose tests CTest discovers. THREADS marks tests that the
# ThreadSanitizer run covers; GL marks tests that need a display (Xvfb).
# Test code is compiled for the build's speed, not its own: the code under
# test keeps the build type's optimisation, while the tests themselves (most
# of the compile time, in GoogleTest's macros) are not optimised and carry
# line tables only, enough for stack traces and sanitizer reports. (-O1
# would also wake GCC 12's false -Warray-bounds reports on string appends.)
function(vq_test_code_options target)
  target_compile_options(${target} PRIVATE -O0 -g1)
endfunction()

# One precompiled header of GoogleTest, GoogleMock and the standard headers
# the tests use most, built once per build tree and reused by every test
# object (parsing them was a third of a test file's compile time). Made on
# first use, so that a build without tests has no such target.
function(vq_test_precompiled_header target)
  if(NOT TARGET vq_test_pch)
    file(WRITE ${CMAKE_BINARY_DIR}/vq_test_pch.cpp "// The test headers' precompiled header is built with this file.\n")
    add_library(vq_test_pch STATIC ${CMAKE_BINARY_DIR}/vq_test_pch.cpp)
    vq_test_code_options(vq_test_pch)
    target_link_libraries(vq_test_pch PRIVATE vq_options vq_warnings GTest::gtest GTest::gmock)
    target_compile_definitions(vq_test_pch PRIVATE
      VQ_TEST_ASSETS_DIR="${VQ_ASSETS_OUT}"
      VQ_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      VQ_TEST_BINARY_DIR="${CMAKE_BINARY_DIR}")
    target_precompile_headers(vq_test_pch PRIVATE
      <gtest/gtest.h> <gmock/gmock.h>
      <algorithm> <atomic> <chrono> <cmath> <cstdint> <cstdlib> <cstring> <filesystem> <fstream>
      <functional> <limits> <map> <memory> <mutex> <optional> <set> <sstream> <string> <thread>
      <vector>)
  endif()
  target_precompile_headers(${target} REUSE_FROM vq_test_pch)
endfunction()

function(vq_add_tests name)
  cmake_parse_arguments(A "THREADS;GL" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  vq_test_code_options(${name})
  vq_test_precompiled_header(${name})
  target_link_libraries(${name} PRIVATE vq_options vq_warnings ${A_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    VQ_TEST_ASSETS_DIR="${VQ_ASSETS_OUT}"
    VQ_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    VQ_TEST_BINARY_DIR="${CMAKE_BINARY_DIR}")
  add_dependencies(${name} assets)
  add_dependencies(vq_all_tests ${name})
  set(labels unit)
  if(A_THREADS)
    list(APPEND labels threads)
    add_dependencies(thread_tests ${name})
  endif()
  if(A_GL)
    list(APPEND labels gl)
  endif()
  # Discovered tests carry one label (a list would be flattened into the
  # property list). The ThreadSanitizer run in .ci/run builds only the
  # thread_tests target and then runs the tests labelled threads.
  list(GET labels -1 label)
  # Tests that start the real program and drive its window with X input
  # share one pointer and keyboard: they take turns.
  set(lock)
  if(name MATCHES "ProgramGLTest$")
    set(lock RESOURCE_LOCK x_input)
  endif()
  # A parameterised case is named by its suite's name generator alone, not
  # by the printed parameter (which, for a structure, is its bytes and
  # changes from build to build), so that a failing case can be run again.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
    PROPERTIES LABELS ${label} TIMEOUT 300 ${lock})
endfunction()

# vq_add_fuzz_target(name SOURCE file CORPUS dir [DEPS ...]): the source
# defines LLVMFuzzerTestOneInput. With VQ_LIBFUZZER (clang) it becomes a real
# libFuzzer binary; otherwise a replay binary that runs every corpus file
# once, registered as a test so CI replays the corpus.
function(vq_add_fuzz_target name)
  cmake_parse_arguments(A "" "SOURCE;CORPUS" "DEPS" ${ARGN})
  if(VQ_LIBFUZZER)
    add_executable(${name} ${A_SOURCE})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  else()
    add_executable(${name} ${A_SOURCE} ${PROJECT_SOURCE_DIR}/fuzz/FuzzReplayMain.cpp)
    add_test(NAME ${name}_corpus COMMAND ${name} ${A_CORPUS})
    set_tests_properties(${name}_corpus PROPERTIES LABELS "unit;fuzz" TIMEOUT 300)
  endif()
  target_link_libraries(${name} PRIVATE vq_options vq_warnings ${A_DEPS})
  add_dependencies(vq_all_tests ${name})
endfunction()

find_package(benchmark QUIET)
# vq_add_bench(name SOURCES ... [DEPS ...]): a Google Benchmark executable.
function(vq_add_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE vq_options vq_warnings ${A_DEPS} benchmark::benchmark benchmark::benchmark_main)
  target_compile_definitions(${name} PRIVATE
    VQ_TEST_ASSETS_DIR="${VQ_ASSETS_OUT}" VQ_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  add_dependencies(${name} assets)
endfunction()

# Adds every folder under `root` that holds a CMakeLists.txt (leaf folders
# only: tests/engine/core, bench/core, ...).
function(vq_add_leaf_folders root)
  file(GLOB_RECURSE lists CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${root}/*/CMakeLists.txt)
  list(SORT lists)
  foreach(l ${lists})
    get_filename_component(d ${l} DIRECTORY)
    add_subdirectory(${d})
  endforeach()
endfunction()

# vq_add_asset_target(target): a custom target that writes generated files
# into ${VQ_ASSETS_OUT}; the assets target depends on it.
# vq_add_script_assets(target SCRIPT script LISTED_UNDER folder ARGUMENT dir
#   COMMENT text [DEPENDS files...]): content a Python script draws or
# synthesises at build time. `script --list` names its files (relative to
# LISTED_UNDER inside the assets folder); `script ARGUMENT` writes them.
function(vq_add_script_assets target)
  cmake_parse_arguments(A "" "SCRIPT;LISTED_UNDER;ARGUMENT;COMMENT" "DEPENDS" ${ARGN})
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${A_SCRIPT})
  execute_process(COMMAND ${Python3_EXECUTABLE} ${A_SCRIPT} --list
    OUTPUT_VARIABLE names OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE list_result)
  if(NOT list_result EQUAL 0)
    file(RELATIVE_PATH shown ${PROJECT_SOURCE_DIR} ${A_SCRIPT})
    message(FATAL_ERROR "${shown} --list failed")
  endif()
  string(REPLACE "\n" ";" names "${names}")
  list(TRANSFORM names PREPEND ${A_LISTED_UNDER}/ OUTPUT_VARIABLE files)
  add_custom_command(OUTPUT ${files}
    COMMAND ${Python3_EXECUTABLE} ${A_SCRIPT} ${A_ARGUMENT}
    DEPENDS ${A_SCRIPT} ${A_DEPENDS}
    COMMENT "${A_COMMENT}"
    VERBATIM)
  add_custom_target(${target} DEPENDS ${files})
  vq_add_asset_target(${target})
endfunction()

function(vq_add_asset_target target)
  set_property(GLOBAL APPEND PROPERTY VQ_ASSET_TARGETS ${target})
endfunction()

function(vq_finish_assets)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/assets ${PROJECT_SOURCE_DIR}/assets/*)
  set(outputs)
  foreach(f ${files})
    set(out ${VQ_ASSETS_OUT}/${f})
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PROJECT_SOURCE_DIR}/assets/${f} ${out}
      DEPENDS ${PROJECT_SOURCE_DIR}/assets/${f} VERBATIM)
    list(APPEND outputs ${out})
  endforeach()
  add_custom_target(assets ALL DEPENDS ${outputs})
  get_property(generated GLOBAL PROPERTY VQ_ASSET_TARGETS)
  if(generated)
    add_dependencies(assets ${generated})
  endif()
endfunction()

# vq_add_test_folder(DEPS ...): one test executable per *Test.cpp file in the
# calling folder, named <folder>_<File>. Files ending in ThreadTest.cpp are
# also run under ThreadSanitizer; files ending in GLTest.cpp need a display.
# Shared test helpers of the folder (files not ending in Test.cpp) are linked
# into every executable of the folder.
function(vq_add_test_folder)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
  file(GLOB helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(REMOVE_ITEM helpers ${tests} "")
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" prefix "${rel}")
  # The shared helpers are compiled once, into a library of the folder.
  set(support)
  if(helpers)
    set(support ${prefix}_support)
    add_library(${support} STATIC ${helpers})
    vq_test_code_options(${support})
    vq_test_precompiled_header(${support})
    target_link_libraries(${support} PUBLIC vq_options ${A_DEPS} GTest::gtest GTest::gmock PRIVATE vq_warnings)
    target_compile_definitions(${support} PUBLIC
      VQ_TEST_ASSETS_DIR="${VQ_ASSETS_OUT}"
      VQ_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      VQ_TEST_BINARY_DIR="${CMAKE_BINARY_DIR}")
  endif()
  foreach(t ${tests})
    get_filename_component(stem ${t} NAME_WE)
    set(flags)
    if(stem MATCHES "ThreadTest$")
      list(APPEND flags THREADS)
    endif()
    if(stem MATCHES "GLTest$")
      list(APPEND flags GL)
    endif()
    vq_add_tests(${prefix}_${stem} SOURCES ${t} DEPS ${support} ${A_DEPS} ${flags})
  endforeach()
endfunction()
