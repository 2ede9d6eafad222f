# Build helpers shared by every subsystem folder.
#
# A subsystem folder holds one static library made of every .cpp file in it and
# its topic subfolders (or joins a group library, see zinth_library); its
# target is the folder path with '/' turned into '_' (vm/gc -> vm_gc). Its tests
# live in the mirrored folder under tests/ and build one GoogleTest executable
# (test_vm_gc) registered with CTest under the subsystem's label.

function(zinth_folder_target out)
  file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  string(REGEX REPLACE "^tests/(support/)?" "" rel "${rel}")
  string(REPLACE "/" "_" name "${rel}")
  set(${out} "${name}" PARENT_SCOPE)
endfunction()

# The .cpp files of a folder and of its subfolders (topic folders such as
# vm/values/strings/), except subtrees that hold a CMakeLists.txt of their own.
function(zinth_folder_sources out dir)
  file(GLOB_RECURSE candidates CONFIGURE_DEPENDS "${dir}/*.cpp")
  file(GLOB_RECURSE own_lists CONFIGURE_DEPENDS "${dir}/*/CMakeLists.txt")
  set(excluded "")
  foreach(list_file IN LISTS own_lists)
    get_filename_component(sub "${list_file}" DIRECTORY)
    list(APPEND excluded "${sub}/")
  endforeach()
  set(result "")
  foreach(source IN LISTS candidates)
    set(keep TRUE)
    foreach(prefix IN LISTS excluded)
      string(FIND "${source}" "${prefix}" at)
      if(at EQUAL 0)
        set(keep FALSE)
      endif()
    endforeach()
    if(keep)
      list(APPEND result "${source}")
    endif()
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# zinth_library([GROUP target] [DEPS targets...] [SOURCES extra...])
#
# Without GROUP the folder is a static library of its own. With GROUP its
# sources join one library shared by several folders (the virtual machine's
# folders need one another by design and form the one library `vm`); the
# folders stay the map of that library and keep their own test programs.
#
# ZINTH_LIBRARY_UNITY compiles a library's sources in batches of
# ZINTH_LIBRARY_UNITY_BATCH: most of a library source's compile time is spent
# parsing the standard headers it shares with its neighbours, so batching
# takes well over half off the libraries' compile time (this is what keeps a
# two-core build in bounds). Names at file scope, anonymous namespaces
# included, must therefore differ between the sources of one library; shared
# constants belong in a header. Sources with a file-scope using-directive and
# generated sources (large already) are compiled on their own.
option(ZINTH_LIBRARY_UNITY "Compile the sources of each library in batches" ON)
set(ZINTH_LIBRARY_UNITY_BATCH 8 CACHE STRING "Library sources per batch")

function(zinth_unity_exclusions)
  foreach(source IN LISTS ARGN)
    if(NOT IS_ABSOLUTE "${source}")
      set(source "${CMAKE_CURRENT_SOURCE_DIR}/${source}")
    endif()
    string(FIND "${source}" "${PROJECT_BINARY_DIR}/" generated)
    if(generated EQUAL 0 OR NOT EXISTS "${source}")
      set_source_files_properties("${source}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      continue()
    endif()
    file(STRINGS "${source}" directives REGEX "^using namespace ")
    if(directives)
      set_source_files_properties("${source}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

function(zinth_library_unity name)
  if(ZINTH_LIBRARY_UNITY)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ZINTH_LIBRARY_UNITY_BATCH})
  endif()
endfunction()

function(zinth_library)
  cmake_parse_arguments(ARG "" "GROUP" "DEPS;SOURCES" ${ARGN})
  zinth_folder_sources(sources "${CMAKE_CURRENT_SOURCE_DIR}")
  if(ARG_GROUP)
    set(name ${ARG_GROUP})
    if(NOT TARGET ${name})
      add_library(${name} STATIC)
      target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}/generated")
      target_link_libraries(${name} PUBLIC Threads::Threads)
      zinth_library_unity(${name})
    endif()
    target_sources(${name} PRIVATE ${sources} ${ARG_SOURCES})
    if(ARG_DEPS)
      target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    endif()
  else()
    zinth_folder_target(name)
    add_library(${name} STATIC ${sources} ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}/generated")
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} Threads::Threads)
    zinth_library_unity(${name})
  endif()
  if(ZINTH_LIBRARY_UNITY)
    zinth_unity_exclusions(${sources} ${ARG_SOURCES})
  endif()
  set(ZINTH_TARGET ${name} PARENT_SCOPE)
