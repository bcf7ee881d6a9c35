# simdjson 3.0.1 (the chat stream's fast reader).
prepare_deb simdjson simdjson
cmake_build "$SRC" simdjson -DSIMDJSON_DEVELOPER_MODE=OFF -DSIMDJSON_ENABLE_THREADS=ON
