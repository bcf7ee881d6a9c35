# needs: 50-zlib 52-libffi 54-pcre2 56-libintl
# GLib 2.74.6 (GStreamer's and libnice's base).
prepare_deb glib2.0 glib
meson_build "$SRC" glib -Dtests=false -Dinstalled_tests=false -Dman=false -Dgtk_doc=false -Dnls=disabled \
  -Dlibelf=disabled -Dselinux=disabled -Dxattr=false -Dlibmount=disabled -Dsysprof=disabled
