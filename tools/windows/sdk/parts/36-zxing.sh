# zxing-cpp 1.4.0 (QR codes: reading the pairing code, writing one).
prepare_tar zxing-cpp-1.4.0.tar.xz zxing
cmake_build "$SRC" zxing -DBUILD_EXAMPLES=OFF -DBUILD_BLACKBOX_TESTS=OFF -DBUILD_UNIT_TESTS=OFF \
  -DBUILD_PYTHON_MODULE=OFF -DBUILD_READERS=ON -DBUILD_WRITERS=ON
