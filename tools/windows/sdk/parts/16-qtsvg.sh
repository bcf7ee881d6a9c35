# needs: 10-qtbase
# Qt SVG 6.4.2: the SVG image format plug-in (icons). It reads compressed SVG through the zlib that Qt
# Core carries and exports (its names prefixed z_), so its <zlib.h> must be Qt's (include/QtZlib). The
# prefix's include/ comes first in the include path, and once zlib's own header is there (50-zlib, or a
# seed that has it) qtsvg would name the unprefixed functions, which nothing it links exports.
prepare_tar qtsvg-everywhere-src-6.4.2.tar.xz qtsvg
qt_module "$SRC" qtsvg "-DCMAKE_CXX_FLAGS=-I$PREFIX/include/QtZlib"
