/*
 * Loads one language's JSON catalogue from the compiled-in resources and answers text lookups from
 * it. The constructor fills three hash tables, which later lookups only read; a lookup finds the
 * pattern by id, picks a form where there are several, and passes it through one placeholder
 * routine. Counted texts also need ICU plural rules, created on first use. A missing or malformed
 * catalogue ends the process, while an unknown id passed to a text lookup only logs a warning and
 * gives the id back. Free functions at the end turn a system locale name into a language code and
 * map a code to its shared catalogue.
 */
#include "app_localizations.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtDebug>

#include <unicode/locid.h>
#include <unicode/plurrule.h>

#include <mutex>
#include <stdexcept>

namespace vq {

namespace {

// ICU and Qt both store UTF-16, so the units are copied as they are. The length is passed because
// ICU's buffer need not end in a zero.
QString fromIcu(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

// A value that is not a JSON string is stored as an empty text, without a warning.
QHash<QString, QString> readStrings(const QJsonObject &object)
{
    QHash<QString, QString> strings;
    for (auto it = object.begin(); it != object.end(); ++it)
        strings.insert(it.key(), it.value().toString());
    return strings;
}

QHash<QString, QHash<QString, QString>> readForms(const QJsonObject &object)
{
    QHash<QString, QHash<QString, QString>> forms;
    for (auto it = object.begin(); it != object.end(); ++it)
        forms.insert(it.key(), readStrings(it.value().toObject()));
    return forms;
}

// QHash has no stable order, so sorting is what makes the id lists of two catalogues comparable.
QStringList sortedKeys(const auto &hash)
{
    QStringList keys = hash.keys();
    keys.sort();
    return keys;
}

} // namespace

struct AppLocalizations::Data {
    QHash<QString, QString> texts;
    QHash<QString, QHash<QString, QString>> plurals;
    QHash<QString, QHash<QString, QString>> device;
    // Loaded by the first counted text: most pages (the first one among them) count nothing.
    std::once_flag rulesLoaded;
    std::unique_ptr<icu::PluralRules> rules;

