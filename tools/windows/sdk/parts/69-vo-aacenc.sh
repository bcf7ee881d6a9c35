# VisualOn's AAC encoder 0.1.3 (GStreamer's voaacenc: the voice messages are AAC in MP4).
prepare_deb vo-aacenc vo-aacenc
autotools_build "$SRC" vo-aacenc
