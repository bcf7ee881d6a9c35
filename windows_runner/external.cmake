# Part of the main build: the Windows runner as an external project, cross-built with mingw-w64, and its
# tests: the pure rules natively, and the runner itself under Wine (one test). Skipped when the
# cross-compiler is missing.
set(runner_dir ${CMAKE_CURRENT_LIST_DIR})
if(VQ_BUILD_TESTS AND VQ_BUILD_TEST_PROGRAMS)
  vq_add_test(test_runner_rules
    SOURCES ${runner_dir}/tests/test_runner_rules.cpp ${runner_dir}/src/runner_rules.cpp
            ${runner_dir}/src/hand_over_frame.cpp)
  vq_test_includes(test_runner_rules ${runner_dir}/src)
  # GCC 12 reports false array-bounds and stringop errors inside std::string appends at -O1 (as mingw does with
  # -Wrestrict for the runner itself).
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    vq_test_options(test_runner_rules -Wno-array-bounds -Wno-restrict -Wno-stringop-overflow -Wno-stringop-overread)
  endif()
endif()

find_program(VQ_MINGW_CXX x86_64-w64-mingw32-g++-posix)
find_program(VQ_WINDRES x86_64-w64-mingw32-windres)
if(NOT VQ_MINGW_CXX OR NOT VQ_WINDRES)
  message(STATUS "Windows runner: x86_64-w64-mingw32-g++-posix or windres missing, not built")
  return()
endif()
include(ExternalProject)

add_executable(vq_make_icon ${runner_dir}/tools/make_icon.cpp)
target_link_libraries(vq_make_icon PRIVATE Qt6::Gui)
# A build step, not a program under test: it runs without the sanitizers of a sanitizer build (so without
# the precompiled header, built with them).
vq_warnings(vq_make_icon NO_PCH)
if(VQ_SANITIZE)
  target_compile_options(vq_make_icon PRIVATE -fno-sanitize=all)
  target_link_options(vq_make_icon PRIVATE -fno-sanitize=all)
endif()

set(runner_icon ${CMAKE_BINARY_DIR}/windows_runner/velloquin.ico)
set(runner_brand_mark ${PROJECT_SOURCE_DIR}/src/assets/brand/velloquin-mark.png)
add_custom_command(OUTPUT ${runner_icon}
  COMMAND vq_make_icon ${runner_brand_mark} ${runner_icon}
  DEPENDS vq_make_icon ${runner_brand_mark}
  COMMENT "Making the runner's icon from the brand mark")
add_custom_target(vq_runner_icon DEPENDS ${runner_icon})

set(VQ_RUNNER_BINARY_DIR ${CMAKE_BINARY_DIR}/windows_runner/build)
ExternalProject_Add(windows_runner
  SOURCE_DIR ${runner_dir}
  BINARY_DIR ${VQ_RUNNER_BINARY_DIR}
  CMAKE_ARGS -G Ninja
             -DCMAKE_TOOLCHAIN_FILE=${runner_dir}/cmake/mingw-w64-posix.cmake
             -DCMAKE_BUILD_TYPE=Release
             -DVQ_SOURCE_DIR=${PROJECT_SOURCE_DIR}
             -DVQ_VERSION=${PROJECT_VERSION}
             -DVQ_BUILD_NUMBER=${VQ_BUILD_NUMBER}
             -DVQ_ICON_FILE=${runner_icon}
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  DEPENDS vq_runner_icon
  USES_TERMINAL_BUILD ON)

if(VQ_BUILD_TESTS AND VQ_BUILD_CHECKS)
  find_program(VQ_WINE wine)
  if(NOT VQ_WINE)
    # Without Wine the two stages are still registered: they are skipped where Wine is optional, and
    # fail the run under CI=true, where a missing Wine is a broken machine rather than a choice.
    message(STATUS "Windows runner: wine missing, its stages are skipped (and fail under CI=true)")
    add_test(NAME windows_runner_wine COMMAND sh ${runner_dir}/tests/wine_missing.sh windows_runner_wine)
    add_test(NAME windows_app_wine COMMAND sh ${runner_dir}/tests/wine_missing.sh windows_app_wine)
    add_test(NAME windows_installer_wine COMMAND sh ${runner_dir}/tests/wine_missing.sh windows_installer_wine)
    set_tests_properties(windows_runner_wine windows_app_wine windows_installer_wine PROPERTIES SKIP_RETURN_CODE 77
      LABELS integration)
  else()
    add_test(NAME windows_runner_wine
      COMMAND python3 ${runner_dir}/tests/wine_stage.py --runner-dir ${VQ_RUNNER_BINARY_DIR})
    # The stage takes under a minute when it has the machine to itself: it times real launches (a
    # hand-over within a second), so it runs alone. The limit leaves room for a loaded machine.
    # It goes first, on a machine that the other tests have not filled yet.
    set_tests_properties(windows_runner_wine PROPERTIES TIMEOUT 240 RUN_SERIAL TRUE COST 10000 LABELS integration)
    # The deployed Windows application (tools/windows/build-app, which tools/setup/test runs into
    # windows/ of this build before the tests) under Wine with the runner's probe; skipped when there is
    # none. Its waits follow events, so it shares the machine with the other tests; Wine, the application
    # drawing in software, the simulator and the peer keep two processors busy, so it is counted as two.
    # It does not run beside the updates stage, which clicks in the application's window too (the lock
    # "wine-clicks"): the two at once had Wine hand the application its clicks more than ten seconds late.
    set(VQ_WINDOWS_DEPLOY_DIR ${CMAKE_BINARY_DIR}/windows/deploy CACHE PATH
      "The deployed Windows application the Wine stage runs")
    add_test(NAME windows_app_wine
      COMMAND python3 ${runner_dir}/tests/wine_app_stage.py --deploy ${VQ_WINDOWS_DEPLOY_DIR}
              --probe-dir ${VQ_RUNNER_BINARY_DIR} --peer $<TARGET_FILE:vq-peer>
              --render $<TARGET_FILE:vq-render>)
    set_tests_properties(windows_app_wine PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE 77 COST 9000 PROCESSORS 2
      RESOURCE_LOCK wine-clicks LABELS integration)
    # Its installer (made by build-app beside the deployed folder) and the update loop: skipped unless the
    # deployed folder is a test build (build-app --test-updates). It runs in a network namespace of its
    # own (the test build's update host has a fixed port), so it shares the machine with the other tests,
    # counted as two processors as the stage above.
    add_test(NAME windows_update_wine
      COMMAND python3 ${runner_dir}/tests/wine_update_stage.py --deploy ${VQ_WINDOWS_DEPLOY_DIR}
              --installer ${VQ_WINDOWS_DEPLOY_DIR}/../Velloquin-setup.exe
              --probe-dir ${VQ_RUNNER_BINARY_DIR} --peer $<TARGET_FILE:vq-peer>)
    set_tests_properties(windows_update_wine PROPERTIES TIMEOUT 900 SKIP_RETURN_CODE 77 COST 8000 PROCESSORS 2
      RESOURCE_LOCK wine-clicks LABELS integration)
    # The same installer run by a user: its wizard followed page by page in English and in Polish, the
    # last page starting Velloquin; skipped without the installer. About half a minute, on one processor.
    add_test(NAME windows_installer_wine
      COMMAND python3 ${runner_dir}/tests/wine_installer_stage.py
              --installer ${VQ_WINDOWS_DEPLOY_DIR}/../Velloquin-setup.exe --probe-dir ${VQ_RUNNER_BINARY_DIR})
    set_tests_properties(windows_installer_wine PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE 77 COST 3000
      LABELS integration)
  endif()
endif()
