#pragma once
// The voice messages' audio boundary. Recording and playing run GStreamer pipelines, which are the module
// "voice_pipelines" (this folder, libvq_voice_pipelines.so), loaded with the first recording or playback,
// so that the program's start maps no GStreamer for them (core/module_loader.h). The module and the voice
// room agree only on this header: plain virtual classes, callbacks and Qt's value types, no object code of
// either side. Everything runs on the UI thread; the module reports there.

#include <QString>
#include <QtGlobal>

#include <functional>

namespace vq {

// Answers once: an empty text when it is done, else what went wrong. A pipeline that goes while it is
// asked something answers from its destructor ("stopped").
using VoiceDone = std::function<void(const QString &error)>;

struct VoiceOutputEvents {
    // The file played to its end (the output then stands stopped).
    std::function<void()> onEnd;
};

// The player's pipeline: one file at a time into the speaker, through the echo probe the recorder's echo
// cancellation listens to. Nothing is built before the first play.
class VoiceOutput {
public:
    virtual ~VoiceOutput() = default;
    // Loads the file, goes to the position and plays: done once it plays.
    virtual void play(const QString &path, qint64 positionMs, VoiceDone done) = 0;
    virtual void pause(VoiceDone done) = 0;
    virtual void resume(VoiceDone done) = 0;
    // Stops at once.
    virtual void stop() = 0;
    virtual void seek(qint64 positionMs) = 0;
    // Where it plays; -1 when that is not known.
    virtual qint64 position() const = 0;
    // The name of an echo probe that exists now: the output's own while it plays, else a silent one kept
    // running for recordings made while nothing plays.
    virtual QString echoProbe() = 0;
    // Whether the player's pipeline was ever built.
    virtual bool built() const = 0;
};

struct VoiceInputEvents {
    // The input's peak in dBFS, about every 100 ms while it records, until the end is asked.
    std::function<void(double peakDb)> onLevel;
};

// One recording: the microphone, through echo cancellation and noise suppression, into an AAC file.
// Going, it stops at once; what was written stays as it is.
class VoiceInput {
public:
    virtual ~VoiceInput() = default;
    // Done once it records.
    virtual void start(VoiceDone done) = 0;
    // Ends the stream: done once the file is complete.
    virtual void finish(VoiceDone done) = 0;
};

inline constexpr char voicePipelinesModule[] = "voice_pipelines";
// extern "C" VoiceOutput *vqOpenVoiceOutput(QString sink, VoiceOutputEvents events): sink, a GStreamer sink
// description (empty: the platform's speaker). The caller owns the output.
inline constexpr char voiceOutputEntry[] = "vqOpenVoiceOutput";
using VoiceOutputOpen = VoiceOutput *(*)(QString sink, VoiceOutputEvents events);
// extern "C" VoiceInput *vqOpenVoiceInput(QString source, QString path, QString echoProbe, VoiceInputEvents
// events): source, a GStreamer source description (empty: the platform's microphone); path, the file to
// write; echoProbe, the name of an echo probe that exists while the recording starts. The caller owns it.
inline constexpr char voiceInputEntry[] = "vqOpenVoiceInput";
using VoiceInputOpen = VoiceInput *(*)(QString source, QString path, QString echoProbe, VoiceInputEvents events);

} // namespace vq

extern "C" Q_DECL_EXPORT vq::VoiceOutput *vqOpenVoiceOutput(QString sink, vq::VoiceOutputEvents events);
extern "C" Q_DECL_EXPORT vq::VoiceInput *vqOpenVoiceInput(QString source, QString path, QString echoProbe,
                                                          vq::VoiceInputEvents events);
