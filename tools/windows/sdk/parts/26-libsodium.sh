# libsodium 1.0.18 (the end-to-end sealed boxes of the chat).
prepare_deb libsodium libsodium
autotools_build "$SRC" libsodium --disable-ssp
