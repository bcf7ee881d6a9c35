#pragma once
// Names from other people (display names, titles, file names) without the Unicode controls that
// reorder text. An override (U+202E) makes "invoice<RLO>fdp.exe" read as "invoiceexe.pdf"; embeddings
// and isolates can move an extension or a word the same way. The letters of right-to-left scripts keep
// their own direction: only the explicit controls go, so a name reads in the order it is stored.

#include <QString>

namespace vq {

// The explicit directional formatting characters: LRE, RLE, PDF, LRO, RLO (U+202A..U+202E) and LRI,
// RLI, FSI, PDI (U+2066..U+2069).
bool isBidiControl(QChar c);
bool hasBidiControls(const QString &text);
// The text without them (the same text, shared, when it holds none).
QString withoutBidiControls(const QString &text);

} // namespace vq
