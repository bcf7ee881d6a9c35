# needs: 10-qtbase
# QtKeychain 0.13.2 for Qt 6 (the Windows Credential Manager).
prepare_tar qtkeychain-0.13.2.tar.xz qtkeychain
cmake_build "$SRC" qtkeychain -DBUILD_WITH_QT6=ON -DBUILD_TRANSLATIONS=OFF -DBUILD_TEST_APPLICATION=OFF \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
