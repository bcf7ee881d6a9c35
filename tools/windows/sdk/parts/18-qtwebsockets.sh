# needs: 10-qtbase
# Qt WebSockets 6.4.2: the SIP signalling transport.
prepare_tar qtwebsockets-everywhere-src-6.4.2.tar.xz qtwebsockets
qt_module "$SRC" qtwebsockets
