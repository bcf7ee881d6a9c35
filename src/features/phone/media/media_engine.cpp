// The phone's side of the media engine: the module loaded the first time a session, the warm-up or the
// device list needs it (from the UI thread), and the stack's functions that go to it.
#include "features/phone/media/media_engine.h"

#include "core/module_loader.h"
#include "core/ui_thread.h"
#include "features/phone/media/audio_devices.h"
#include "features/phone/media/media_stack.h"

namespace vq::media {

namespace {

struct LoadedEngine {
    bool tried = false;
    MediaEngine *engine = nullptr;
    QString error;
};

LoadedEngine &loadedEngine()
{
    static LoadedEngine loaded;
    return loaded;
}

} // namespace

MediaEngine *mediaEngine()
{
    VQ_ASSERT_UI_THREAD();
    LoadedEngine &loaded = loadedEngine();
    if (loaded.tried)
        return loaded.engine;
    loaded.tried = true;
#ifdef Q_OS_WIN
    loaded.engine = vqMediaEngine();
#else
    try {
        const auto entry =
            reinterpret_cast<MediaEngineEntry>(moduleEntry(QString::fromLatin1(mediaEngineModule), mediaEngineEntry));
        loaded.engine = entry();
    } catch (const ModuleError &error) {
        qWarning("%s", error.what());
        loaded.error = QString::fromStdString(error.what());
    }
#endif
    return loaded.engine;
}

QString mediaEngineError()
{
    mediaEngine();
    return loadedEngine().error;
}

QString ensureMediaStack()
{
    if (MediaEngine *engine = mediaEngine())
        return engine->ensureStack();
    return mediaEngineError();
}

void warmUpMediaStack(AudioEndpoints audio)
{
    if (MediaEngine *engine = mediaEngine())
        engine->warmUp(audio);
}

QList<AudioDevice> listAudioDevices()
{
    if (MediaEngine *engine = mediaEngine())
        return engine->audioDevices();
    return {};
}

} // namespace vq::media
