/*
 * Asks the PBX how a destination is to be called and reduces the answer to one step: dial a
 * string, offer the handset or show a message. A resolver posts the destination,
 * resolveOutboundDial() turns a failed request into a local answer or none, and outboundStep()
 * maps the result for the caller. OutboundCallingAvailability separately reads once whether
 * customer calls are offered at all and has no value until that read ends.
 */
#include "features/contacts/outbound_calling.h"

#include "core/detached_task.h"
#include "core/json_fields.h"
#include "core/ui_thread.h"
#include "features/auth/authenticated_client.h"
#include "l10n/app_localizations.h"

#include <QRegularExpression>

#include <stdexcept>

namespace vq {

OutboundCalling OutboundCalling::fromJson(const QJsonObject &json) { return {requireBool(json, "available")}; }

OutboundDialOutcome parseOutboundDialOutcome(QStringView word)
{
    if (word == u"pbx")
        return OutboundDialOutcome::pbx;
    if (word == u"emergency")
        return OutboundDialOutcome::emergency;
    if (word == u"handset")
        return OutboundDialOutcome::handset;
    // A word this client does not know counts as a refusal, so it can never start a call.
    return OutboundDialOutcome::notAllowed;
}

OutboundDial OutboundDial::fromJson(const QJsonObject &json)
{
    OutboundDial dial;
    dial.outcome = parseOutboundDialOutcome(requireString(json, "outcome"));
    const QJsonValue dialString = json.value(QLatin1String("dialString"));
    // The type is checked before the outcome is looked at, so a number in "dialString" throws even
    // for an outcome that does not dial.
    if (!dialString.isUndefined() && !dialString.isNull() && !dialString.isString())
        throw JsonFormatError(QStringLiteral("Expected a string at \"dialString\"."));
    const bool dials = dial.outcome == OutboundDialOutcome::pbx || dial.outcome == OutboundDialOutcome::emergency;
    // A dial string sent along with handset or notAllowed is dropped here.
    if (!dials)
        return dial;
    // toString() is also empty for a missing or null value. An answer that should dial but names
    // nothing to dial becomes notAllowed, which keeps the rule that pbx and emergency carry a
    // non-empty string.
    if (dialString.toString().isEmpty())
        return OutboundDial{};
    dial.dialString = dialString.toString();
    return dial;
}

std::optional<QString> dialableNumber(const QString &number)
{
    QString out = number;
    // This has to come before the brackets are stripped, or the zero would stay: "+49 (0)30
    // 123-45" becomes "+493012345" and not "+4903012345".
    out.remove(QStringLiteral("(0)"));
    // Besides the plain separators this removes the Unicode hyphens and dashes and the minus sign,
    // which look like "-" in a stored number.
    out.removeIf([](QChar c) {
        const char16_t u = c.unicode();
        return c.isSpace() || u == u'(' || u == u')' || u == u'.' || u == u'-' || u == u'/'
            || (u >= 0x2010 && u <= 0x2015) || u == 0x2212;
    });
    // Done after the separators are gone, so "(00)49 30 12345" is recognized too and becomes
    // "+493012345".
    if (out.startsWith(QLatin1String("00")))
        out.replace(0, 2, QLatin1Char('+'));
    // Letters, "*", "#" or a "+" further inside fail the match, so such a number gives none and is
    // not dialed in a shortened form.
    static const QRegularExpression dialable(QStringLiteral("^\\+?[0-9]{3,20}$"));
    if (!dialable.match(out).hasMatch())
        return std::nullopt;
    return out;
}

bool isKnownEmergencyNumber(const QString &dialable)
{
    // The whole text must be equal: "112" is known, while "0112" and "+112" are not.
    static const QStringList known{"110", "112", "118", "119", "911", "997", "998", "999"};
    return known.contains(dialable);
}

namespace {

// The client and destination are taken by value, so they live in the coroutine while it waits.
// Being signed out throws inside the coroutine and therefore reaches the caller when the task is
// awaited.
Task<OutboundDial> requestDial(std::optional<ApiClient> client, QString destination)
{
    if (!client)
        throw std::logic_error("Not signed in");
    const ApiClient::Decode<OutboundDial> decode = [](const QJsonValue &answer) {
        return OutboundDial::fromJson(expectObject(answer));
    };
    QJsonObject body;
    body.insert(QStringLiteral("destination"), destination);
    Task<OutboundDial> post = client->post(QStringLiteral("/v1/mobile/outbound-calling/dial"), decode, body);
    co_return co_await std::move(post);
}

} // namespace

OutboundDialResolver outboundDialResolver(std::optional<ApiClient> client)
{
    return [client](QString destination) { return requestDial(client, std::move(destination)); };
}

OutboundDialResolver outboundDialResolver(AuthenticatedClient &session)
{
    // The client is fetched anew for each destination, so a later sign-in or sign-out takes
    // effect. The session is held by reference and must outlive the resolver.
    return [&session](QString destination) { return requestDial(session.client(), std::move(destination)); };
}

Task<std::optional<OutboundDial>> resolveOutboundDial(OutboundDialResolver resolver, QString destination)
{
    try {
        Task<OutboundDial> request = resolver(destination);
        // Awaited inside the try block on purpose: handing the task on unawaited would let its
        // failure pass the handler. The code below therefore runs only after a failure.
        co_return co_await std::move(request);
    } catch (const std::exception &) {
    }
    if (isKnownEmergencyNumber(destination))
        co_return OutboundDial{OutboundDialOutcome::handset, std::nullopt};
    co_return std::nullopt;
}

OutboundStep outboundStep(const AppLocalizations &l10n, const std::optional<OutboundDial> &answer)
{
    if (!answer)
        return {OutboundStep::message, l10n.text(u"outboundUnreachable")};
    switch (answer->outcome) {
    case OutboundDialOutcome::pbx:
    case OutboundDialOutcome::emergency:
        // Without a dial string there is nothing to call, and the step falls through to the
        // notAllowed message.
        if (answer->dialString)
            return {OutboundStep::call, *answer->dialString};
        break;
    case OutboundDialOutcome::handset:
        return {OutboundStep::handset, {}};
    case OutboundDialOutcome::notAllowed:
        break;
    }
    return {OutboundStep::message, l10n.text(u"outboundNotAllowed")};
}

OutboundCallingAvailability::OutboundCallingAvailability(AuthenticatedClient &session)
    : m_session(session)
{
    VQ_ASSERT_UI_THREAD();
    runDetached(read(), "Reading whether customer calls are available");
}

Task<> OutboundCallingAvailability::read()
{
    // Signed out there is no client: no request is sent, and false is published.
    std::optional<ApiClient> client = m_session.client();
    bool available = false;
    if (client) {
        const ApiClient::Decode<OutboundCalling> decode = [](const QJsonValue &answer) {
            return OutboundCalling::fromJson(expectObject(answer));
        };
        try {
            Task<OutboundCalling> get = client->get(QStringLiteral("/v1/mobile/outbound-calling"), decode);
            const OutboundCalling calling = co_await m_tasks(std::move(get));
            available = calling.available;
        } catch (const ApiException &) {
            // Any failure: customer calling counts as unavailable.
        }
    }
    m_available = available;
    Q_EMIT changed();
}

const Provider<OutboundCallingAvailability> outboundCallingProvider{
    "outboundCallingProvider",
    [](Scope &scope) { return std::make_shared<OutboundCallingAvailability>(scope.read(authenticatedClientProvider)); },
    Lifetime::DisposeWhenUnused};

const Provider<OutboundDialResolver> outboundDialResolverProvider{
    "outboundDialResolverProvider", [](Scope &scope) {
        return std::make_shared<OutboundDialResolver>(outboundDialResolver(scope.read(authenticatedClientProvider)));
    }};

} // namespace vq
