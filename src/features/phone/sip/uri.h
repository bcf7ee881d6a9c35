#pragma once
// SIP URIs and the name-addr form of From, To, Contact, Route and Refer-To, with their parameters.

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace vq::sip {

struct Param {
    QString name;
    std::optional<QString> value; // none for a flag parameter (";lr")
    bool operator==(const Param &) const = default;
};

// Ordered parameters with case-insensitive names.
class Params {
public:
    bool has(QStringView name) const;
    std::optional<QString> value(QStringView name) const; // none when absent or a flag
    void set(const QString &name, std::optional<QString> value = std::nullopt);
    void remove(QStringView name);
    const QList<Param> &list() const { return m_list; }
    bool isEmpty() const { return m_list.isEmpty(); }
    // ";a=b;c" (each preceded by the separator)
    QString toString(QChar separator = QLatin1Char(';')) const;
    // Parses "a=b;c" (without a leading separator); none when malformed.
    static std::optional<Params> parse(QStringView text, QChar separator = QLatin1Char(';'));
    bool operator==(const Params &) const = default;

private:
    QList<Param> m_list;
};

struct Uri {
    QString scheme;   // lower case: "sip", "sips" or another scheme (then only `opaque` is set)
    QString user;     // as written (escaped)
    QString password;
    QString host;     // lower case; IPv6 references keep their brackets
    int port = 0;     // 0 when absent
    Params params;
    Params headers;   // the "?a=b&c=d" part, values as written (escaped)
    QString opaque;   // everything after "scheme:" for schemes other than sip and sips

    bool isSip() const { return scheme == QLatin1String("sip") || scheme == QLatin1String("sips"); }
    QString userDecoded() const;
    QString toString() const;
    static std::optional<Uri> parse(QStringView text);
};

struct NameAddr {
    QString displayName; // unquoted
    Uri uri;
    Params params;       // header parameters (tag, expires, ...)

    QString tag() const { return params.value(u"tag").value_or(QString()); }
    QString toString() const; // always the bracketed form
    static std::optional<NameAddr> parse(QStringView text);
};

// Helpers shared by the parsers.
namespace text {
// Splits at separators that are outside quoted strings and angle brackets; none when quotes or
// brackets do not close.
std::optional<QList<QStringView>> splitOutside(QStringView text, QChar separator);
bool isToken(QStringView text);
QString quoted(const QString &text);
std::optional<QString> unquoted(QStringView text);
// Percent-escapes every character outside the unreserved set and `keep`.
QString escape(const QString &text, QStringView keep = {});
std::optional<QString> unescape(QStringView text);
} // namespace text

} // namespace vq::sip
