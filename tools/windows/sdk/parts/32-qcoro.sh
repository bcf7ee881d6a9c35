# needs: 10-qtbase 14-qtdeclarative 18-qtwebsockets
# QCoro 0.8.0 for Qt 6: Core, Network, Qml, WebSockets (no D-Bus on Windows).
prepare_tar qcoro-0.8.0.tar.xz qcoro
cmake_build "$SRC" qcoro -DUSE_QT_VERSION=6 -DQCORO_BUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF \
  -DQCORO_WITH_QTDBUS=OFF -DQCORO_WITH_QTQUICK=ON -DQCORO_WITH_QML=ON -DQCORO_WITH_QTWEBSOCKETS=ON \
  -DQCORO_WITH_QTNETWORK=ON -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