endfunction()

# ZINTH_TEST_OPTIMIZATION, when set (the default preset sets "-O1", the
# sanitizer preset "-O0"), is the
# optimisation level of the test programs' own sources and of the test-helper
# libraries; the libraries under test keep the preset's level. Test sources are
# mostly expanded framework macros, whose instrumented optimisation costs twice
# the time of compiling them unoptimised, while their run time is negligible.
# Uninstrumented, a batch of test sources compiles in two thirds of the time
# at -O1 that it takes at -O2 (half at -O0, where the test-side loops of the
# fuzz and large-input cases run several times slower).
# ZINTH_TEST_UNITY compiles the sources of a test program in batches of
# ZINTH_TEST_UNITY_BATCH (one translation unit each): the test framework's
# headers are then parsed once per batch instead of once per source, which
# takes about a third off the tests' compile time. Names at file scope of
# test sources (anonymous namespaces included) must therefore differ within
# one test program; shared ones belong in the program's support headers.
option(ZINTH_TEST_UNITY "Compile the sources of each test program in batches" ON)
set(ZINTH_TEST_UNITY_BATCH 6 CACHE STRING "Test sources per batch")
set(ZINTH_TEST_OPTIMIZATION "" CACHE STRING "Optimisation flag for test sources (empty: the build type's)")
function(zinth_test_compile_options target)
  if(ZINTH_TEST_OPTIMIZATION)
    target_compile_options(${target} PRIVATE ${ZINTH_TEST_OPTIMIZATION})
  endif()
  if(ZINTH_TEST_PCH AND TARGET zinth_test_pch AND NOT target STREQUAL "zinth_test_pch")
    target_precompile_headers(${target} REUSE_FROM zinth_test_pch)
  endif()
endfunction()

