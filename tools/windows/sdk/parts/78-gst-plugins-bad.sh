# needs: 74-gst-plugins-base 60-openssl 62-libsrtp2 72-libnice
# GStreamer's bad plug-ins: webrtcbin and its libraries, DTLS, SRTP, SCTP (data channels), the WASAPI
# sound devices and the kernel-streaming camera source (ksvideosrc). The Media Foundation plug-in
# builds only with MSVC, WASAPI2 wants Windows runtime headers mingw-w64 10 does not have. (webrtcdsp needs
# webrtc-audio-processing, whose sources the mirror does not serve; voaacenc needs vo-aacenc, which is
# not part of the SDK.)
prepare_deb gst-plugins-bad1.0 gst-plugins-bad
meson_build "$SRC" gst-plugins-bad -Dauto_features=disabled -Dtests=disabled -Dexamples=disabled \
  -Ddoc=disabled -Dnls=disabled -Dintrospection=disabled -Dgpl=disabled -Dwebrtc=enabled -Ddtls=enabled \
  -Dsrtp=enabled -Dsctp=enabled -Dwasapi=enabled -Dwinks=enabled
