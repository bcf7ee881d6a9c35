# needs: 10-qtbase
# Qt Shader Tools 6.4.2: Qt Multimedia's build compiles its video shaders through the target's Qt Shader
# Tools package (qt_internal_add_shaders); the shader compiler that runs here (qsb) is Debian's.
prepare_deb qt6-shadertools qtshadertools
qt_module "$SRC" qtshadertools
