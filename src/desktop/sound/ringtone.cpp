#include "desktop/sound/ringtone.h"

#include "core/module_loader.h"
#include "desktop/sound/sound_devices.h"
#include "features/sound/sound.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtEndian>

#include <cmath>
#include <numbers>
#include <stdexcept>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vq {

namespace {

constexpr int sampleRate = 16000;
constexpr int sampleCount = 48000;
constexpr double burst = 0.4;
constexpr double pause = 0.2;
constexpr double fade = 0.02;
constexpr float volume = 0.8F;

// The sample's value in [-0.5, 0.5].
double ringSignal(int index)
{
    const double t = double(index) / sampleRate;
    double u = 0;
    if (t < burst)
        u = t;
    else if (t >= burst + pause && t < 2 * burst + pause)
        u = t - burst - pause;
    else
        return 0;
    const double envelope = std::min(1.0, std::min(u, burst - u) / fade);
    return envelope * 0.25 * (std::sin(2 * std::numbers::pi * 440 * t) + std::sin(2 * std::numbers::pi * 480 * t));
}

void putU32(QByteArray &out, quint32 value)
{
    const quint32 little = qToLittleEndian(value);
    out.append(reinterpret_cast<const char *>(&little), 4);
}

void putU16(QByteArray &out, quint16 value)
{
    const quint16 little = qToLittleEndian(value);
    out.append(reinterpret_cast<const char *>(&little), 2);
}

// The sound module's player of the file, the module loaded the first time. Throws ModuleError when the
// module cannot be loaded.
std::unique_ptr<SoundEffect> makePlayer(const QString &path, int loops, SoundEffectEvents events = {})
{
#ifdef Q_OS_WIN
    const SoundEffectOpen open = &vqOpenSoundEffect;
#else
    const auto open =
        reinterpret_cast<SoundEffectOpen>(moduleEntry(QString::fromLatin1(soundModule), soundEffectEntry));
#endif
    std::unique_ptr<SoundEffect> player(open(std::move(events)));
    player->setFile(path);
    player->setLoops(loops);
    player->setVolume(volume);
    return player;
}

// What holds a name in the ring file's folder.
enum class RingSlot {
    free,
    // A plain file of this user's that nobody else can write.
    own,
    // Anything else: a link, a folder, another user's file, a file others may write.
    taken,
};

RingSlot ringSlot(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat status { };
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return errno == ENOENT ? RingSlot::free : RingSlot::taken;
    if (S_ISREG(status.st_mode) && status.st_uid == ::geteuid() && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0)
        return RingSlot::own;
    return RingSlot::taken;
#else
    // The temporary folder is the user's own here.
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return RingSlot::free;
    return info.isFile() && !info.isSymLink() ? RingSlot::own : RingSlot::taken;
#endif
}

// Writes the signal into a file made now under a free name, for this user only; never through a link or
// into a file someone else made meanwhile.
void writeNewRingFile(const QString &path, const QByteArray &wav)
{
    QFile file;
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          S_IRUSR | S_IWUSR);
    if (fd < 0)
        throw std::runtime_error("cannot make the ring file");
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw std::runtime_error("cannot make the ring file");
    }
#else
    file.setFileName(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw std::runtime_error("cannot make the ring file");
#endif
    if (file.write(wav) != wav.size() || !file.flush()) {
        file.close();
        QFile::remove(path);
        throw std::runtime_error("cannot write the ring file");
    }
}

// Points the player at the ring file, made on first use.
void aimPlayer(std::unique_ptr<SoundEffect> &player, const QString &path, int loops)
{
    if (!player)
        player = makePlayer(path, loops);
    else
        player->setFile(path);
}

// The system's name of the output the choice names (the system's output when empty or gone). The media
// engine names a device by its element and the system's name for it ("pulsesink:alsa_output.pci-0000",
// "wasapi2sink:{0.0.0.00000000}.{...}"); the sound module by the system's name alone.
QByteArray speakerFor(const SpeakerChoice &speaker)
{
    const QString chosen = speaker ? speaker() : QString();
    return chosen.mid(chosen.indexOf(QLatin1Char(':')) + 1).toUtf8();
}

} // namespace

