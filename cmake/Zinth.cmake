# Build helpers shared by every subsystem folder.
#
# A subsystem folder holds one static library made of every .cpp file in it; its
# target is the folder path with '/' turned into '_' (vm/gc -> vm_gc). Its tests
# live in the mirrored folder under tests/ and build one GoogleTest executable
# (test_vm_gc) registered with CTest under the subsystem's label.

function(zinth_folder_target out)
  file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  string(REGEX REPLACE "^tests/(support/)?" "" rel "${rel}")
  string(REPLACE "/" "_" name "${rel}")
  set(${out} "${name}" PARENT_SCOPE)
endfunction()

# zinth_library([DEPS targets...] [SOURCES extra...])
function(zinth_library)
  cmake_parse_arguments(ARG "" "" "DEPS;SOURCES" ${ARGN})
  zinth_folder_target(name)
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  add_library(${name} STATIC ${sources} ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}/generated")
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} Threads::Threads)
  set(ZINTH_TARGET ${name} PARENT_SCOPE)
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
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${ARG_LABEL}" TIMEOUT ${ARG_TIMEOUT}
               ENVIRONMENT "ZINTH_TEST_BINARY=$<TARGET_FILE:${name}>")
  set(ZINTH_TARGET ${name} PARENT_SCOPE)
endfunction()

# zinth_benchmark(name SOURCES files... [DEPS targets...])
function(zinth_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
