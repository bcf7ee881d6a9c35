# PCRE2 10.42, the 8-bit library GLib's regular expressions use.
prepare_deb pcre2 pcre2
autotools_build "$SRC" pcre2 --enable-pcre2-8 --disable-pcre2-16 --disable-pcre2-32 --disable-pcre2grep-libz \
  --disable-pcre2grep-libbz2 --disable-pcre2test-libreadline
