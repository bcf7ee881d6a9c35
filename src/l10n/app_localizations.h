#pragma once
// The message catalogue of one language.
//
// Every user-facing text lives in a catalogue data file per language (en.json, pl.json, compiled in as
// resources), keyed by a stable id. A file has three sections:
//   "texts"    plain texts,
//   "plurals"  counted texts with their forms (zero, one, few, many, other),
//   "device"   texts that speak of the device, with a "desktop" and a "phone" form.
// Texts may hold placeholders such as {n}, {size} or {name}; they are filled in one pass, so an
// inserted value is never read as a placeholder itself.
//
// Code tells the active language by asking isPolish(); everything that is not Polish is English.

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <utility>

namespace vq {

// Values for the placeholders of a text: {"size", "2 MB"} fills {size}.
using TextArgs = QList<std::pair<QString, QString>>;

// Replaces each {name} of pattern whose name is in args; other braces stay as they are.
QString fillPlaceholders(QStringView pattern, const TextArgs &args);

class AppLocalizations {
public:
    virtual ~AppLocalizations();
    AppLocalizations(const AppLocalizations &) = delete;
    AppLocalizations &operator=(const AppLocalizations &) = delete;

    // "pl" or "en"; selects the plural rules.
    QString localeName() const { return m_localeName; }
    bool isPolish() const { return m_localeName == QLatin1String("pl"); }

    // A plain text by its id. An unknown id is a programming error: it gives the id itself.
    QString text(QStringView id, const TextArgs &args = {}) const;

    // A counted text. The form: zero when n is 0 and the text has one; one when n is 1 and the text
    // has one; otherwise the form of the language's plural category for n, or other when the text has
    // no form of that category. {n} is n in plain digits.
    QString plural(QStringView id, qint64 n, const TextArgs &args = {}) const;

    // A text that names the device: the desktop form or the phone form.
    QString deviceText(QStringView id, bool desktop, const TextArgs &args = {}) const;

    // The plural category of n under this language's rules ("one", "few", "many", "other", ...).
    QString pluralCategory(qint64 n) const;

    // The ids of each section (for checks that both languages carry the same texts).
    QStringList textIds() const;
    QStringList pluralIds() const;
    QStringList deviceIds() const;
    // The forms a counted text carries ("zero", "one", "few", "many", "other").
    QStringList pluralForms(QStringView id) const;

    // The operations of the catalogue itself.
    QString cancel() const { return text(u"cancel"); }
    QString appTitle() const { return text(u"appTitle"); }
    QString devicesCount(qint64 n) const { return plural(u"devicesCount", n); }
    QString filesItemsCount(qint64 n) const { return plural(u"filesItemsCount", n); }
    QString desktopSearchResults(qint64 n) const { return plural(u"desktopSearchResults", n); }
    // size is inserted as given.
    QString desktopAttachChosen(qint64 n, const QString &size) const
    {
        return plural(u"desktopAttachChosen", n, {{QStringLiteral("size"), size}});
    }
    QString chatCallMissedCount(qint64 n) const { return plural(u"chatCallMissedCount", n); }
    QString phoneContactNumbers(qint64 n) const { return plural(u"phoneContactNumbers", n); }
    QString conferenceRoomLimit(qint64 n) const { return plural(u"conferenceRoomLimit", n); }
    QString voicemailUnreadCount(qint64 n) const { return plural(u"voicemailUnreadCount", n); }
    QString teamPeopleCount(qint64 n) const { return plural(u"teamPeopleCount", n); }
    QString historyMissedCount(qint64 n) const { return plural(u"historyMissedCount", n); }

protected:
    // Loads the catalogue ":/l10n/<localeName>.json".
    explicit AppLocalizations(QString localeName);

private:
    struct Data;
    QString m_localeName;
    std::unique_ptr<Data> d;
};

class AppLocalizationsPl final : public AppLocalizations {
public:
    AppLocalizationsPl();
};

class AppLocalizationsEn final : public AppLocalizations {
public:
    AppLocalizationsEn();
};

// The catalogue for a language code: "en" gives the English catalogue, "pl" the Polish one. Any other
// code is a programming error and throws std::invalid_argument. The catalogues live for the process.
const AppLocalizations &lookupAppLocalizations(QStringView code);

// Whether a catalogue exists for the language code ("pl" or "en").
bool isSupportedLanguage(QStringView code);

// The language part of a language tag or locale name, in its current canonical form: "pl-PL" and
// "pl_PL" give "pl", a deprecated code such as "iw" gives "he". Empty when the tag names no language.
QString canonicalLanguageCode(QStringView tag);

} // namespace vq
