#include "split_value_storage.h"

#include <QStringList>

namespace vq {

namespace {

const QString partsPrefix = QStringLiteral("velloquin-parts:");

// The parts count a stored entry names, or 0.
int partsNamedBy(const std::optional<QString> &entry)
{
    if (!entry || !entry->startsWith(partsPrefix))
        return 0;
    bool ok = false;
    const int count = entry->mid(partsPrefix.size()).toInt(&ok);
    return ok && count > 0 ? count : 0;
}

// Cuts text into pieces of at most maxBytes of UTF-8 each, never inside a character.
QStringList cut(const QString &text, int maxBytes)
{
    QStringList pieces;
    QString piece;
    int bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size();
        const QString ch = pair ? text.mid(i, 2) : QString(text.at(i));
        const int size = int(ch.toUtf8().size());
        if (bytes + size > maxBytes) {
            pieces.append(piece);
            piece.clear();
            bytes = 0;
        }
        piece += ch;
        bytes += size;
        if (pair)
            ++i;
    }
    pieces.append(piece);
    return pieces;
}

// How many parts the stored entry of key names (0 for a plain or absent value).
Task<int> storedParts(std::shared_ptr<SecureKeyValueStorage> inner, QString key)
{
    co_return partsNamedBy(co_await inner->read(key));
}

Task<> removeParts(std::shared_ptr<SecureKeyValueStorage> inner, QString key, int from, int to)
{
    for (int part = from; part <= to; ++part)
        co_await inner->remove(SplitValueStorage::partKey(key, part));
}

} // namespace

SplitValueStorage::SplitValueStorage(std::shared_ptr<SecureKeyValueStorage> inner, int maxEntryBytes)
    : m_inner(std::move(inner))
    , m_maxEntryBytes(maxEntryBytes)
{
}

QString SplitValueStorage::partKey(const QString &key, int part)
{
    return key + QLatin1Char('#') + QString::number(part);
}

Task<std::optional<QString>> SplitValueStorage::read(QString key)
{
    // Copies, not members: the storage may be gone by the time a read answers.
    auto inner = m_inner;
    const auto entry = co_await inner->read(key);
    const int count = partsNamedBy(entry);
    if (count == 0)
        co_return entry;
    QString value;
    for (int part = 1; part <= count; ++part) {
        const auto piece = co_await inner->read(partKey(key, part));
        // A part gone missing (removed by hand, say) leaves no value.
        if (!piece)
            co_return std::nullopt;
        value += *piece;
    }
    co_return value;
}

Task<> SplitValueStorage::write(QString key, QString value)
{
    auto inner = m_inner;
    const int maxBytes = m_maxEntryBytes;
    const int before = co_await storedParts(inner, key);
    if (value.toUtf8().size() <= maxBytes && !value.startsWith(partsPrefix)) {
        co_await inner->write(key, value);
        co_await removeParts(inner, key, 1, before);
        co_return;
    }
    const QStringList pieces = cut(value, maxBytes);
    const int count = int(pieces.size());
    for (int part = 1; part <= count; ++part)
        co_await inner->write(partKey(key, part), pieces.at(part - 1));
    co_await inner->write(key, partsPrefix + QString::number(count));
    co_await removeParts(inner, key, count + 1, before);
}

Task<> SplitValueStorage::remove(QString key)
{
    auto inner = m_inner;
    const int count = co_await storedParts(inner, key);
    co_await inner->remove(key);
    co_await removeParts(inner, key, 1, count);
}

} // namespace vq
