# needs: 70-gstreamer 64-opus 50-zlib
# GStreamer's base plug-ins: the libraries (app, audio, video, rtp, sdp, pbutils) and the elements the
# calls and the voice messages use.
prepare_deb gst-plugins-base1.0 gst-plugins-base
meson_build "$SRC" gst-plugins-base -Dauto_features=disabled -Dtests=disabled -Dexamples=disabled \
  -Dtools=disabled -Ddoc=disabled -Dnls=disabled -Dintrospection=disabled -Dgl=disabled \
  -Dapp=enabled -Daudioconvert=enabled -Daudioresample=enabled -Daudiotestsrc=enabled -Dvolume=enabled \
  -Dvideoconvertscale=enabled -Dvideorate=enabled -Dplayback=enabled -Dtypefind=enabled -Dopus=enabled
