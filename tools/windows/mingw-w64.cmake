# Cross-building the application for 64-bit Windows against the SDK that tools/windows/sdk/build-sdk makes:
# the same compilers, prefix and search rules the SDK's own packages were built with (its toolchain file).
# The prefix comes from -DVQ_WINDOWS_SDK=<dir> or the environment variable of the same name.
include(${CMAKE_CURRENT_LIST_DIR}/sdk/toolchain.cmake)
