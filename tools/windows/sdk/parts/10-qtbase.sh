# Qt Base 6.4.2: Core, Gui, Widgets, Network, Test; host tools are Debian's own (QT_HOST_PATH=/usr).
# TLS through Schannel: Windows' own TLS stack and certificate store, no OpenSSL DLLs to ship or update
# with the application; the client pins the exchange's certificate itself, which works on any backend.
# Debian's tarball leaves out the Wintab header (tablet input: off) and the bundled SQLite (SQL: off,
# the application uses SQLite through SQLiteCpp). Third-party code Qt bundles is used as bundled.
# Printing and the DirectWrite 3 font database are off: the application prints nothing, and in a mingw-w64
# build Qt Gui does not export the DirectWrite classes that the print engine and the Windows platform
# plugin link against (fonts then come through the GDI font database, Qt's other Windows backend).
# Network reachability through the Network List Manager plug-in: Qt's configure test for it fails with
# mingw-w64 only because its netlistmgr.h does not include ocidl.h (IConnectionPoint), which the plug-in's
# own headers do (through comdef.h); the test's result is given here. patches/10-qtbase/ names the two
# property names mingw-w64's header lacks, and ends the plug-in's walk over the connected networks at the
# enumerator's S_FALSE (under Wine the walk never ended, and loading the plug-in hung the process).
prepare_deb qt6-base qtbase
qt_module "$SRC" qtbase \
  -DFEATURE_sql=OFF -DFEATURE_tabletevent=OFF -DFEATURE_direct2d=OFF -DFEATURE_dbus=OFF \
  -DFEATURE_icu=OFF -DFEATURE_openssl=OFF -DFEATURE_schannel=ON -DFEATURE_zstd=OFF \
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_freetype=OFF \
  -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
  -DFEATURE_system_doubleconversion=OFF -DFEATURE_printsupport=OFF -DFEATURE_directwrite3=OFF -DFEATURE_testlib=ON \
  -DTEST_networklistmanager=ON -DFEATURE_networklistmanager=ON
