# zlib 1.2.13 as zlib1.dll (GLib's GIO, GStreamer's MP4 muxer). Qt keeps its bundled copy. Debian's
# tarball leaves out zlib's win32/ folder (its resource file and DLL makefile), so the DLL is linked
# here from zlib's sources.
prepare_deb zlib zlib
build_dir zlib
# zconf.h as zlib's own configure makes it (no symbol prefix).
cp "$SRC/zconf.h.in" "$BUILD/zconf.h"
sources="adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees trees uncompr zutil"
# shellcheck disable=SC2086
printf '%s\n' $sources | xargs -P "$JOBS" -I{} $CC -O2 -I"$BUILD" -c "$SRC/{}.c" -o "$BUILD/{}.o"
# shellcheck disable=SC2046
$CC -shared -o "$BUILD/zlib1.dll" $(printf "$BUILD/%s.o " $sources) -Wl,--out-implib,"$BUILD/libz.dll.a"
mkdir -p "$PREFIX/bin" "$PREFIX/lib/pkgconfig" "$PREFIX/include"
cp "$BUILD/zlib1.dll" "$PREFIX/bin/"
cp "$BUILD/libz.dll.a" "$PREFIX/lib/"
cp "$SRC/zlib.h" "$BUILD/zconf.h" "$PREFIX/include/"
cat > "$PREFIX/lib/pkgconfig/zlib.pc" <<PC
prefix=$PREFIX
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: zlib
Description: zlib compression library
Version: 1.2.13
Libs: -L\${libdir} -lz
Cflags: -I\${includedir}
PC
