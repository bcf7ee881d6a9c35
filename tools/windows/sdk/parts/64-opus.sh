# Opus 1.3.1, the calls' audio codec. Without the fortify hardening, which would want mingw's libssp.
prepare_deb opus opus
autotools_build "$SRC" opus --disable-doc --disable-extra-programs --disable-hardening