    // Threads that ask at the same time wait until one of them has loaded the rules. The locale
    // name counts only in that first call.
    const icu::PluralRules &pluralRules(const QString &localeName)
    {
        std::call_once(rulesLoaded, [this, &localeName] {
            UErrorCode status = U_ZERO_ERROR;
            rules.reset(icu::PluralRules::forLocale(icu::Locale(localeName.toLatin1().constData()), status));
            if (U_FAILURE(status))
                qFatal("No plural rules for \"%s\": %s", qPrintable(localeName), u_errorName(status));
        });
        return *rules;
    }
};

QString fillPlaceholders(QStringView pattern, const TextArgs &args)
{
    QString out;
    out.reserve(pattern.size());
    qsizetype i = 0;
    while (i < pattern.size()) {
        const QChar c = pattern.at(i);
        if (c == u'{') {
            const qsizetype close = pattern.indexOf(u'}', i + 1);
            // An unclosed brace gives -1 here and is copied as an ordinary character.
            if (close > i) {
                const QStringView name = pattern.mid(i + 1, close - i - 1);
                bool filled = false;
                // The first pair with a matching name wins, so the order of args matters when a
                // name occurs twice.
                for (const auto &[key, value] : args) {
                    if (key == name) {
                        out += value;
                        filled = true;
                        break;
                    }
                }
                if (filled) {
                    i = close + 1;
                    continue;
                }
            }
        }
        // Only the brace is copied when no name matches, and scanning resumes right after it. With
        // n = 5, "{a{n}}" finds no value for "a{n", then fills the inner {n} and gives "{a5}".
        out += c;
        ++i;
    }
    return out;
}

AppLocalizations::AppLocalizations(QString localeName)
    : m_localeName(std::move(localeName))
    , d(std::make_unique<Data>())
{
    QFile file(QStringLiteral(":/l10n/%1.json").arg(m_localeName));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("The catalogue of \"%s\" is missing", qPrintable(m_localeName));
    QJsonParseError error;
    const QJsonObject root = QJsonDocument::fromJson(file.readAll(), &error).object();
    if (error.error != QJsonParseError::NoError)
        qFatal("The catalogue of \"%s\" is not valid JSON: %s", qPrintable(m_localeName), qPrintable(error.errorString()));
    d->texts = readStrings(root.value(QLatin1String("texts")).toObject());
    d->plurals = readForms(root.value(QLatin1String("plurals")).toObject());
    d->device = readForms(root.value(QLatin1String("device")).toObject());
}

// Defined here because destroying the unique_ptr needs the complete Data type.
AppLocalizations::~AppLocalizations() = default;

QString AppLocalizations::text(QStringView id, const TextArgs &args) const
{
    const auto it = d->texts.constFind(id.toString());
    if (it == d->texts.cend()) {
        qWarning("No text \"%s\" in the catalogue of \"%s\"", qPrintable(id.toString()), qPrintable(m_localeName));
        return id.toString();
    }
    return fillPlaceholders(*it, args);
}

QString AppLocalizations::pluralCategory(qint64 n) const
{
    // ICU selects by int32_t or double. A larger count such as 3000000000 takes the double path,
    // so it is not truncated.
    if (n >= INT32_MIN && n <= INT32_MAX)
        return fromIcu(d->pluralRules(m_localeName).select(static_cast<int32_t>(n)));
    return fromIcu(d->pluralRules(m_localeName).select(static_cast<double>(n)));
}

QString AppLocalizations::plural(QStringView id, qint64 n, const TextArgs &args) const
{
    const auto it = d->plurals.constFind(id.toString());
    if (it == d->plurals.cend()) {
        qWarning("No counted text \"%s\" in the catalogue of \"%s\"", qPrintable(id.toString()),
                 qPrintable(m_localeName));
        return id.toString();
    }
    const QHash<QString, QString> &forms = *it;
    QString form;
    // The exact zero and one forms come before the language's rules. In Polish 22 selects "few"
    // and 5 selects "many"; in English both select "other". If neither the category nor "other"
    // has a form, the result is empty.
    if (n == 0 && forms.contains(QStringLiteral("zero")))
        form = forms.value(QStringLiteral("zero"));
    else if (n == 1 && forms.contains(QStringLiteral("one")))
        form = forms.value(QStringLiteral("one"));
    else
        form = forms.value(pluralCategory(n), forms.value(QStringLiteral("other")));

    TextArgs all = args;
    // Appended last, so an "n" supplied by the caller takes precedence over the plain digits.
    all.append({QStringLiteral("n"), QString::number(n)});
    return fillPlaceholders(form, all);
}

QString AppLocalizations::deviceText(QStringView id, bool desktop, const TextArgs &args) const
{
    const auto it = d->device.constFind(id.toString());
    if (it == d->device.cend()) {
        qWarning("No device text \"%s\" in the catalogue of \"%s\"", qPrintable(id.toString()),
                 qPrintable(m_localeName));
        return id.toString();
    }
    return fillPlaceholders(it->value(desktop ? QStringLiteral("desktop") : QStringLiteral("phone")), args);
}

QStringList AppLocalizations::textIds() const { return sortedKeys(d->texts); }
QStringList AppLocalizations::pluralIds() const { return sortedKeys(d->plurals); }
QStringList AppLocalizations::deviceIds() const { return sortedKeys(d->device); }

// An unknown id gives an empty list, without a warning.
QStringList AppLocalizations::pluralForms(QStringView id) const
{
    return sortedKeys(d->plurals.value(id.toString()));
}

AppLocalizationsPl::AppLocalizationsPl()
    : AppLocalizations(QStringLiteral("pl"))
{
}

AppLocalizationsEn::AppLocalizationsEn()
    : AppLocalizations(QStringLiteral("en"))
{
}

bool isSupportedLanguage(QStringView code) { return code == u"pl" || code == u"en"; }

// The match is exact, so "pl-PL" throws; reduce a tag with canonicalLanguageCode and check it with
// isSupportedLanguage first. Each catalogue is built on its first request, and C++ makes that
// initialisation thread-safe.
const AppLocalizations &lookupAppLocalizations(QStringView code)
{
    if (code == u"pl") {
        static const AppLocalizationsPl polish;
        return polish;
    }
    if (code == u"en") {
        static const AppLocalizationsEn english;
        return english;
    }
    throw std::invalid_argument("No catalogue for the language \"" + code.toString().toStdString() + "\"");
}

QString canonicalLanguageCode(QStringView tag)
{
    // POSIX names carry an encoding and a modifier ("pl_PL.UTF-8@euro"); neither names a language.
    qsizetype end = tag.size();
    // The earliest stop wins: "pl_PL.UTF-8@euro" is cut at index 5, leaving "pl_PL".
    for (const QChar stop : {u'.', u'@'}) {
        const qsizetype at = tag.indexOf(stop);
        if (at >= 0 && at < end)
            end = at;
    }
    QByteArray id = tag.left(end).toLatin1();
    // Language tags separate their parts with hyphens, POSIX names with underscores.
    id.replace('_', '-');
    if (id.isEmpty())
        return {};

    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(id.constData(), status);
    if (U_FAILURE(status) || locale.isBogus())
        return {};
    status = U_ZERO_ERROR;
    locale.canonicalize(status);
    if (U_FAILURE(status))
        return {};
    const QString language = QString::fromLatin1(locale.getLanguage());
    // "und" is the standard tag for an undetermined language. Other codes are returned even when
    // no catalogue exists for them, such as "de".
    return language == QLatin1String("und") ? QString() : language;
}

} // namespace vq
