# SQLite 3.40.1 as sqlite3.dll: the amalgamation is generated on this machine (tclsh and the host
# compiler, as SQLite's own build does it), then compiled for Windows with Debian's compile-time options.
prepare_deb sqlite3 sqlite
build_dir sqlite
(cd "$BUILD" && env -u CC -u CFLAGS -u CPPFLAGS -u LDFLAGS "$SRC/configure" --disable-tcl && make sqlite3.c)
defines="-DSQLITE_SECURE_DELETE -DSQLITE_ENABLE_COLUMN_METADATA -DSQLITE_ENABLE_FTS3
  -DSQLITE_ENABLE_FTS3_PARENTHESIS -DSQLITE_ENABLE_FTS4 -DSQLITE_ENABLE_FTS5 -DSQLITE_ENABLE_RTREE=1
  -DSQLITE_SOUNDEX=1 -DSQLITE_ENABLE_UNLOCK_NOTIFY -DSQLITE_ENABLE_DBSTAT_VTAB
  -DSQLITE_ENABLE_UPDATE_DELETE_LIMIT=1 -DSQLITE_ENABLE_MATH_FUNCTIONS -DSQLITE_LIKE_DOESNT_MATCH_BLOBS
  -DSQLITE_THREADSAFE=1 -DSQLITE_USE_URI=1 -DSQLITE_MAX_SCHEMA_RETRY=25 -DSQLITE_ENABLE_PREUPDATE_HOOK
  -DSQLITE_ENABLE_SESSION -DSQLITE_ENABLE_STMTVTAB -DSQLITE_MAX_VARIABLE_NUMBER=250000"
# shellcheck disable=SC2086
$CC -O2 -shared $defines "-DSQLITE_API=__declspec(dllexport)" -o "$BUILD/sqlite3.dll" "$BUILD/sqlite3.c" \
  -Wl,--out-implib,"$BUILD/libsqlite3.dll.a"
mkdir -p "$PREFIX/bin" "$PREFIX/lib/pkgconfig" "$PREFIX/include"
cp "$BUILD/sqlite3.dll" "$PREFIX/bin/"
cp "$BUILD/libsqlite3.dll.a" "$PREFIX/lib/"
cp "$BUILD/sqlite3.h" "$SRC/src/sqlite3ext.h" "$PREFIX/include/"
cat > "$PREFIX/lib/pkgconfig/sqlite3.pc" <<PC
prefix=$PREFIX
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: SQLite
Description: SQL database engine
Version: 3.40.1
Libs: -L\${libdir} -lsqlite3
Cflags: -I\${includedir}
PC