QByteArray ringtoneWav()
{
    constexpr quint32 dataBytes = sampleCount * 2;
    QByteArray wav;
    wav.reserve(44 + int(dataBytes));
    wav.append("RIFF");
    putU32(wav, 36 + dataBytes);
    wav.append("WAVEfmt ");
    putU32(wav, 16);
    putU16(wav, 1);
    putU16(wav, 1);
    putU32(wav, sampleRate);
    putU32(wav, sampleRate * 2);
    putU16(wav, 2);
    putU16(wav, 16);
    wav.append("data");
    putU32(wav, dataBytes);
    for (int i = 0; i < sampleCount; ++i)
        putU16(wav, quint16(qint16(std::lround(ringSignal(i) * 32767))));
    return wav;
}

QString ringFilePath() { return QDir::tempPath() + QStringLiteral("/velloquin-ring.wav"); }

QString ringFileFallbackPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/velloquin-ring.wav");
}

void ensureRingFile(const QString &path)
{
    static const QByteArray wav = ringtoneWav();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw std::runtime_error("cannot create the ring file's folder");
    switch (ringSlot(path)) {
    case RingSlot::taken:
        throw std::runtime_error("the ring file's name is held by something else");
    case RingSlot::own: {
        QFile existing(path);
        if (existing.size() == wav.size() && existing.open(QIODevice::ReadOnly) && existing.readAll() == wav)
            return;
        existing.close();
        // Cut short or changed: made anew under the same name.
        if (!QFile::remove(path))
            throw std::runtime_error("cannot replace the ring file");
        break;
    }
    case RingSlot::free:
        break;
    }
    writeNewRingFile(path, wav);
}

QString readyRingFile(const QString &path, const QString &fallback)
{
    try {
        ensureRingFile(path);
        return path;
    } catch (const std::runtime_error &) {
        if (fallback.isEmpty() || fallback == path)
            throw;
    }
    ensureRingFile(fallback);
    return fallback;
}

GeneratedRingtone::GeneratedRingtone(QString path, SpeakerChoice speaker, QString fallback)
    : m_path(std::move(path))
    , m_speaker(std::move(speaker))
    , m_fallback(std::move(fallback))
{
}

GeneratedRingtone::~GeneratedRingtone() = default;

void GeneratedRingtone::start()
{
    if (m_playing)
        return;
    m_playing = true;
    QString path;
    try {
        path = readyRingFile(m_path, m_fallback);
    } catch (const std::runtime_error &) {
        // The call rings without sound.
        return;
    }
    try {
        aimPlayer(m_player, path, SoundEffect::forever);
    } catch (const ModuleError &error) {
        // Nor without a player.
        qWarning("%s", error.what());
        return;
    }
    m_player->setOutput(speakerFor(m_speaker));
    m_player->play();
}

void GeneratedRingtone::stop()
{
    m_playing = false;
    if (m_player)
        m_player->stop();
}

GeneratedTestSound::GeneratedTestSound(QString path, SpeakerChoice speaker, QString fallback)
    : m_path(std::move(path))
    , m_speaker(std::move(speaker))
    , m_fallback(std::move(fallback))
{
}

GeneratedTestSound::~GeneratedTestSound() = default;

void GeneratedTestSound::play()
{
    if (m_starting)
        return;
    const QString path = readyRingFile(m_path, m_fallback);
    if (!m_player) {
        // Playing, or its file failed: the next press plays again.
        m_player = makePlayer(path, 1, SoundEffectEvents{[this] {
                                  if (!m_player)
                                      return;
                                  const SoundEffectStatus status = m_player->status();
                                  if (status.playing || status.load == SoundEffectStatus::Load::error)
                                      m_starting = false;
                              }});
    }
    aimPlayer(m_player, path, 1);
    m_player->setOutput(speakerFor(m_speaker));
    m_player->play();
    const SoundEffectStatus status = m_player->status();
    m_starting = !status.playing && status.load != SoundEffectStatus::Load::error;
}

namespace {

SpeakerChoice chosenSpeaker(Scope &scope)
{
    std::shared_ptr<SoundSelection> selection = scope.share(soundSelectionProvider);
    return [selection] { return selection->speaker(); };
}

} // namespace

const Provider<DesktopRingtone> desktopRingtoneProvider{
    "desktopRingtoneProvider",
    [](Scope &scope) { return std::make_shared<GeneratedRingtone>(ringFilePath(), chosenSpeaker(scope)); }};
const Provider<DesktopTestSound> desktopTestSoundProvider{
    "desktopTestSoundProvider",
    [](Scope &scope) { return std::make_shared<GeneratedTestSound>(ringFilePath(), chosenSpeaker(scope)); }};

} // namespace vq
