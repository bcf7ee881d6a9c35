#pragma once
// The texts as QML reads them.
//
//     import Velloquin
//     Label { text: Texts.l10n.text("cancel") }
//     Label { text: Texts.l10n.plural("devicesCount", model.count) }
//     Label { text: Texts.l10n.device("offlineBody") }
//
// Texts.l10n is the catalogue of the language in force; it is replaced when the language changes, so
// every binding that reads it is evaluated again in the new language.

#include "core/scope/scope.h"
#include "core/platform_capabilities.h"
#include "l10n/app_localizations.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroQmlTask>

#include <functional>
#include <memory>

namespace vq {

class Clock;
class LocaleController;

// Wording the catalogue lends QML from an area above the texts: the phone's errors and call progress
// (features/phone/phone_messages.h). The composition root binds it; unbound, both give empty texts.
struct AreaWording {
    // error: a PhoneError value.
    std::function<QString(const AppLocalizations &, int error, const PlatformCapabilities &)> phoneError;
    // status: a PhoneStatus value.
    std::function<QString(const AppLocalizations &, int status)> callProgress;
};

extern const Provider<AreaWording> areaWordingProvider;

// One language's catalogue for QML, with the wording of the running device.
class Catalogue : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString localeName READ localeName CONSTANT)
    Q_PROPERTY(bool isPolish READ isPolish CONSTANT)
    Q_PROPERTY(bool desktop READ desktop CONSTANT)
public:
    Catalogue(const AppLocalizations &l10n, PlatformCapabilities platform, Clock &clock, const AreaWording &areas,
              QObject *parent = nullptr);

    const AppLocalizations &l10n() const { return m_l10n; }
    QString localeName() const { return m_l10n.localeName(); }
    bool isPolish() const { return m_l10n.isPolish(); }
    bool desktop() const { return m_platform.isDesktop(); }

    // A plain text by id; args fill its placeholders ({"name": "Anna"} fills {name}).
    Q_INVOKABLE QString text(const QString &id, const QVariantMap &args = {}) const;
    // A counted text by id.
    Q_INVOKABLE QString plural(const QString &id, qint64 n, const QVariantMap &args = {}) const;
    // A text that names the device.
    Q_INVOKABLE QString device(const QString &id, const QVariantMap &args = {}) const;

    Q_INVOKABLE QString formatMoment(const QDateTime &moment) const;
    Q_INVOKABLE QString formatListTime(const QDateTime &moment) const;
    Q_INVOKABLE QString formatDayLabel(const QDateTime &moment) const;
    Q_INVOKABLE QString formatBytes(qint64 bytes) const;

    // error: a PhoneEnums.PhoneError value; status: a PhoneEnums.PhoneStatus value.
    Q_INVOKABLE QString phoneErrorMessage(int error) const;
    Q_INVOKABLE QString callProgressLabel(int status) const;
    Q_INVOKABLE QString chatUnreadLabel(qint64 messages, qint64 calls) const;
    // What the password store said, in the user's words (secureStoreReason).
    Q_INVOKABLE QString secureStoreReason(const QString &storeMessage) const;

private:
    const AppLocalizations &m_l10n;
    PlatformCapabilities m_platform;
    Clock &m_clock;
    const AreaWording &m_areas;
};

class Texts : public QObject {
    Q_OBJECT
    Q_PROPERTY(vq::Catalogue *l10n READ l10n NOTIFY languageChanged)
    // "pl" or "en": the language in force.
    Q_PROPERTY(QString language READ language NOTIFY languageChanged)
    // The user's choice, or an empty text while the system's language is followed.
    Q_PROPERTY(QString chosen READ chosen NOTIFY chosenChanged)
public:
    explicit Texts(Scope &scope);
    ~Texts() override;

    Catalogue *l10n() const;
    QString language() const;
    QString chosen() const;

    // Chooses a language ("pl" or "en"), or the system's with an empty code. The returned task
    // completes when the choice is stored.
    Q_INVOKABLE QCoro::QmlTask select(const QString &code);

    Q_INVOKABLE QString formatPhoneNumber(const QString &text) const;
    Q_INVOKABLE QString foldForSearch(const QString &text) const;
    Q_INVOKABLE QString formatFingerprint(const QString &text) const;

Q_SIGNALS:
    void languageChanged();
    void chosenChanged();

private:
    LocaleController &m_controller;
    PlatformCapabilities m_platform;
    Clock &m_clock;
    const AreaWording &m_areas;
    // Each language's catalogue is made when first in force: a start reads only its own language's.
    mutable std::unique_ptr<Catalogue> m_polish;
    mutable std::unique_ptr<Catalogue> m_english;
};

extern const Provider<Texts> textsProvider;

} // namespace vq
