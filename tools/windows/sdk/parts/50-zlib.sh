# zlib 1.2.13 (GLib's GIO, and what links it). Qt keeps its bundled copy.
prepare_deb zlib zlib
cmake_build "$SRC" zlib -DINSTALL_PKGCONFIG_DIR="$PREFIX/lib/pkgconfig"
