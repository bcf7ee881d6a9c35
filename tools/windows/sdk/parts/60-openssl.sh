# OpenSSL 3.0 (DTLS for the calls' media, libnice, libsrtp2), as libcrypto-3-x64.dll and libssl-3-x64.dll.
prepare_deb openssl openssl
build_dir openssl
(cd "$BUILD" && "$SRC/Configure" mingw64 shared no-tests --prefix="$PREFIX" --libdir=lib \
  --openssldir="$PREFIX/etc/ssl" -O2)
make -C "$BUILD" -j "$JOBS"
make -C "$BUILD" install_sw
