/*
 * Keeps registry values in a JSON file, as an object of keys that each hold an object of named
 * values with a type and a value. Every operation of FileUserRegistry loads the whole file, and
 * those that change something save it whole again; nothing is cached between calls. Key and value
 * names pass through folded on each access, so the spelling of their case never matters.
 * makeUserRegistry picks this form or the Windows one at compile time.
 */
#include "desktop/system/user_registry.h"

#ifdef Q_OS_WIN
#include "desktop/system/windows_user_registry.h"
#endif

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

namespace vq {

namespace {

constexpr auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner;

// These names are what the file stores, so changing one makes values already saved under it
// unreadable.
QString typeName(RegistryValueType type)
{
    switch (type) {
    case RegistryValueType::expandString:
        return QStringLiteral("REG_EXPAND_SZ");
    case RegistryValueType::link:
        return QStringLiteral("REG_LINK");
    case RegistryValueType::dword:
        return QStringLiteral("REG_DWORD");
    case RegistryValueType::other:
        return QStringLiteral("REG_BINARY");
    case RegistryValueType::string:
        break;
    }
    return QStringLiteral("REG_SZ");
}

// Searches by way of typeName, so the names are written down once. A type added to the enum must
// be added to this list as well, or its values read as absent.
std::optional<RegistryValueType> typeOf(const QString &name)
{
    for (const RegistryValueType type : {RegistryValueType::string, RegistryValueType::expandString,
                                         RegistryValueType::link, RegistryValueType::dword, RegistryValueType::other}) {
        if (typeName(type) == name)
            return type;
    }
    return std::nullopt;
}

// The file's keys and names are lower-cased, as the registry compares them without case.
QString folded(const QString &text) { return text.toLower(); }

QJsonObject load(const QString &path)
{
    QFile file(path);
    // No file yet means an empty registry, not an error.
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw RegistryException("cannot read the registry file");
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    // A file that exists but does not parse, an empty one included, throws. Treating it as empty
    // would let the next change overwrite what is left in it.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw RegistryException("the registry file is damaged");
    return document.object();
}

void save(const QString &path, const QJsonObject &keys)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        throw RegistryException("cannot create the registry folder");
    // QSaveFile writes to a temporary file that replaces the old one only in commit, so a failure
    // on the way leaves the old values in place.
    QSaveFile file(path);
    // The permissions are narrowed before any content is written.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(ownerOnly))
        throw RegistryException("cannot write the registry file");
    file.write(QJsonDocument(keys).toJson(QJsonDocument::Indented));
    // commit also fails when an earlier write did, which is why the result of write is not looked
    // at.
    if (!file.commit())
        throw RegistryException("cannot write the registry file");
}

} // namespace

std::optional<QString> UserRegistry::readString(const QString &key, const QString &name)
{
    const std::optional<RegistryValue> value = read(key, name);
    // A dword or other value is reported as none, not converted to text.
    if (!value || !value->isText())
        return std::nullopt;
    return value->text;
}

FileUserRegistry::FileUserRegistry(QString path)
    : m_path(std::move(path))
{
}

QString FileUserRegistry::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/user-registry.json");
}

void FileUserRegistry::openKey(const QString &key)
{
    QJsonObject keys = load(m_path);
    // A key already present causes no write.
    if (keys.contains(folded(key)))
        return;
    keys.insert(folded(key), QJsonObject());
    save(m_path, keys);
}

std::optional<RegistryValue> FileUserRegistry::read(const QString &key, const QString &name)
{
    // A missing key or name gives an empty object at each step instead of an error, and the lookup
    // then ends at the type check below.
    const QJsonObject stored = load(m_path).value(folded(key)).toObject().value(folded(name)).toObject();
    const std::optional<RegistryValueType> type = typeOf(stored.value(QStringLiteral("type")).toString());
    if (!type)
        return std::nullopt;
    RegistryValue value{*type, {}, 0};
    // Types dword and other carry the number, the three string types the text; put divides them
    // the same way.
    if (!value.isText())
        value.number = quint32(stored.value(QStringLiteral("value")).toInteger());
    else
        value.text = stored.value(QStringLiteral("value")).toString();
    return value;
}

void FileUserRegistry::writeString(const QString &key, const QString &name, const QString &value)
{
    put(key, name, RegistryValue{RegistryValueType::string, value, 0});
}

void FileUserRegistry::put(const QString &key, const QString &name, const RegistryValue &value)
{
    // Loads, changes and saves in one go. A missing key is created on the way, so openKey need not
    // have been called.
    QJsonObject keys = load(m_path);
    QJsonObject values = keys.value(folded(key)).toObject();
    QJsonObject stored{{QStringLiteral("type"), typeName(value.type)}};
    // A qint64 holds the whole quint32 range: 4294967295 is stored as that number and read back
    // unchanged.
    if (!value.isText())
        stored.insert(QStringLiteral("value"), qint64(value.number));
    else
        stored.insert(QStringLiteral("value"), value.text);
    values.insert(folded(name), stored);
    keys.insert(folded(key), values);
    save(m_path, keys);
}

void FileUserRegistry::remove(const QString &key, const QString &name)
{
    QJsonObject keys = load(m_path);
    QJsonObject values = keys.value(folded(key)).toObject();
    // Returns before saving, so removing an absent value neither rewrites nor creates the file.
    if (!values.contains(folded(name)))
        return;
    values.remove(folded(name));
    // The key stays, as an empty object, after its last value is gone.
    keys.insert(folded(key), values);
    save(m_path, keys);
}

// Each call makes a new object; file-based ones share their values through the common default
// path.
std::shared_ptr<UserRegistry> makeUserRegistry()
{
#ifdef Q_OS_WIN
    return std::make_shared<WindowsUserRegistry>();
#else
    return std::make_shared<FileUserRegistry>(FileUserRegistry::defaultPath());
#endif
}

const Provider<UserRegistry> userRegistryProvider{"userRegistryProvider", [](Scope &) { return makeUserRegistry(); }};

} // namespace vq
