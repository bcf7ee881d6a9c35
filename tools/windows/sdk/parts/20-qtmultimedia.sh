# needs: 10-qtbase 14-qtdeclarative
# Qt Multimedia 6.4.2 with its Windows Media Foundation backend (sound effects and media playback);
# calls and voice go through GStreamer, not through this module.
prepare_deb qt6-multimedia qtmultimedia
qt_module "$SRC" qtmultimedia -DFEATURE_gstreamer=OFF -DFEATURE_ffmpeg=OFF -DFEATURE_spatialaudio=OFF \
  -DFEATURE_spatialaudio_quick3d=OFF
