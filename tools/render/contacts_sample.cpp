// The sample's colleagues, client book and live presence, so that the contacts screen draws a
// populated list.

#include "contacts_sample.h"

#include "core/testing/canned_transport.h"
#include "features/contacts/device_contacts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vq::render {

namespace {

// One row of the team answer. The id is built as "sub-" plus the number, so 204 becomes sub-204;
// addContactsSample() builds the live presence ids in the same way, and the two answers only match
// up while both keep that form.
QJsonObject colleague(const char *number, const char *name, const char *department, const char *presence,
                      bool self = false)
{
    QJsonObject m{{"subscriberId", QStringLiteral("sub-") + QLatin1String(number)},
                  {"displayName", QString::fromUtf8(name)},
                  {"primaryNumber", number},
                  {"presence", presence},
                  {"self", self}};
    // Without this check a null department would go out as an empty string; with it the key is
    // absent, as for Jan Wiśniewski.
    if (department)
        m.insert("departmentName", QString::fromUtf8(department));
    return m;
}

// The number is sent exactly as written, which lets the client book mix forms such as "+48
// 600-100-200", "0048 22 123 45 67" and "601 200 300". A null organization leaves its key out.
QJsonObject client(const char *id, const char *name, const char *number, const char *organization)
{
    QJsonObject c{{"id", id}, {"displayName", QString::fromUtf8(name)}, {"phoneNumber", number}};
    if (organization)
        c.insert("organization", QString::fromUtf8(organization));
    return c;
}

// The phone's own contacts, access granted.
class SampleAddressBook final : public AddressBook {
public:
    // Grants access whatever the flag says, and completes without waiting for anything.
    Task<Permission> permission(bool) override { co_return Permission::granted; }
    Task<QList<Contact>> contacts() override
    {
        // The last argument marks a label as custom; of the numbers below only the second one of
        // p-2 sets it.
        const auto phone = [](const char *number, const char *label, bool custom = false) {
            return Phone{QString::fromUtf8(number), QString::fromUtf8(label), custom};
        };
        co_return QList<Contact>{
            {QStringLiteral("p-1"), QStringLiteral("Katarzyna Mazur"), {phone("+48 601 234 567", "mobile")}},
            {QStringLiteral("p-2"),
             QStringLiteral("Hurtownia Łąka"),
             {phone("+48 22 654 32 10", "work"), phone("+48 698 111 222", "_$!<Magazyn>!$_", true)}},
            {QStringLiteral("p-3"), QStringLiteral("Tomasz Wrona"), {phone("0048 512 400 900", "home")}},
            {QStringLiteral("p-4"), QStringLiteral("Serwis kotłów"), {phone("+48 (0) 61 850 20 20", "other")}},
        };
    }
    Task<> openCard(QString) override { co_return; }
    Task<> openAppSettings() override { co_return; }
};

} // namespace

void addSampleAddressBook(Scope::Overrides &overrides)
{
    // The outer pointer holds the overriding value, and that value is itself a
    // shared_ptr<AddressBook>. The base type has to be spelled out, since a deduced one would be a
    // pointer to SampleAddressBook, a different type.
    overrides.addValue(addressBookProvider,
                       std::make_shared<std::shared_ptr<AddressBook>>(std::make_shared<SampleAddressBook>()));
}

void addContactsSample(testing::CannedTransport &pbx)
{
    // The body is a bare JSON array, hence the QJsonDocument around it; the presence answer
    // further down is an object and is passed directly.
    pbx.on("GET", QStringLiteral("/api/v1/mobile/team"),
           testing::CannedAnswer::json(200,
                                       QJsonDocument(QJsonArray{
                                           colleague("201", "Anna Nowak", "Sales", "available", true),
                                           colleague("202", "Adam Kowalski", "Sales", "busy"),
                                           colleague("203", "Ewa Nowak", "Support", "available"),
                                           colleague("204", "Jan Wiśniewski", nullptr, "do_not_disturb"),
                                           colleague("205", "Zofia Lis", "Accounts", "available"),
                                           colleague("206", "Piotr Zieliński", "Warehouse", "unavailable"),
                                       })));
    QJsonArray live;
    // Half of these words differ from the team answer: 202 goes from busy to in_call, 203 from
    // available to break and 205 from available to ringing. A colleague added to the team needs a
    // row here as well to have a live state.
    const char *presence[][2] = {{"201", "available"},      {"202", "in_call"}, {"203", "break"},
                                 {"204", "do_not_disturb"}, {"205", "ringing"}, {"206", "unavailable"}};
    for (const auto &[number, word] : presence)
        live.append(QJsonObject{{"subscriberId", QStringLiteral("sub-") + QLatin1String(number)},
                                {"number", number},
                                {"presence", word}});
    pbx.on("GET", QStringLiteral("/api/v1/mobile/presence"),
           testing::CannedAnswer::json(200, QJsonObject{{"version", "v1"}, {"colleagues", live}}));
    // The rows are in no alphabetical order, and they include a lower-case initial (adam) and an
    // accented one (Ósemka).
    pbx.on("GET", QStringLiteral("/api/v1/mobile/contacts"),
           testing::CannedAnswer::json(200,
                                       QJsonDocument(QJsonArray{
                                           client("c-1", "Marta Wiśniewska", "+48 600-100-200", "Example Trading"),
                                           client("c-2", "adam Baran", "0048 22 123 45 67", nullptr),
                                           client("c-3", "Ósemka Logistics", "+48 61 222 33 44", "Ósemka Sp. z o.o."),
                                           client("c-4", "Anita Kruk", "601 200 300", "Kruk & Syn"),
                                           client("c-5", "Bogdan Ryba", "+44 20 7946 0018", "North Sea Fish"),
                                       })));
    pbx.on("GET", QStringLiteral("/api/v1/mobile/outbound-calling"),
           testing::CannedAnswer::json(200, QJsonObject{{"available", true}}));
}

} // namespace vq::render
