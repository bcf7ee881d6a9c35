# libvpx 1.12.0 (VP8 video). Its build makes no DLLs on Windows: a static library, linked into
# GStreamer's vpx plug-in.
prepare_deb libvpx libvpx
build_dir libvpx
(cd "$BUILD" && CROSS=$HOST- "$SRC/configure" --target=x86_64-win64-gcc --prefix="$PREFIX" --libdir="$PREFIX/lib" \
  --enable-static --disable-shared --enable-pic --enable-vp8 --enable-vp9 --disable-examples --disable-tools \
  --disable-docs --disable-unit-tests --disable-debug --as=nasm)
make -C "$BUILD" -j "$JOBS"
make -C "$BUILD" install
