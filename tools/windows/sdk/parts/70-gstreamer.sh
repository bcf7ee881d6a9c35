# needs: 58-glib
# GStreamer 1.22.0 core (queue, tee, valve, capsfilter, filesink, fakesink, the parser).
prepare_deb gstreamer1.0 gstreamer
meson_build "$SRC" gstreamer -Dtests=disabled -Dexamples=disabled -Dbenchmarks=disabled -Dtools=enabled \
  -Dintrospection=disabled -Ddoc=disabled -Dnls=disabled -Dlibunwind=disabled -Dlibdw=disabled \
  -Dbash-completion=disabled -Dcheck=disabled -Ddbghelp=disabled
