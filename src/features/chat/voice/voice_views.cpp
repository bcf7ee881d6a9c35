/*
 * Does the arithmetic behind the voice views without keeping state, settling empty, negative and
 * oversized input here so callers need no checks.
 */
#include "features/chat/voice/voice_views.h"

#include <algorithm>
#include <cmath>

namespace vq {

int voiceWaveformBarCount(double width)
{
    // The last bar has no gap after it, hence the + 2: width 98 gives 100 / 5 = 20 bars.
    const int bars = int(std::floor((std::max(width, 0.0) + 2) / 5));
    return std::clamp(bars, 1, 200);
}

QList<int> voiceWaveformBars(const QList<int> &values, double width)
{
    const QList<int> given = values.isEmpty() ? QList<int>{0} : values;
    const qsizetype bars = voiceWaveformBarCount(width);
    if (given.size() <= bars)
        return given;
    QList<int> out;
    out.reserve(bars);
    // Ten values on four bars take indexes 0, 2, 5 and 7.
    for (qsizetype i = 0; i < bars; ++i)
        out.append(given.at(i * given.size() / bars));
    return out;
}

bool voiceBarPlayed(int index, int count, double progress) { return count > 0 && (index + 0.5) / count <= progress; }

double voiceProgress(std::chrono::milliseconds position, std::chrono::milliseconds total)
{
    if (total.count() < 1)
        return 0;
    return std::clamp(double(position.count()) / double(total.count()), 0.0, 1.0);
}

int voiceLimitMinutes(qint64 limitMs) { return int(std::lround(double(limitMs) / 60000.0)); }

QString formatVoiceTime(std::chrono::milliseconds duration)
{
    // Part seconds are cut, not rounded: 65,900 ms reads 1:05.
    const qint64 total = std::max<qint64>(0, std::chrono::duration_cast<std::chrono::seconds>(duration).count());
    return QStringLiteral("%1:%2").arg(total / 60).arg(total % 60, 2, 10, QLatin1Char('0'));
}

} // namespace vq