# zinth_program_pch(target sources units): with ZINTH_TEST_PCH, a test program
# of at least ZINTH_PROGRAM_PCH_UNITS compile units precompiles its own
# header set: the framework and standard headers its sources include, and
# the project headers two or more of its sources include. A unit of test
# sources spends about four fifths of its compile time parsing headers (the
# project's headers pull in most of the standard library and the generated
# id tables), so each unit after the first saves most of that. A program of
# fewer units shares the framework's precompiled header instead. The
# sources still include what they use: builds without it check that.
set(ZINTH_PROGRAM_PCH_UNITS 2 CACHE STRING "Compile units from which a test program precompiles its own headers")
function(zinth_program_pch target sources units)
  if(units LESS ZINTH_PROGRAM_PCH_UNITS)
    zinth_test_compile_options(${target})
    return()
  endif()
  if(ZINTH_TEST_OPTIMIZATION)
    target_compile_options(${target} PRIVATE ${ZINTH_TEST_OPTIMIZATION})
  endif()
  set(system_headers "")
  set(project_headers "")
  foreach(source IN LISTS sources)
    get_filename_component(source_dir "${source}" DIRECTORY)
    file(STRINGS "${source}" lines REGEX "^#include [<\"][^>\"]+[>\"]")
    foreach(line IN LISTS lines)
      if(line MATCHES "^#include <([^>]+)>")
        list(APPEND system_headers "${CMAKE_MATCH_1}")
        continue()
      endif()
      if(NOT line MATCHES "^#include \"([^\"]+)\"")
        continue()
      endif()
      set(header "${CMAKE_MATCH_1}")
      if(header MATCHES "\\.(cpp|cc|inc)$")
        continue()
      endif()
      # A header beside the source is named by its path; project headers by
      # their path from the root; generated headers (id and slot tables) by
      # their name on the include path.
      if(NOT header MATCHES "/" AND EXISTS "${source_dir}/${header}")
        set(header "${source_dir}/${header}")
      endif()
      string(MAKE_C_IDENTIFIER "${header}" key)
      if(DEFINED seen_${key})
        math(EXPR seen_${key} "${seen_${key}} + 1")
      else()
        set(seen_${key} 1)
        list(APPEND project_headers "${header}")
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES system_headers)
  set(pch "<gtest/gtest.h>")
  foreach(header IN LISTS system_headers)
    list(APPEND pch "<${header}>")
  endforeach()
  list(LENGTH sources source_count)
  foreach(header IN LISTS project_headers)
    string(MAKE_C_IDENTIFIER "${header}" key)
    if(seen_${key} GREATER_EQUAL 2 OR source_count LESS 3)
      list(APPEND pch "\"${header}\"")
    endif()
  endforeach()
  target_precompile_headers(${target} PRIVATE ${pch})
  # A source with a using-directive at file scope is compiled alone (see
  # zinth_tests): with every header of its program in front of it, names the
  # directive brings in could clash with names of headers it never includes.
  foreach(source IN LISTS sources)
    get_source_file_property(alone "${source}" SKIP_UNITY_BUILD_INCLUSION)
    if(alone)
      set_source_files_properties("${source}" PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
endfunction()

# ZINTH_TEST_PCH precompiles the test framework's header and the standard
# headers the tests use (tests/support/TestPrecompiled.h) once per build tree,
# and every test program and test-helper library reuses it: parsing them is
# about a fifth of the compile time of a batch of test sources. Off by default,
# because the compiler cache does not cache sources built on a precompiled
# header; CI, which builds from nothing, turns it on.
option(ZINTH_TEST_PCH "Precompile the test framework's headers once per build tree" OFF)
function(zinth_test_pch_owner)
  if(NOT ZINTH_TEST_PCH)
    return()
  endif()
  add_library(zinth_test_pch STATIC "${PROJECT_SOURCE_DIR}/tests/support/TestPrecompiled.cpp")
  target_link_libraries(zinth_test_pch PUBLIC GTest::gtest)
  target_include_directories(zinth_test_pch PRIVATE "${PROJECT_SOURCE_DIR}")
  target_precompile_headers(zinth_test_pch PRIVATE "${PROJECT_SOURCE_DIR}/tests/support/TestPrecompiled.h")
  zinth_test_compile_options(zinth_test_pch)
endfunction()

# zinth_support_library([DEPS targets...]): a test-helper library in
# tests/support/<topic>, target support_<topic>.
function(zinth_support_library)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  get_filename_component(topic "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
  set(name "support_${topic}")
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} GTest::gtest)
  zinth_test_compile_options(${name})
  set(ZINTH_TARGET ${name} PARENT_SCOPE)
endfunction()

# zinth_tests(LABEL label [DEPS targets...] [TIMEOUT seconds])
function(zinth_tests)
  cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "DEPS" ${ARGN})
  zinth_folder_target(name)
  set(name "test_${name}")
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  zinth_folder_sources(sources "${CMAKE_CURRENT_SOURCE_DIR}")
  add_executable(${name} ${sources})
  if(ZINTH_TEST_UNITY)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ZINTH_TEST_UNITY_BATCH})
    # A using-directive at file scope would reach the sources batched after
    # it: such a source is compiled on its own.
    foreach(source IN LISTS sources)
      file(STRINGS "${source}" directives REGEX "^using namespace ")
      if(directives)
        set_source_files_properties("${source}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(ZINTH_TEST_PCH)
    # Compile units of the program: its batches and the sources kept out of them.
    set(units 0)
    set(batched 0)
    foreach(source IN LISTS sources)
      get_source_file_property(alone "${source}" SKIP_UNITY_BUILD_INCLUSION)
      if(alone OR NOT ZINTH_TEST_UNITY)
        math(EXPR units "${units} + 1")
      else()
        math(EXPR batched "${batched} + 1")
      endif()
    endforeach()
    math(EXPR units "${units} + (${batched} + ${ZINTH_TEST_UNITY_BATCH} - 1) / ${ZINTH_TEST_UNITY_BATCH}")
    zinth_program_pch(${name} "${sources}" ${units})
  else()
    zinth_test_compile_options(${name})
  endif()
  if(ZINTH_TEST_PER_PROGRAM)
    # One CTest test per program: every case of the program runs in one
    # process. Under the sanitizers a process start costs far more than most
    # cases, so the sanitizer run takes this form (the cases still run in
    # the same order and all of them must pass).
    add_test(NAME ${name} COMMAND ${name})
    math(EXPR program_timeout "${ARG_TIMEOUT} * 6")
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABEL}" TIMEOUT ${program_timeout}
                         ENVIRONMENT "ZINTH_AUDIO=null;ZINTH_TEST_BINARY=$<TARGET_FILE:${name}>")
    set(ZINTH_TARGET ${name} PARENT_SCOPE)
    return()
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    # Parameterised cases keep the names their suites give them (or their
    # index), never a dump of the parameter's bytes, which changes between builds.
    NO_PRETTY_VALUES
    PROPERTIES LABELS "${ARG_LABEL}" TIMEOUT ${ARG_TIMEOUT}
               ENVIRONMENT "ZINTH_AUDIO=null;ZINTH_TEST_BINARY=$<TARGET_FILE:${name}>")
  set(ZINTH_TARGET ${name} PARENT_SCOPE)
