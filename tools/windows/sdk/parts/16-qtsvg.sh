# needs: 10-qtbase
# Qt SVG 6.4.2: the SVG image format plug-in (icons).
prepare_tar qtsvg-everywhere-src-6.4.2.tar.xz qtsvg
qt_module "$SRC" qtsvg
