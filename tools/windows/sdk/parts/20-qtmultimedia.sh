# needs: 10-qtbase 14-qtdeclarative 19-qtshadertools
# Qt Multimedia 6.4.2 with its Windows Media Foundation backend (sound effects and media playback);
# calls and voice go through GStreamer, not through this module.
# Its FindWMF looks for Mf, Mfuuid, Mfplat, Mfcore and Propsys, which mingw-w64 installs in lower case:
# without the paths given here Media Foundation is off and the Windows backend is not built. Its Windows
# sources name headers as a case-blind file system allows (<Mferror.h>, <InitGuid.h>, "QUrl.h"); each
# such include is rewritten to the lower-case name that exists.
prepare_deb qt6-multimedia qtmultimedia
python3 "$VQ_SDK_RECIPE/files/20-qtmultimedia/lower-case-includes.py" "$SRC" /usr/$HOST/include "$PREFIX/include"
mingw_lib=/usr/$HOST/lib
qt_module "$SRC" qtmultimedia -DFEATURE_gstreamer=OFF -DFEATURE_ffmpeg=OFF -DFEATURE_spatialaudio=OFF \
  -DFEATURE_spatialaudio_quick3d=OFF -DWMF_MF_LIBRARY=$mingw_lib/libmf.a -DWMF_MFUUID_LIBRARY=$mingw_lib/libmfuuid.a \
  -DWMF_MFPLAT_LIBRARY=$mingw_lib/libmfplat.a -DWMF_MFCORE_LIBRARY=$mingw_lib/libmfcore.a \
  -DWMF_PROPSYS_LIBRARY=$mingw_lib/libpropsys.a
