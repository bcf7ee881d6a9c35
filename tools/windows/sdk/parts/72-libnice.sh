# needs: 58-glib 60-openssl 70-gstreamer
# libnice 0.1.21 (ICE) and its GStreamer elements nicesrc and nicesink.
prepare_deb libnice libnice
meson_build "$SRC" libnice -Dcrypto-library=openssl -Dgstreamer=enabled -Dgupnp=disabled -Dexamples=disabled \
  -Dtests=disabled -Dgtk_doc=disabled -Dintrospection=disabled
