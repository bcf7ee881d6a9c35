# libffi 3.4.4 (GLib's closures).
prepare_deb libffi libffi
autotools_build "$SRC" libffi --disable-docs --disable-multi-os-directory