endfunction()

# zinth_python_suite(LABEL label MODULE module): the Python unittest module of
# the calling test folder, run under CTest as <label>.python.<module>.
function(zinth_python_suite)
  cmake_parse_arguments(ARG "" "LABEL;MODULE" "" ${ARGN})
  add_test(NAME ${ARG_LABEL}.python.${ARG_MODULE}
           COMMAND "${Python3_EXECUTABLE}" -m unittest -v ${ARG_MODULE}
           WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}")
  set_tests_properties(${ARG_LABEL}.python.${ARG_MODULE} PROPERTIES
    LABELS ${ARG_LABEL} TIMEOUT 120 ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1")
endfunction()

# zinth_greedy_collector_test(LABEL label [TIMEOUT seconds] [SHARDS n] [FILTER pattern]
#                              [AFTER_START] [NAME suffix])
# After zinth_tests in the same folder: runs its test program once more, with
# every fixture that uses the collector's ordinary mode switched to its greedy
# mode (a full collection at every allocation opportunity), so that a value
# kept where the collector does not look is freed at once. The cases are
# split into SHARDS CTest entries (GoogleTest's sharding) that can run side by
# side; FILTER is a GoogleTest filter (the program's own syntax: a pattern
# after "-" leaves cases out). AFTER_START asks the fixtures that start a
# core to turn greedy only once it has started (ZINTH_GC_GREEDY=after-start),
# which spares every case the cost of a greedy start-up; NAME tells the
# entries of a second call apart.
function(zinth_greedy_collector_test)
  cmake_parse_arguments(ARG "AFTER_START" "LABEL;TIMEOUT;SHARDS;FILTER;NAME" "" ${ARGN})
  set(program ${ZINTH_TARGET})
  set(timeout 600)
  if(ARG_TIMEOUT)
    set(timeout ${ARG_TIMEOUT})
  endif()
  set(shards 1)
  if(ARG_SHARDS)
    set(shards ${ARG_SHARDS})
  endif()
  set(args)
  if(ARG_FILTER)
    list(APPEND args "--gtest_filter=${ARG_FILTER}")
  endif()
  set(greedy 1)
  if(ARG_AFTER_START)
    set(greedy after-start)
  endif()
  set(prefix ${program}.greedy_collector)
  if(ARG_NAME)
    set(prefix ${prefix}.${ARG_NAME})
  endif()
  math(EXPR last "${shards} - 1")
  foreach(shard RANGE ${last})
    set(name ${prefix}.${shard})
    add_test(NAME ${name} COMMAND ${program} ${args})
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABEL}" TIMEOUT ${timeout}
      ENVIRONMENT "ZINTH_AUDIO=null;ZINTH_GC_GREEDY=${greedy};GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${shard};ZINTH_TEST_BINARY=$<TARGET_FILE:${program}>")
  endforeach()
endfunction()

# zinth_benchmark(name SOURCES files... [DEPS targets...])
function(zinth_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
