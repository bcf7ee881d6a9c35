# needs: 60-openssl
# libsrtp 2.5.0 over OpenSSL (SRTP of the calls' media).
prepare_deb libsrtp2 libsrtp2
meson_build "$SRC" libsrtp2 -Dcrypto-library=openssl -Dtests=disabled -Ddoc=disabled -Dwerror=false
