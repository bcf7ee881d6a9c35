# vq_add_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>] [TIMEOUT <s>] [XVFB] [ALONE])
# Builds one QtTest program and registers it with CTest. Every test runs through tests/support/isolated,
# which gives it a temporary home and XDG folders, the offscreen platform, its own D-Bus session and an
# unlocked Secret Service.
# In a unity build (VQ_UNITY) the tests of a folder are one program, tests_<folder>, compiled as a few
# large units; CTest runs each test as before, by its name (tests/support/test_bundle.h). ALONE: a test
# whose private names would clash with another test's in a shared unit is compiled in a unit of its own.
# VQ_TEST_BUNDLES=OFF keeps a program per test in a unity build, for a build of a few tests only (one
# test's program then needs only the libraries that test links).
# What a test needs beyond its sources and libraries goes through vq_test_depends, vq_test_defines,
# vq_test_options and vq_test_includes, which know whether the test has a program of its own.
option(VQ_TEST_BUNDLES "In a unity build, one test program per folder" ${VQ_UNITY})
set(VQ_TEST_FLAGS -UQT_TESTCASE_BUILDDIR -UQT_TESTCASE_SOURCEDIR)
# Under AddressSanitizer the tests' own code is compiled without its instrumentation (UndefinedBehavior-
# Sanitizer stays): the product's code, which the tests drive, is checked as before, and the test units,
# the heaviest of the build, compile in two thirds of the time. The runtime is linked into every test
# program all the same.
if(VQ_SANITIZE MATCHES "address")
  list(APPEND VQ_TEST_FLAGS -fno-sanitize=address)
endif()
# Every test's QTRY_ waits are generous (tests/support/generous_waits.h): part of the precompiled
# header, or included first in each unit without one.
set(VQ_TEST_WAITS ${PROJECT_SOURCE_DIR}/tests/support/generous_waits.h)
if(VQ_PCH)
  add_library(vq_test_pch STATIC ${PROJECT_SOURCE_DIR}/cmake/pch.cpp)
  target_link_libraries(vq_test_pch PRIVATE Qt6::Test Qt6::Gui Qt6::Network QCoro6::Core)
  target_compile_options(vq_test_pch PRIVATE -Wall -Wextra -Wno-unused-parameter ${VQ_TEST_FLAGS})
  target_compile_definitions(vq_test_pch PRIVATE QT_NO_KEYWORDS)
  target_precompile_headers(vq_test_pch PRIVATE ${VQ_PCH_HEADERS} <QTest> <QSignalSpy> ${VQ_TEST_WAITS})
endif()

# vq_test_target(<target>): warnings, macros and the precompiled header of a test program or helper.
function(vq_test_target target)
  vq_warnings(${target} NO_PCH)
  target_compile_options(${target} PRIVATE ${VQ_TEST_FLAGS})
  if(VQ_PCH)
    target_precompile_headers(${target} REUSE_FROM vq_test_pch)
  else()
    target_compile_options(${target} PRIVATE -include ${VQ_TEST_WAITS})
  endif()
endfunction()

# Test sources per unit of a folder's bundle.
set(VQ_TESTS_PER_UNIT 8)

