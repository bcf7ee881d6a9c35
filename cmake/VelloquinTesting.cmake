# vq_add_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>] [TIMEOUT <s>])
# Builds one QtTest binary and registers it with CTest. Every test runs through tests/support/isolated,
# which gives it a temporary home and XDG folders, the offscreen platform, its own D-Bus session and an
# unlocked Secret Service.
# Test programs share a precompiled header of their own: QtTest with its Gui and Network parts costs
# several seconds per file to parse. It is valid only for compilations with the same macros, so every
# test links Gui and Network (through vq_testsupport), and Qt's per-directory test-data paths, which
# no test uses (they find their data through VQ_SOURCE_DIR), are left undefined.
set(VQ_TEST_FLAGS -UQT_TESTCASE_BUILDDIR -UQT_TESTCASE_SOURCEDIR)
if(VQ_PCH)
  add_library(vq_test_pch STATIC ${PROJECT_SOURCE_DIR}/cmake/pch.cpp)
  target_link_libraries(vq_test_pch PRIVATE Qt6::Test Qt6::Gui Qt6::Network QCoro6::Core)
  target_compile_options(vq_test_pch PRIVATE -Wall -Wextra -Wno-unused-parameter ${VQ_TEST_FLAGS})
  target_compile_definitions(vq_test_pch PRIVATE QT_NO_KEYWORDS)
  target_precompile_headers(vq_test_pch PRIVATE ${VQ_PCH_HEADERS} <QTest> <QSignalSpy>)
endif()

# vq_test_target(<target>): warnings, macros and the precompiled header of a test program or helper.
function(vq_test_target target)
  vq_warnings(${target} NO_PCH)
  target_compile_options(${target} PRIVATE ${VQ_TEST_FLAGS})
  if(VQ_PCH)
    target_precompile_headers(${target} REUSE_FROM vq_test_pch)
  endif()
endfunction()

function(vq_add_test name)
  # XVFB: the test runs on a virtual X display (xvfb-run -a) with the xcb platform, for what the
  # offscreen platform lacks (the system tray).
  cmake_parse_arguments(T "XVFB" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test vq_testsupport ${T_LIBS})
  vq_test_target(${name})
  # A test includes its own moc output, which leaves the generated moc file empty: loading the large
  # precompiled header for it would cost seconds per test for nothing.
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/mocs_compilation.cpp
                              PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  if(T_XVFB)
    add_test(NAME ${name} COMMAND xvfb-run -a env QT_QPA_PLATFORM=xcb ${PROJECT_SOURCE_DIR}/tests/support/isolated
                                  $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/tests/support/isolated $<TARGET_FILE:${name}>)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "VQ_SOURCE_DIR=${PROJECT_SOURCE_DIR};VQ_BINARY_DIR=${PROJECT_BINARY_DIR}")
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()
