# A message catalogue that translates nothing (files/56-libintl/): GLib requires gettext's functions.
build_dir libintl
$CC -O2 -shared -o "$BUILD/intl.dll" "$VQ_SDK_RECIPE/files/56-libintl/libintl.c" -Wl,--out-implib,"$BUILD/libintl.dll.a"
mkdir -p "$PREFIX/bin" "$PREFIX/lib" "$PREFIX/include"
cp "$BUILD/intl.dll" "$PREFIX/bin/"
cp "$BUILD/libintl.dll.a" "$PREFIX/lib/"
cp "$VQ_SDK_RECIPE/files/56-libintl/libintl.h" "$PREFIX/include/"
