# Cross-building for 64-bit Windows with Debian's mingw-w64 GCC 12 (posix thread model, so std::thread and
# std::mutex work), against one prefix of Windows libraries: the SDK that tools/windows/sdk/build-sdk makes.
# The prefix comes from -DVQ_WINDOWS_SDK=<dir> or the environment variable of the same name.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

if(NOT VQ_WINDOWS_SDK AND DEFINED ENV{VQ_WINDOWS_SDK})
  set(VQ_WINDOWS_SDK "$ENV{VQ_WINDOWS_SDK}")
endif()
if(NOT VQ_WINDOWS_SDK)
  message(FATAL_ERROR "Set VQ_WINDOWS_SDK to the Windows SDK prefix (tools/windows/sdk/build-sdk prints it)")
endif()
# try_compile projects get a copy of the variable, not the environment of the first run.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VQ_WINDOWS_SDK)
set(ENV{VQ_WINDOWS_SDK} "${VQ_WINDOWS_SDK}")

set(CMAKE_FIND_ROOT_PATH "${VQ_WINDOWS_SDK}" /usr/x86_64-w64-mingw32)
list(APPEND CMAKE_PREFIX_PATH "${VQ_WINDOWS_SDK}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees only the prefix's files; the SDK's .pc files name their prefix relative to themselves.
set(ENV{PKG_CONFIG_LIBDIR} "${VQ_WINDOWS_SDK}/lib/pkgconfig:${VQ_WINDOWS_SDK}/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
