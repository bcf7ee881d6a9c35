# Warnings every target of ours is built with; with VQ_WERROR (the default) every warning is an error.
option(VQ_WERROR "Treat warnings in our sources as errors" ON)
# Precompiled Qt and standard headers, built once (vq_pch) and reused by every target of ours.
option(VQ_PCH "Precompile the Qt and standard headers" ON)

if(VQ_PCH)
  # One precompiled header serves only compilations with the same macros: some of our dependencies
  # (GStreamer) compile with -pthread, so every target does.
  add_compile_options(-pthread)
  add_library(vq_pch STATIC ${PROJECT_SOURCE_DIR}/cmake/pch.cpp)
  target_link_libraries(vq_pch PRIVATE Qt6::Core QCoro6::Core)
  target_compile_options(vq_pch PRIVATE -Wall -Wextra -Wno-unused-parameter)
  target_compile_definitions(vq_pch PRIVATE QT_NO_KEYWORDS)
  set(VQ_PCH_HEADERS
    <algorithm> <functional> <map> <memory> <optional> <stdexcept> <string> <variant> <vector>
    <QByteArray> <QDateTime> <QHash> <QJsonArray> <QJsonDocument> <QJsonObject> <QList> <QObject>
    <QPointer> <QString> <QStringList> <QTimer> <QUrl> <QVariant> <QVariantMap>
    <QCoro/QCoroTask>
  )
  target_precompile_headers(vq_pch PRIVATE ${VQ_PCH_HEADERS})
endif()

# vq_warnings(<target> [NO_PCH]): NO_PCH for a target that does not build on Qt (the host executable).
function(vq_warnings target)
  # A dropped task is an error whatever VQ_WERROR says (see src/core/task.h).
  cmake_parse_arguments(W "NO_PCH" "" "" ${ARGN})
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter -Werror=unused-result)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # The ports' "event" signals are named for what they carry and sit beside QObject::event(QEvent *)
    # on purpose; clang's -Wall takes that for a hidden override (GCC 12's does not).
    target_compile_options(${target} PRIVATE -Wno-overloaded-virtual)
  endif()
  if(VQ_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS)
  if(VQ_PCH AND NOT W_NO_PCH)
    target_precompile_headers(${target} REUSE_FROM vq_pch)
  endif()
endfunction()
