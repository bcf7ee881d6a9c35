# needs: 22-sqlite
# SQLiteCpp 3.2.1 over the SQLite DLL above (not its bundled copy).
prepare_deb sqlitecpp sqlitecpp
cmake_build "$SRC" sqlitecpp -DSQLITECPP_INTERNAL_SQLITE=OFF -DSQLITECPP_RUN_CPPLINT=OFF \
  -DSQLITECPP_RUN_CPPCHECK=OFF -DSQLITECPP_BUILD_TESTS=OFF -DSQLITECPP_BUILD_EXAMPLES=OFF \
  -DSQLITECPP_USE_STACK_PROTECTION=OFF
# Its install rule names no runtime destination: the DLL itself goes where Windows looks for it.
mkdir -p "$PREFIX/bin"
cp "$BUILD/libSQLiteCpp.dll" "$PREFIX/bin/"
