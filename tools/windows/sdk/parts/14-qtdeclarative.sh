# needs: 10-qtbase
# Qt Declarative 6.4.2: Qml, Quick, Quick Controls 2, Quick Test (the host tools qmlcachegen,
# qmltyperegistrar and qmlimportscanner are Debian's). Shaders come precompiled (Debian's qsb for the rest).
prepare_tar qtdeclarative-everywhere-src-6.4.2.tar.xz qtdeclarative
qt_module "$SRC" qtdeclarative
