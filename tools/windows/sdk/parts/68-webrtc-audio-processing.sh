# webrtc-audio-processing 0.3.1: echo cancellation and noise suppression (GStreamer's webrtcdsp, for the
# voice messages). Debian's 0.3 knows no Windows build; 0.3.1 adds it, with the headers and library
# version of 0.3. The tarball is a git archive without a configure script (autotools_build makes it);
# patches/68-webrtc-audio-processing/ makes it build with mingw-w64.
prepare_tar webrtc-audio-processing-0.3.1.tar.xz webrtc-audio-processing
autotools_build "$SRC" webrtc-audio-processing
