# ICU 72.1 (number, date and plural rules of the texts). Cross-building ICU takes a build of its tools
# for this machine first (they make the data library).
prepare_deb icu icu
build_dir icu
mkdir -p "$BUILD/native" "$BUILD/windows"
(cd "$BUILD/native" && env -u CC -u CXX -u CFLAGS -u CXXFLAGS -u CPPFLAGS -u LDFLAGS -u AR -u RANLIB \
  "$SRC/source/configure" --disable-tests --disable-samples --disable-extras && make -j "$JOBS")
(cd "$BUILD/windows" && "$SRC/source/configure" --host=$HOST --prefix="$PREFIX" \
  --with-cross-build="$BUILD/native" --disable-tests --disable-samples --disable-extras --disable-tools \
  --enable-shared --disable-static --with-data-packaging=library)
make -C "$BUILD/windows" -j "$JOBS"
make -C "$BUILD/windows" install
# ICU installs its DLLs into lib/; Windows finds them beside the program, so they belong in bin/.
mv "$PREFIX"/lib/icu*.dll "$PREFIX/bin/" 2>/dev/null || true
