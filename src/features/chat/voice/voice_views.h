#pragma once
// What the voice views draw, as plain functions the views and their tests share: which waveform
// values fit the width as bars, which bars count as played, the progress of a message, the recording
// limit in whole minutes, and the minutes and seconds of a voice message.

#include <QList>
#include <QString>

#include <chrono>

namespace vq {

// Each bar takes 3 pixels and the gap before it 2: (width + 2) / 5 bars, at least 1 and at most 200.
int voiceWaveformBarCount(double width);
// The values drawn on that width: all of them when they fit, else a sampling of exactly as many as
// there are bars (value i at index i × count ÷ bars). No values draw one bar of 0.
QList<int> voiceWaveformBars(const QList<int> &values, double width);
// Bar i of n is played when its centre lies within the progress.
bool voiceBarPlayed(int index, int count, double progress);
// Position over total, within 0..1; 0 for a total under 1 ms.
double voiceProgress(std::chrono::milliseconds position, std::chrono::milliseconds total);
// The limit in minutes, rounded to the nearest whole minute.
int voiceLimitMinutes(qint64 limitMs);
// "1:05": whole minutes (not padded, no hours), then the seconds of the minute in two digits.
QString formatVoiceTime(std::chrono::milliseconds duration);

} // namespace vq
