# needs: 74-gst-plugins-base 66-libvpx
# GStreamer's good plug-ins: RTP and its session manager, DTMF, VP8, the automatic audio devices, the
# level meter, MP4 muxing and capssetter. The debugutils option builds the plug-in named "debug"
# (lib/gstreamer-1.0/libgstdebug.dll, with capssetter); there is no libgstdebugutils.dll.
prepare_deb gst-plugins-good1.0 gst-plugins-good
meson_build "$SRC" gst-plugins-good -Dauto_features=disabled -Dtests=disabled -Dexamples=disabled \
  -Ddoc=disabled -Dnls=disabled -Drtp=enabled -Drtpmanager=enabled -Ddtmf=enabled -Dvpx=enabled \
  -Dautodetect=enabled -Dlevel=enabled -Disomp4=enabled -Ddebugutils=enabled -Ddirectsound=enabled
