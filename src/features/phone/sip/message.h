#pragma once
// SIP requests and responses: the parser that reads them off the wire (rejecting anything malformed),
// what can still be answered of a request it rejected, and the writer that puts them back.

#include "features/phone/sip/uri.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vq::sip {

struct Header {
    QString name; // canonical long form ("Call-ID", "Via", or as written for unknown headers)
    QString value;
};

struct Via {
    QString transport; // upper case: "WSS", "UDP", ...
    QString host;
    int port = 0;
    Params params;

    QString branch() const { return params.value(u"branch").value_or(QString()); }
    QString toString() const;
    static std::optional<Via> parse(QStringView text);
};

struct CSeq {
    quint32 number = 0;
    QString method;
    static std::optional<CSeq> parse(QStringView text);
};

class Message {
public:
    static constexpr qsizetype maxSize = 64 * 1024;

    static Message request(const QString &method, const QString &requestUri);
    static Message response(int statusCode, const QString &reasonPhrase);
    // The standard reason phrase of a status code.
    static QString reasonFor(int statusCode);

    bool isRequest() const { return m_request; }
    bool isResponse() const { return !m_request; }
    const QString &method() const { return m_method; }
    const QString &requestUri() const { return m_requestUri; }
    void setRequestUri(const QString &uri) { m_requestUri = uri; }
    int statusCode() const { return m_status; }
    const QString &reasonPhrase() const { return m_reason; }

    // Header access by name (long or compact form, any case). List headers (Via, Route, Contact...)
    // hold one entry per value.
    const QList<Header> &headers() const { return m_headers; }
    bool has(QStringView name) const;
    QString header(QStringView name) const; // the first value, empty when absent
    QStringList values(QStringView name) const;
    void add(const QString &name, const QString &value);
    void prepend(const QString &name, const QString &value);
    void set(const QString &name, const QString &value); // replaces every entry of that name
    void remove(QStringView name);

    const QByteArray &body() const { return m_body; }
    void setBody(const QByteArray &body, const QString &contentType = {});

    // Parsed forms of the headers every message carries (valid on any message parse() returned).
    std::optional<NameAddr> from() const;
    std::optional<NameAddr> to() const;
    QString callId() const { return header(u"Call-ID"); }
    std::optional<CSeq> cseq() const;
    std::optional<Via> topVia() const;

    QByteArray serialize() const;

    // Reads one message; nothing (and why, in error) when it is malformed.
    static std::optional<Message> parse(QByteArrayView data, QString *error = nullptr);

private:
    bool m_request = true;
    QString m_method;
    QString m_requestUri;
    int m_status = 0;
    QString m_reason;
    QList<Header> m_headers;
    QByteArray m_body;
};

// The canonical name of a header given in any case or its compact form.
QString canonicalHeaderName(QStringView name);

// A request that Message::parse() refused, as far as it can still be answered.
struct UnreadableRequest {
    // The request line's method and URI (as written), and the headers a response copies: every Via,
    // From, To, Call-ID and CSeq.
    Message request;
    // 513 when the request is over the size or header-count limit, else 400.
    int status = 400;
};

// Reads what an answer to a request needs out of data that parse() refused. Nothing for a response,
// for an ACK (never answered), or when a Via, the From, To, Call-ID or CSeq is missing, repeated or
// unreadable: an answer could not be matched to the request then. Lines that are not UTF-8 are read as
// Latin-1; of the five, only a From or To display name may be such text (it comes back as UTF-8).
std::optional<UnreadableRequest> unreadableRequest(QByteArrayView data);

} // namespace vq::sip
