# Build helpers shared by every subsystem folder.

find_program(KV_CCACHE ccache)
if(KV_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${KV_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${KV_CCACHE})
endif()

string(FIND "${KV_SANITIZE}" "undefined" kv_undefined_at)
if(kv_undefined_at GREATER_EQUAL 0)
  set(KV_SANITIZE_UNDEFINED ON)
else()
  set(KV_SANITIZE_UNDEFINED OFF)
endif()
# A coverage build (scripts/coverage) counts each line and branch a test runs. The counters are
# updated atomically: the analysis runs on many threads, and plain counters then come out torn
# (negative), which the report refuses.
if(KV_COVERAGE)
  if(KV_SANITIZE)
    message(FATAL_ERROR "KV_COVERAGE and KV_SANITIZE are two different builds: choose one")
  endif()
  add_compile_options(--coverage -fprofile-update=atomic)
  add_link_options(--coverage)
endif()
if(KV_SANITIZE)
  # Undefined-behaviour reports stay recoverable only so that the suppressions can let a named
  # third-party one pass: halt_on_error stops the process at every other, as -fno-sanitize-recover
  # would.
  add_compile_options(-fsanitize=${KV_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all
                      $<$<BOOL:${KV_SANITIZE_UNDEFINED}>:-fsanitize-recover=undefined>)
  add_link_options(-fsanitize=${KV_SANITIZE})
  # Every executable carries the suppressions of cmake/sanitizers and the runtime options, so a
  # test binary gives the same verdict under ctest, by hand or as a helper another test starts.
  set(kv_sanitizer_dir ${CMAKE_CURRENT_LIST_DIR}/sanitizers)
  set(kv_sanitizer_header "")
  foreach(kind tsan lsan)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${kv_sanitizer_dir}/${kind}.supp)
    file(STRINGS ${kv_sanitizer_dir}/${kind}.supp lines)
    string(TOUPPER ${kind} upper)
    string(APPEND kv_sanitizer_header "#define KV_${upper}_SUPPRESSIONS \\\n    \"\"")
    foreach(line IN LISTS lines)
      string(REPLACE "\\" "\\\\" line "${line}")
      string(REPLACE "\"" "\\\"" line "${line}")
      string(APPEND kv_sanitizer_header " \\\n    \"${line}\\n\"")
    endforeach()
    string(APPEND kv_sanitizer_header "\n")
  endforeach()
  # The undefined-behaviour runtime reads its suppressions from a file only: a copy in the tree.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${kv_sanitizer_dir}/ubsan.supp)
  configure_file(${kv_sanitizer_dir}/ubsan.supp ${CMAKE_BINARY_DIR}/sanitizers/ubsan.supp COPYONLY)
  string(APPEND kv_sanitizer_header "#define KV_UBSAN_OPTIONS \"print_stacktrace=1:halt_on_error=1:"
         "suppressions=${CMAKE_BINARY_DIR}/sanitizers/ubsan.supp\"\n")
  # The address runtime, too, reads its (interceptor) suppressions from a file.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${kv_sanitizer_dir}/asan.supp)
  configure_file(${kv_sanitizer_dir}/asan.supp ${CMAKE_BINARY_DIR}/sanitizers/asan.supp COPYONLY)
  string(APPEND kv_sanitizer_header "#define KV_ASAN_OPTIONS \"verify_asan_link_order=0:"
         "suppressions=${CMAKE_BINARY_DIR}/sanitizers/asan.supp\"\n")
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/sanitizers/sanitizer_suppressions.h
       CONTENT "${kv_sanitizer_header}" @ONLY)
  add_library(kv_sanitizer_defaults OBJECT ${kv_sanitizer_dir}/sanitizer_defaults.c)
  target_include_directories(kv_sanitizer_defaults PRIVATE ${CMAKE_BINARY_DIR}/sanitizers)
  link_libraries("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:kv_sanitizer_defaults>")
  # Instrumented code runs several times slower (the thread sanitizer's most): the per-case limits
  # grow with it, and so do the fixed limits of single tests (KV_TEST_SLOWDOWN times theirs).
  if(KV_SANITIZE MATCHES "thread")
    set(KV_TEST_SLOWDOWN 10)
  else()
    set(KV_TEST_SLOWDOWN 5)
  endif()
elseif(KV_COVERAGE OR CMAKE_BUILD_TYPE STREQUAL "Debug")
  # Unoptimised (and, for coverage, counting every line): slower than the plain tree, far less
  # than a checker.
  set(KV_TEST_SLOWDOWN 3)
else()
  set(KV_TEST_SLOWDOWN 1)
endif()
math(EXPR KV_TEST_TIMEOUT "120 * ${KV_TEST_SLOWDOWN}")
math(EXPR KV_TEST_DISCOVERY_TIMEOUT "60 * ${KV_TEST_SLOWDOWN}")

# Warnings apply to our own code only; third-party headers come in as system includes. They are
# errors there, so the tree stays free of them; an instrumented build keeps them warnings, since
# the sanitizers add their own (GCC's thread sanitizer on every atomic fence, for one).
option(KV_WERROR "Warnings in our own code are errors" ON)
set(KV_WARNINGS -Wall -Wextra)
if(KV_WERROR AND NOT KV_SANITIZE)
  list(APPEND KV_WARNINGS -Werror)
endif()

# kv_library(<name> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# One static library per subsystem, named kv_<name>. Includes are written from the repository root.
function(kv_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(kv_${name} STATIC ${A_SOURCES})
  target_include_directories(kv_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(kv_${name} PRIVATE ${KV_WARNINGS})
  target_link_libraries(kv_${name} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
endfunction()

# kv_test(<name> SOURCES ... [DEPS ...] [PROPERTIES ...])
# One GoogleTest binary per subsystem; each case runs as its own CTest test. PROPERTIES are
# added to every case's (for example PROCESSORS for cases that run a whole analysis core).
function(kv_test name)
  if(NOT KV_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;PROPERTIES" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${KV_WARNINGS})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gmock GTest::gtest_main)
  # Parameterised cases are named by their index: their values can hold pointers.
  gtest_discover_tests(${name} NO_PRETTY_VALUES DISCOVERY_TIMEOUT ${KV_TEST_DISCOVERY_TIMEOUT}
                       PROPERTIES TIMEOUT ${KV_TEST_TIMEOUT} ${A_PROPERTIES})
endfunction()

# kv_test_helper(<name> TEST <test> DEFINE <macro> SOURCES ... [DEPS ...]): a helper executable
# that the test starts (a test never forks a process that has threads); the test finds it through
# the compile definition <macro>. Nothing without the test.
function(kv_test_helper name)
  cmake_parse_arguments(A "" "TEST;DEFINE" "SOURCES;DEPS" ${ARGN})
  if(NOT TARGET ${A_TEST})
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${KV_WARNINGS})
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  add_dependencies(${A_TEST} ${name})
  target_compile_definitions(${A_TEST} PRIVATE ${A_DEFINE}="$<TARGET_FILE:${name}>")
endfunction()

# kv_bench(<name> SOURCES ... [DEPS ...]): built with the tree, run by hand. The shared main
# (bench/BenchCheck.h) ends with status 1 when a benchmark reported an error (a wrong output).
function(kv_bench name)
  if(NOT KV_BUILD_BENCH)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${KV_WARNINGS})
  target_link_libraries(${name} PRIVATE ${A_DEPS} kv_bench_main)
endfunction()
