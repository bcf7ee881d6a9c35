# Opus 1.3.1, the calls' audio codec. Without the fortify hardening, which would want mingw's libssp:
# its configure adds -D_FORTIFY_SOURCE=2 for GCC even with --disable-hardening unless the macro is
# already defined, and the link then misses __memcpy_chk; defining it as 0 first keeps it off.
prepare_deb opus opus
CPPFLAGS="-D_FORTIFY_SOURCE=0 $CPPFLAGS" autotools_build "$SRC" opus --disable-doc --disable-extra-programs \
  --disable-hardening
