# needs: 74-gst-plugins-base 60-openssl 62-libsrtp2 72-libnice 68-webrtc-audio-processing 69-vo-aacenc
# GStreamer's bad plug-ins: webrtcbin and its libraries, DTLS, SRTP, SCTP (data channels), the WASAPI
# sound devices, the kernel-streaming camera source (ksvideosrc), echo cancellation (webrtcdsp and
# webrtcechoprobe) and the AAC encoder (voaacenc) of the voice messages. The Media Foundation plug-in
# builds only with MSVC, WASAPI2 wants Windows runtime headers mingw-w64 10 does not have.
# patches/78-gst-plugins-bad/ makes the DTLS certificate's key ECDSA P-256 instead of RSA-2048: GStreamer
# 1.22 makes that key in the first DTLS element's instance set-up, once per process, and the first offer
# waits for it; RSA-2048 takes 100-440 ms, P-256 under a millisecond (browsers have used it since 2016).
prepare_deb gst-plugins-bad1.0 gst-plugins-bad
meson_build "$SRC" gst-plugins-bad -Dauto_features=disabled -Dtests=disabled -Dexamples=disabled \
  -Ddoc=disabled -Dnls=disabled -Dintrospection=disabled -Dgpl=disabled -Dwebrtc=enabled -Ddtls=enabled \
  -Dsrtp=enabled -Dsctp=enabled -Dwasapi=enabled -Dwinks=enabled -Dwebrtcdsp=enabled -Dvoaacenc=enabled
