# Helpers every part of the Windows SDK recipe uses (sourced by build-sdk in a fresh shell per part).
# A part unpacks its sources, configures for x86_64-w64-mingw32 and installs into $VQ_SDK_PREFIX.
# Release builds, -O2, no debug information; shared libraries (DLLs with import libraries).

HOST=x86_64-w64-mingw32
PREFIX=$VQ_SDK_PREFIX
JOBS=$VQ_SDK_JOBS
TOOLCHAIN=$VQ_SDK_RECIPE/toolchain.cmake
export CC=$HOST-gcc-posix CXX=$HOST-g++-posix AR=$HOST-ar RANLIB=$HOST-ranlib STRIP=$HOST-strip
export WINDRES=$HOST-windres RC=$HOST-windres NM=$HOST-nm DLLTOOL=$HOST-dlltool OBJDUMP=$HOST-objdump
export CFLAGS="-O2" CXXFLAGS="-O2" CPPFLAGS="-I$PREFIX/include" LDFLAGS="-L$PREFIX/lib"
export PKG_CONFIG_LIBDIR=$PREFIX/lib/pkgconfig:$PREFIX/share/pkgconfig PKG_CONFIG_PATH= PKG_CONFIG_SYSROOT_DIR=
export PATH=$PREFIX/host-bin:$PATH

# A part that was interrupted resumes in its source and build folders; a part that changed (another
# stamp, $VQ_SDK_STAMP) starts from fresh sources and an empty build folder.
fresh() { [ "$(cat "$1/.vq-stamp" 2>/dev/null)" != "$VQ_SDK_STAMP" ]; }

# prepare_deb <source package> <name>: the Debian source package with Debian's patches and the recipe's
# own for the part (patches/<part>/*.patch) applied, in $SRC.
prepare_deb() {
  SRC=$VQ_SDK_WORK/src/$2
  fresh "$SRC" || return 0
  rm -rf "${SRC:?}"
  dpkg-source --no-check -x "$(ls "$VQ_SDK_DOWNLOADS/$1"_*.dsc | head -n 1)" "$SRC"
  apply_patches
  echo "$VQ_SDK_STAMP" > "$SRC/.vq-stamp"
}

# prepare_tar <tarball> <name>: a shared tarball with the recipe's patches applied, in $SRC.
prepare_tar() {
  SRC=$VQ_SDK_WORK/src/$2
  fresh "$SRC" || return 0
  rm -rf "${SRC:?}" && mkdir -p "$SRC"
  tar -xf "$VQ_SDK_DOWNLOADS/$1" -C "$SRC" --strip-components=1
  apply_patches
  echo "$VQ_SDK_STAMP" > "$SRC/.vq-stamp"
}

# apply_patches: the part's patches (patches/<part>/, the folder its stamp names), in name order.
apply_patches() {
  local patch
  for patch in "$VQ_SDK_RECIPE/patches/$VQ_SDK_PART"/*.patch; do
    [ -f "$patch" ] || continue
    echo "applying $(basename "$patch")"
    patch -d "$SRC" -p1 --batch < "$patch"
  done
}

# build_dir <name>: the build folder, kept when the same part resumes.
build_dir() {
  BUILD=$VQ_SDK_WORK/build/$1
  if fresh "$BUILD"; then
    rm -rf "$BUILD" && mkdir -p "$BUILD" && echo "$VQ_SDK_STAMP" > "$BUILD/.vq-stamp"
  fi
}

# cmake_build <source> <name> <options...>: configure, build and install a CMake project.
cmake_build() {
  local src=$1 name=$2
  shift 2
  build_dir "$name"
  local build=$BUILD
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DVQ_WINDOWS_SDK="$PREFIX" \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_BUILD_TYPE=Release \
    "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" \
    -DBUILD_SHARED_LIBS=ON "$@"
  cmake --build "$build" -j "$JOBS"
  cmake --install "$build"
}

# qt_module <source> <name> <options...>: a Qt module on top of the prefix's qtbase.
qt_module() {
  local src=$1 name=$2
  shift 2
  cmake_build "$src" "$name" -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF "$@"
}

# meson_cross_file: the cross file for meson builds (written once per part). Debian 12's meson (1.0)
# knows pkg-config's entry only as "pkgconfig"; under any other name it finds no pkg-config at all.
meson_cross_file() {
  MESON_CROSS=$VQ_SDK_WORK/build/meson-cross.ini
  cat > "$MESON_CROSS" <<EOF
[binaries]
c = '$HOST-gcc-posix'
cpp = '$HOST-g++-posix'
ar = '$HOST-ar'
strip = '$HOST-strip'
windres = '$HOST-windres'
nm = '$HOST-nm'
pkgconfig = 'pkg-config'

[properties]
pkg_config_libdir = '$PKG_CONFIG_LIBDIR'

[built-in options]
c_args = ['-I$PREFIX/include']
cpp_args = ['-I$PREFIX/include']
c_link_args = ['-L$PREFIX/lib']
cpp_link_args = ['-L$PREFIX/lib']

[host_machine]
system = 'windows'
cpu_family = 'x86_64'
cpu = 'x86_64'
endian = 'little'
EOF
}

# meson_build <source> <name> <options...>: configure, build and install a meson project.
meson_build() {
  local src=$1 name=$2
  shift 2
  meson_cross_file
  build_dir "$name"
  local again=
  [ -f "$BUILD/build.ninja" ] && again=--reconfigure
  meson setup $again "$BUILD" "$src" --cross-file "$MESON_CROSS" --prefix "$PREFIX" --libdir lib \
    --buildtype release --optimization 2 -Ddebug=false --default-library shared --wrap-mode nodownload "$@"
  meson compile -C "$BUILD" -j "$JOBS"
  meson install -C "$BUILD" --no-rebuild
}

# autotools_build <source> <name> <options...>: configure (out of tree), make and make install.
autotools_build() {
  local src=$1
  build_dir "$2"
  shift 2
  # Sources from a version-control export carry no configure script: make it as Debian's build does.
  [ -x "$src/configure" ] || (cd "$src" && autoreconf -fi)
  (cd "$BUILD" && "$src/configure" --host=$HOST --prefix="$PREFIX" --enable-shared --disable-static "$@")
  make -C "$BUILD" -j "$JOBS"
  make -C "$BUILD" install
}