function(vq_add_test name)
  # XVFB: the test runs on a virtual X display (xvfb-run -a) with the xcb platform, for what the
  # offscreen platform lacks (the system tray).
  cmake_parse_arguments(T "XVFB;ALONE" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  # A test with a main() of its own keeps its own program, as do the tests outside tests/.
  set(own_main FALSE)
  foreach(source IN LISTS T_SOURCES)
    if(source MATCHES "\\.cpp$")
      file(STRINGS ${source} mains REGEX "^int main\\(")
      if(mains)
        set(own_main TRUE)
      endif()
    endif()
  endforeach()
  if(VQ_UNITY AND VQ_TEST_BUNDLES AND NOT own_main AND CMAKE_CURRENT_SOURCE_DIR MATCHES "^${PROJECT_SOURCE_DIR}/tests/")
    get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    set(program tests_${folder})
    if(NOT TARGET ${program})
      add_executable(${program} ${PROJECT_SOURCE_DIR}/tests/support/test_bundle.cpp)
      target_link_libraries(${program} PRIVATE Qt6::Test vq_testsupport)
      vq_test_target(${program})
      set_target_properties(${program} PROPERTIES
        UNITY_BUILD_MODE GROUP
        UNITY_BUILD_CODE_BEFORE_INCLUDE "#include \"test_bundle.h\""
        VQ_TEST_COUNT 0)
      set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${program}_autogen/mocs_compilation.cpp
                                  PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
    get_target_property(count ${program} VQ_TEST_COUNT)
    if(T_ALONE)
      set(unit ${name})
    else()
      math(EXPR unit "${count} / ${VQ_TESTS_PER_UNIT}")
      math(EXPR count "${count} + 1")
      set_target_properties(${program} PROPERTIES VQ_TEST_COUNT ${count})
    endif()
    target_sources(${program} PRIVATE ${T_SOURCES})
    target_link_libraries(${program} PRIVATE ${T_LIBS})
    foreach(source IN LISTS T_SOURCES)
      if(source MATCHES "\\.cpp$")
        set_source_files_properties(${source} PROPERTIES UNITY_GROUP "${program}_${unit}")
      endif()
    endforeach()
    set(command $<TARGET_FILE:${program}> ${name})
  else()
    set(program ${name})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test vq_testsupport ${T_LIBS})
    vq_test_target(${name})
    # A test includes its own moc output, which leaves the generated moc file empty: loading the large
    # precompiled header for it would cost seconds per test for nothing.
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/mocs_compilation.cpp
                                PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    set(command $<TARGET_FILE:${name}>)
  endif()
  set_property(GLOBAL PROPERTY VQ_TEST_PROGRAM_${name} ${program})
  if(T_XVFB)
    add_test(NAME ${name} COMMAND xvfb-run -a env QT_QPA_PLATFORM=xcb ${PROJECT_SOURCE_DIR}/tests/support/isolated
                                  ${command})
  else()
    add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/tests/support/isolated ${command})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  # QtTest's own watchdog ends a test function that runs 15 s short of CTest's limit for the whole
  # program, printing the function's name, its time and every thread's stack: a program killed by CTest
  # prints nothing of where it stood.
  math(EXPR function_timeout_ms "(${T_TIMEOUT} - 15) * 1000")
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "VQ_SOURCE_DIR=${PROJECT_SOURCE_DIR};VQ_BINARY_DIR=${PROJECT_BINARY_DIR};QTEST_FUNCTION_TIMEOUT=${function_timeout_ms}")
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

# The program a test is built into: its own, or its folder's bundle.
function(vq_test_program test out)
  get_property(program GLOBAL PROPERTY VQ_TEST_PROGRAM_${test})
  if(NOT program)
    message(FATAL_ERROR "${test} is not a test added with vq_add_test")
  endif()
  set(${out} ${program} PARENT_SCOPE)
endfunction()

# vq_test_depends(<test> <targets...>): targets built before the test's program (helpers it starts).
function(vq_test_depends test)
  vq_test_program(${test} program)
  add_dependencies(${program} ${ARGN})
endfunction()

# vq_test_defines(<test> <definitions...>): macros of the test's program. In a bundle they hold for
# the folder's every test, so each test names its own (VQ_<WHAT>_CHILD, ...).
function(vq_test_defines test)
  vq_test_program(${test} program)
  target_compile_definitions(${program} PRIVATE ${ARGN})
endfunction()

# vq_test_options(<test> <options...>): compile options of the test's program (in a bundle, the folder's).
function(vq_test_options test)
  vq_test_program(${test} program)
  target_compile_options(${program} PRIVATE ${ARGN})
endfunction()

# vq_test_includes(<test> <folders...>): include folders of the test's program (in a bundle, the folder's).
function(vq_test_includes test)
  vq_test_program(${test} program)
  target_include_directories(${program} PRIVATE ${ARGN})
endfunction()
