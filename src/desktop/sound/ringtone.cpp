#include "desktop/sound/ringtone.h"

#include "desktop/sound/sound_devices.h"

#include <QAudioDevice>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSaveFile>
#include <QSoundEffect>
#include <QStandardPaths>
#include <QUrl>
#include <QtEndian>

#include <cmath>
#include <numbers>
#include <stdexcept>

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

std::unique_ptr<QSoundEffect> makePlayer(const QString &path, int loops)
{
    auto player = std::make_unique<QSoundEffect>();
    player->setSource(QUrl::fromLocalFile(path));
    player->setLoopCount(loops);
    player->setVolume(volume);
    return player;
}

// The output named by the choice, else the system's. The media engine names a device by its element
// and the system's name for it ("pulsesink:alsa_output.pci-0000", "wasapi2sink:{0.0.0.00000000}.{...}");
// Qt by the system's name alone.
QAudioDevice speakerFor(const SpeakerChoice &speaker)
{
    const QString chosen = speaker ? speaker() : QString();
    const QByteArray id = chosen.mid(chosen.indexOf(QLatin1Char(':')) + 1).toUtf8();
    if (!id.isEmpty()) {
        for (const QAudioDevice &device : QMediaDevices::audioOutputs()) {
            if (device.id() == id)
                return device;
        }
    }
    return QMediaDevices::defaultAudioOutput();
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

QString ringFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/velloquin-ring.wav");
}

void ensureRingFile(const QString &path)
{
    static const QByteArray wav = ringtoneWav();
    QFile existing(path);
    if (existing.size() == wav.size() && existing.open(QIODevice::ReadOnly) && existing.readAll() == wav)
        return;
    existing.close();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw std::runtime_error("cannot create the cache folder");
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(wav) != wav.size() || !file.commit())
        throw std::runtime_error("cannot write the ring file");
}

GeneratedRingtone::GeneratedRingtone(QString path, SpeakerChoice speaker)
    : m_path(std::move(path))
    , m_speaker(std::move(speaker))
{
}

GeneratedRingtone::~GeneratedRingtone() = default;

void GeneratedRingtone::start()
{
    if (m_playing)
        return;
    m_playing = true;
    try {
        ensureRingFile(m_path);
    } catch (const std::runtime_error &) {
        // The call rings without sound.
        return;
    }
    if (!m_player)
        m_player = makePlayer(m_path, QSoundEffect::Infinite);
    m_player->setAudioDevice(speakerFor(m_speaker));
    m_player->play();
}

void GeneratedRingtone::stop()
{
    m_playing = false;
    if (m_player)
        m_player->stop();
}

GeneratedTestSound::GeneratedTestSound(QString path, SpeakerChoice speaker)
    : m_path(std::move(path))
    , m_speaker(std::move(speaker))
{
}

GeneratedTestSound::~GeneratedTestSound() = default;

void GeneratedTestSound::play()
{
    if (m_starting)
        return;
    ensureRingFile(m_path);
    if (!m_player) {
        m_player = makePlayer(m_path, 1);
        QObject::connect(m_player.get(), &QSoundEffect::playingChanged, m_player.get(), [this] {
            if (m_player->isPlaying())
                m_starting = false;
        });
        QObject::connect(m_player.get(), &QSoundEffect::statusChanged, m_player.get(), [this] {
            if (m_player->status() == QSoundEffect::Error)
                m_starting = false;
        });
    }
    m_player->setAudioDevice(speakerFor(m_speaker));
    m_player->play();
    m_starting = !m_player->isPlaying() && m_player->status() != QSoundEffect::Error;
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
