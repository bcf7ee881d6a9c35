// Failures read as one sentence each, in both languages and in the wording of the device.

#include "app/text/messages.h"
#include "features/phone/phone_messages.h"
#include "core/api_exception.h"
#include "core/pbx_link.h"

#include <QTest>

using namespace vq;

// Checks the functions that turn error codes, failure kinds and counts into text for the user, in
// English and Polish. Where a slot has a partner with the suffix _data, the partner fills a table
// and QTest runs the slot once per row; the slot fetches its columns by name, so names and types
// must agree in both. The localisation object decides the language, and the platform capabilities
// decide between computer and phone wording. The slots keep no state between rows. This
// declaration lets PbxLinkFailure be the type of a table column.
Q_DECLARE_METATYPE(vq::PbxLinkFailure)

namespace {
// One platform is used for each wording, computer and phone; deviceWording adds macOS and iOS to
// show which side they fall on.
const PlatformCapabilities windows{AppOs::windows};
const PlatformCapabilities android{AppOs::android};

// Both return a reference, and pbxLink takes the address of the result, so the localisation object
// must outlive the call.
const AppLocalizations &en() { return lookupAppLocalizations(u"en"); }
const AppLocalizations &pl() { return lookupAppLocalizations(u"pl"); }

// Expected by both apiError and pairingLinkError, which run with the Windows capabilities; the
// hint about the Mac is part of the text there too.
const char *desktopUnreachable = "Cannot reach the PBX. Check that the computer is on the company network. On a Mac, "
                                 "allow Velloquin to access the local network in System Settings, under Privacy & "
                                 "Security.";
const char *desktopCertificateRejected =
    "The PBX presented a certificate this computer cannot verify, so the connection was stopped. If the PBX address "
    "has changed, pair this computer again with a code from the panel.";
} // namespace

class TestMessages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void apiError_data();
    void apiError();
    void apiErrorInPolishOnAPhone();
    void pairingLinkError_data();
    void pairingLinkError();
    void pbxLink_data();
    void pbxLink();
    void fingerprint_data();
    void fingerprint();
    void phoneError_data();
    void phoneError();
    void callProgress_data();
    void callProgress();
    void connectionErrors();
    void chatError_data();
    void chatError();
    void chatUnread_data();
    void chatUnread();
    void secureStoreReason_data();
    void secureStoreReason();
    void deviceWording();
};

// Together the rows fix the order of decisions in apiErrorMessage: the certificate code first,
// then status 0, then the known codes, then status 429, and last the general sentence. Moving one
// of these steps makes a row fail.
void TestMessages::apiError_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("expected");
    // Status 0 by itself reads as an unreachable PBX, so the certificate code has to be looked at
    // before the status.
    QTest::newRow("certificate before status 0") << 0 << "API_CERTIFICATE_REJECTED" << desktopCertificateRejected;
    QTest::newRow("no answer") << 0 << "API_UNAVAILABLE" << desktopUnreachable;
    // The reverse of the certificate row: with status 0 the credentials code is ignored, because a
    // request without an answer says nothing about the password.
    QTest::newRow("status 0 before credentials") << 0 << "MOBILE_INVALID_CREDENTIALS" << desktopUnreachable;
    QTest::newRow("code invalid") << 400 << "MOBILE_PAIRING_CODE_INVALID" << "This code is not valid. Ask for a new one.";
    QTest::newRow("code expired") << 410 << "MOBILE_PAIRING_CODE_EXPIRED" << "This code has expired. Ask for a new one.";
    // A known code wins over the status here. The same status 429 with the code SOMETHING, further
    // down, gives the sentence about too many attempts.
    QTest::newRow("code used before 429") << 429 << "MOBILE_PAIRING_CODE_USED"
                                          << "This code has already been used. Ask for a new one.";
    QTest::newRow("credentials") << 401 << "MOBILE_INVALID_CREDENTIALS" << "Incorrect number or app password.";
    QTest::newRow("access disabled") << 403 << "MOBILE_ACCESS_DISABLED"
                                     << "App access is switched off for this number. An administrator can switch it on.";
    QTest::newRow("insecure transport") << 403 << "MOBILE_INSECURE_TRANSPORT"
                                        << "The PBX accepts the app only over an encrypted connection. Pair this "
                                           "computer again with a code from the panel.";
    QTest::newRow("429 unknown code") << 429 << "SOMETHING" << "Too many attempts. Try again in a few minutes.";
    QTest::newRow("other") << 500 << "INTERNAL" << "Something went wrong. Try again.";
    QTest::newRow("no code") << 502 << "" << "Something went wrong. Try again.";
}

void TestMessages::apiError()
{
    QFETCH(int, status);
    QFETCH(QString, code);
    QFETCH(QString, expected);
    // The words "server text" occur in no expected sentence, so the comparison fails if the
    // server's own message is passed on to the user.
    QCOMPARE(apiErrorMessage(en(), ApiException(status, code, QStringLiteral("server text")), windows), expected);
}

// Covers two cases in Polish with the phone wording: status 0, and status 429 with a code the
// function does not know. The hint about the iPhone is expected with the Android capabilities too.
void TestMessages::apiErrorInPolishOnAPhone()
{
    QCOMPARE(apiErrorMessage(pl(), ApiException(0, ApiException::unavailable, {}), android),
             QString::fromUtf8("Nie można połączyć się z centralą. Sprawdź, czy telefon jest w tej samej sieci "
                               "Wi-Fi. Na iPhonie włącz też Sieć lokalną dla Velloquin w Ustawieniach."));
    QCOMPARE(apiErrorMessage(pl(), ApiException(429, QStringLiteral("X"), {}), android),
             QString::fromUtf8("Zbyt wiele prób. Spróbuj ponownie za kilka minut."));
}

// A code that came in a link has its own advice only when it has expired or been used. The other
// two rows expect the same sentences as apiError_data, so those failures must read as they do for
// a typed code.
void TestMessages::pairingLinkError_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("expected");
    const char *expired = "The code in the link has expired. Go back to the portal and choose Connect this computer "
                          "again.";
    QTest::newRow("expired") << 410 << "MOBILE_PAIRING_CODE_EXPIRED" << expired;
    // Used and expired codes share one sentence, since the way out is the same for both: go back
    // to the portal and get a new link.
    QTest::newRow("used") << 409 << "MOBILE_PAIRING_CODE_USED" << expired;
    QTest::newRow("invalid reads as a request failure") << 400 << "MOBILE_PAIRING_CODE_INVALID"
                                                        << "This code is not valid. Ask for a new one.";
    QTest::newRow("no answer") << 0 << "API_UNAVAILABLE" << desktopUnreachable;
}

void TestMessages::pairingLinkError()
{
    QFETCH(int, status);
    QFETCH(QString, code);
    QFETCH(QString, expected);
    QCOMPARE(pairingLinkErrorMessage(en(), ApiException(status, code, {}), windows), expected);
}

// Each failure is tied to the id of a text entry, not to a sentence, so rewording an entry leaves
// this table valid. The ids do not simply follow the enum names: unreachable reads pbxUnreachable
// and insecureAddress reads errorInsecureCalls, without the link prefix of the others. Nothing
// here loops over the enum, so a new failure needs its own row.
void TestMessages::pbxLink_data()
{
    QTest::addColumn<PbxLinkFailure>("failure");
    QTest::addColumn<QString>("id");
    QTest::newRow("unreachable") << PbxLinkFailure::unreachable << "pbxUnreachable";
    QTest::newRow("noCertificate") << PbxLinkFailure::noCertificate << "linkNoCertificate";
    QTest::newRow("certificateChanged") << PbxLinkFailure::certificateChanged << "linkCertificateChanged";
    QTest::newRow("certificateRejected") << PbxLinkFailure::certificateRejected << "linkCertificateRejected";
    QTest::newRow("httpsUnreachable") << PbxLinkFailure::httpsUnreachable << "linkHttpsUnreachable";
    QTest::newRow("insecureAddress") << PbxLinkFailure::insecureAddress << "errorInsecureCalls";
    QTest::newRow("gatewayCertificateRejected") << PbxLinkFailure::gatewayCertificateRejected
                                                << "linkGatewayCertificateRejected";
}

void TestMessages::pbxLink()
{
    QFETCH(PbxLinkFailure, failure);
    QFETCH(QString, id);
    // Four comparisons per row: two languages, each with the computer wording (true) and the phone
    // wording (false). The expected text comes from the same localisation object, so this proves
    // that the right entry is chosen, not what the entry says.
    for (const AppLocalizations *l10n : {&en(), &pl()}) {
        QCOMPARE(pbxLinkMessage(*l10n, failure, windows), l10n->deviceText(id, true));
        QCOMPARE(pbxLinkMessage(*l10n, failure, android), l10n->deviceText(id, false));
    }
}

void TestMessages::fingerprint_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("formatted");
    // Upper case in groups of four from the left, with the remainder last: ab12cd34ef splits into
    // ab12, cd34 and ef, giving "AB12 CD34 EF".
    QTest::newRow("ten characters") << "ab12cd34ef" << "AB12 CD34 EF";
    QTest::newRow("three characters") << "abc" << "ABC";
    // The length is an exact multiple of four, so this row catches a separator left behind after
    // the last group.
    QTest::newRow("eight characters") << "00ff00ff" << "00FF 00FF";
    QTest::newRow("empty") << "" << "";
}

void TestMessages::fingerprint()
{
    QFETCH(QString, text);
    QFETCH(QString, formatted);
    QCOMPARE(formatFingerprint(text), formatted);
}

// The error travels through the table as an int and phoneError() casts it back, so PhoneError
// needs no metatype declaration, unlike PbxLinkFailure. The rows name the same errors as the two
// loops in connectionErrors().
void TestMessages::phoneError_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("polish");
    QTest::newRow("microphone") << int(PhoneError::Microphone)
                                << "No access to the microphone. Allow it in the system settings."
                                << QString::fromUtf8("Brak dostępu do mikrofonu. Zezwól na niego w ustawieniach systemu.");
    QTest::newRow("registrationFailed") << int(PhoneError::RegistrationFailed)
                                        << "The PBX did not accept this phone's registration. Retrying."
                                        << QString::fromUtf8("Centrala nie przyjęła rejestracji telefonu. Trwa ponawianie.");
    QTest::newRow("connectionLost") << int(PhoneError::ConnectionLost) << "The connection to the PBX was lost."
                                    << QString::fromUtf8("Utracono połączenie z centralą.");
    QTest::newRow("callFailed") << int(PhoneError::CallFailed) << "The call could not be set up."
                                << QString::fromUtf8("Nie udało się zestawić rozmowy.");
    QTest::newRow("busy") << int(PhoneError::Busy) << "The number is busy." << QString::fromUtf8("Numer jest zajęty.");
    QTest::newRow("connectionFailed") << int(PhoneError::ConnectionFailed) << "Could not connect to the PBX."
                                      << QString::fromUtf8("Nie udało się połączyć z centralą.");
    QTest::newRow("provisioningFailed")
        << int(PhoneError::ProvisioningFailed) << "The phone could not be prepared. Check that you have a number assigned."
        << QString::fromUtf8("Nie udało się przygotować telefonu. Sprawdź, czy masz przypisany numer.");
    QTest::newRow("sessionExpired") << int(PhoneError::SessionExpired) << "The phone session expired. Turn the phone on again."
                                    << QString::fromUtf8("Sesja telefonu wygasła. Włącz telefon ponownie.");
    QTest::newRow("renewalFailed") << int(PhoneError::RenewalFailed) << "The phone session could not be renewed. Retrying."
                                   << QString::fromUtf8("Nie udało się odnowić sesji telefonu. Trwa ponawianie.");
    QTest::newRow("mediaLost") << int(PhoneError::MediaLost)
                               << "The call ended because the audio was lost. You can call again."
                               << QString::fromUtf8("Rozmowa została przerwana przez utratę dźwięku. Możesz zadzwonić ponownie.");
    QTest::newRow("wakeCallLost") << int(PhoneError::WakeCallLost) << "The call could not be answered: no connection to the PBX."
                                  << QString::fromUtf8("Nie udało się odebrać połączenia: brak łączności z centralą.");
    QTest::newRow("pbxUnreachable") << int(PhoneError::PbxUnreachable)
                                    << "No connection to the PBX. Check the internet, the phone will reconnect by itself."
                                    << QString::fromUtf8("Brak połączenia z centralą. Sprawdź internet, telefon połączy się sam.");
    // Both sentences speak of a computer, so this row depends on the Windows capabilities that
    // phoneError() passes in.
    QTest::newRow("insecureConnection")
        << int(PhoneError::InsecureConnection)
        << "The PBX did not give an encrypted, verified address for calls, so this computer does not connect to it. "
           "Ask your administrator to check the PBX."
        << QString::fromUtf8("Centrala nie podała szyfrowanego, zweryfikowanego adresu do rozmów, więc komputer się "
                             "z nią nie łączy. Poproś administratora o sprawdzenie centrali.");
    QTest::newRow("audioDevice") << int(PhoneError::AudioDevice)
                                 << "The microphone or speaker could not be opened. Check the sound devices, then call again."
                                 << QString::fromUtf8("Nie udało się otworzyć mikrofonu ani głośnika. Sprawdź urządzenia "
                                                      "dźwięku i zadzwoń ponownie.");
}

void TestMessages::phoneError()
{
    QFETCH(int, error);
    QFETCH(QString, english);
    QFETCH(QString, polish);
    QCOMPARE(phoneErrorMessage(en(), PhoneError(error), windows), english);
    QCOMPARE(phoneErrorMessage(pl(), PhoneError(error), windows), polish);
}

void TestMessages::callProgress_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("polish");
    QTest::newRow("incoming") << int(PhoneStatus::Incoming) << "Incoming call" << QString::fromUtf8("Połączenie przychodzące");
    QTest::newRow("calling") << int(PhoneStatus::Calling) << "Calling..." << "Dzwonienie...";
    QTest::newRow("answering") << int(PhoneStatus::Answering) << "Connecting..." << QString::fromUtf8("Łączenie...");
    // InCall shares its label with Answering, so the text cannot be used to tell the two states
    // apart.
    QTest::newRow("in call") << int(PhoneStatus::InCall) << "Connecting..." << QString::fromUtf8("Łączenie...");
}

void TestMessages::callProgress()
{
    QFETCH(int, status);
    QFETCH(QString, english);
    QFETCH(QString, polish);
    // The label takes no platform capabilities, so one wording per language has to fit computers
    // and phones alike.
    QCOMPARE(callProgressLabel(en(), PhoneStatus(status)), english);
    QCOMPARE(callProgressLabel(pl(), PhoneStatus(status)), polish);
}

// The result has three states. It is empty when there is no error, true when the error concerns
// the connection to the PBX, and false when it concerns a single call or the audio devices.
// Callers must therefore tell an empty result from false. A new PhoneError belongs in one of the
// two loops as well as in phoneError_data().
void TestMessages::connectionErrors()
{
    QCOMPARE(pbxConnectionError(std::nullopt), std::nullopt);
    for (PhoneError error : {PhoneError::RegistrationFailed, PhoneError::ConnectionLost, PhoneError::ConnectionFailed,
                             PhoneError::ProvisioningFailed, PhoneError::RenewalFailed, PhoneError::PbxUnreachable,
                             PhoneError::SessionExpired, PhoneError::InsecureConnection})
        QCOMPARE(pbxConnectionError(error), std::optional<bool>(true));
    // WakeCallLost sits in this group although its sentence mentions a missing connection to the
    // PBX: it reports one call that could not be answered. MediaLost likewise is about a call that
    // ended.
    for (PhoneError error : {PhoneError::Microphone, PhoneError::CallFailed, PhoneError::Busy, PhoneError::MediaLost,
                             PhoneError::WakeCallLost, PhoneError::AudioDevice})
        QCOMPARE(pbxConnectionError(error), std::optional<bool>(false));
}

void TestMessages::chatError_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("polish");
    // Status 0 is decided before the code. CHAT_READ_ONLY reads as a lost connection here, while
    // the same code with status 507 below gives the sentence about space running out.
    QTest::newRow("no answer whatever the code")
        << 0 << "CHAT_READ_ONLY" << "No connection to the PBX. Try again when it returns."
        << QString::fromUtf8("Brak połączenia z centralą. Spróbuj ponownie, gdy połączenie wróci.");
    QTest::newRow("conflict") << 409 << "COLLABORATION_CONFLICT"
                              << "Someone changed this in the meantime. The view was refreshed, try again."
                              << QString::fromUtf8("Ktoś zmienił to w międzyczasie. Odświeżono widok, spróbuj ponownie.");
    QTest::newRow("read only") << 507 << "CHAT_READ_ONLY" << "The PBX is running out of space, so chat is read-only."
                               << QString::fromUtf8("Na centrali kończy się miejsce, więc czat działa tylko do odczytu.");
    QTest::newRow("group too large") << 422 << "CHAT_GROUP_TOO_LARGE"
                                     << "This group is too large. Reduce the number of people and try again."
                                     << QString::fromUtf8("Ta grupa jest za duża. Zmniejsz liczbę osób i spróbuj ponownie.");
    // A code the app does not know still gives a usable sentence, so the server can introduce new
    // codes without an empty or raw message appearing.
    QTest::newRow("unknown code") << 500 << "CHAT_SOMETHING_NEW" << "That did not work. Try again in a moment."
                                  << QString::fromUtf8("Nie udało się tego zrobić. Spróbuj ponownie za chwilę.");
    // Codes are matched exactly as written. The lower-case spelling counts as unknown and gets the
    // same general sentence as CHAT_SOMETHING_NEW.
    QTest::newRow("case matters") << 403 << "collaboration_forbidden" << "That did not work. Try again in a moment."
                                  << QString::fromUtf8("Nie udało się tego zrobić. Spróbuj ponownie za chwilę.");
}

void TestMessages::chatError()
{
    QFETCH(int, status);
    QFETCH(QString, code);
    QFETCH(QString, english);
    QFETCH(QString, polish);
    QCOMPARE(chatErrorMessage(en(), ApiException(status, code, {})), english);
    QCOMPARE(chatErrorMessage(pl(), ApiException(status, code, {})), polish);
}

// The label has a part for messages and a part for missed calls, joined by a comma, and a count of
// zero drops its part. So 4 and 2 give "4 unread messages, 2 missed calls", while 0 and 2 give "2
// missed calls" with no comma.
void TestMessages::chatUnread_data()
{
    QTest::addColumn<QString>("language");
    // QTest checks the type of each streamed value against its column when the table is built, so
    // the counts in the rows need their qint64 casts; a bare 0 would be an int.
    QTest::addColumn<qint64>("messages");
    QTest::addColumn<qint64>("calls");
    QTest::addColumn<QString>("label");
    QTest::newRow("nothing") << "en" << qint64(0) << qint64(0) << "";
    QTest::newRow("en one message") << "en" << qint64(1) << qint64(0) << "1 unread message";
    QTest::newRow("en both") << "en" << qint64(4) << qint64(2) << "4 unread messages, 2 missed calls";
    // A single missed call is written without its number, whereas a single message keeps it, as in
    // "1 unread message".
    QTest::newRow("en calls only") << "en" << qint64(0) << qint64(1) << "Missed call";
    QTest::newRow("en two calls") << "en" << qint64(0) << qint64(2) << "2 missed calls";
    // The parts are joined as they stand, so "Missed call" keeps its capital letter after the
    // comma.
    QTest::newRow("en 3 and 1") << "en" << qint64(3) << qint64(1) << "3 unread messages, Missed call";
    QTest::newRow("pl 3 and 1") << "pl" << qint64(3) << qint64(1)
                                << QString::fromUtf8("3 nieprzeczytane wiadomości, Nieodebrane połączenie");
    // Polish has separate plural forms for 2 to 4 and for 5 and up, and the numbers 12 to 14 take
    // the second one. So 12 gives "nieprzeczytanych" although it ends in 2.
    QTest::newRow("pl 12") << "pl" << qint64(12) << qint64(0) << QString::fromUtf8("12 nieprzeczytanych wiadomości");
    // From 22 on, the last digit decides again: 22 and 23 take the same form as 3,
    // "nieprzeczytane". A rule that looked only for the values 2 to 4 would fail here.
    QTest::newRow("pl 22") << "pl" << qint64(22) << qint64(0) << QString::fromUtf8("22 nieprzeczytane wiadomości");
    QTest::newRow("pl 2 calls") << "pl" << qint64(0) << qint64(2) << QString::fromUtf8("2 nieodebrane połączenia");
    QTest::newRow("pl 5 calls") << "pl" << qint64(0) << qint64(5) << QString::fromUtf8("5 nieodebranych połączeń");
    QTest::newRow("pl one") << "pl" << qint64(1) << qint64(0) << QString::fromUtf8("1 nieprzeczytana wiadomość");
    QTest::newRow("pl few") << "pl" << qint64(23) << qint64(0) << QString::fromUtf8("23 nieprzeczytane wiadomości");
    QTest::newRow("pl many and calls") << "pl" << qint64(5) << qint64(3)
                                       << QString::fromUtf8("5 nieprzeczytanych wiadomości, 3 nieodebrane połączenia");
}

// What the password store said becomes a reason in the user's language; its own (English) words,
// with the D-Bus objects they name, never reach the sentence, and the reason is never empty.
void TestMessages::secureStoreReason_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("said");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no collection, Polish")
        << "pl" << "Object does not exist at path \u201c/org/freedesktop/secrets/collection/login\u201d"
        << "nie ma domyślnej kolekcji na hasła";
    QTest::newRow("no collection") << "en"
                                   << "Object does not exist at path \u201c/org/freedesktop/secrets/collection/login\u201d"
                                   << "it has no default collection for passwords";
    // This message also speaks of a collection, so that word alone must not lead to the reason
    // about a missing default collection; the lock has to be recognised.
    QTest::newRow("a locked collection is locked") << "en"
                                                   << "Cannot create an item in a locked collection"
                                                   << "it is locked";
    QTest::newRow("no bus") << "pl"
                            << "Cannot autolaunch D-Bus without X11 $DISPLAY"
                            << "w tej sesji nie działa żaden magazyn haseł";
    // No bus to connect to, as in the row above, and a bus on which nobody provides the service
    // are different failures, but to the user both mean that no password store is running.
    QTest::newRow("no service") << "en"
                                << "The name org.freedesktop.secrets was not provided by any .service files"
                                << "no password store is running in this session";
    QTest::newRow("refused access") << "en"
                                    << "Access to keychain denied"
                                    << "it refused access";
    // The limit named by the store is left out of the reason, which says only that the sign-in is
    // too long.
    QTest::newRow("too long") << "en"
                              << "Credential size exceeds maximum size of 2560"
                              << "the sign-in is longer than it can keep";
    // A message that fits none of the known cases becomes a general reason, that the store
    // reported an error, instead of being quoted.
    QTest::newRow("its own error") << "pl"
                                   << "Unknown error"
                                   << "zgłosił błąd";
    // A lone space counts as nothing said, so checking the text for zero length is not enough.
    QTest::newRow("nothing said") << "en"
                                  << " "
                                  << "it gave no reason";
    QTest::newRow("nothing said, Polish") << "pl"
                                          << ""
                                          << "nie podał powodu";
}

void TestMessages::secureStoreReason()
{
    QFETCH(QString, language);
    QFETCH(QString, said);
    // The vq:: prefix is required: inside the class the slot of the same name hides the free
    // function, and the slot takes no arguments. QTEST fetches the expected value from the
    // "reason" column itself, which is why there is no QFETCH for it.
    QTEST(vq::secureStoreReason(lookupAppLocalizations(language), said), "reason");
}

void TestMessages::chatUnread()
{
    QFETCH(QString, language);
    QFETCH(qint64, messages);
    QFETCH(qint64, calls);
    QFETCH(QString, label);
    // The language is a column here, so the localisation is looked up for each row instead of
    // through en() or pl().
    QCOMPARE(chatUnreadLabel(lookupAppLocalizations(language), messages, calls), label);
}

// onDevice ties a localisation to a platform, and the DeviceCopy it returns then picks the
// computer or phone variant of each text. The checks mix languages and platforms to show that the
// two choices are independent.
void TestMessages::deviceWording()
{
    const DeviceCopy desktop = onDevice(en(), windows);
    const DeviceCopy phone = onDevice(pl(), android);
    // Without capabilities, onDevice has to choose the platform by itself, so this check fails in
    // a build whose default is a phone.
    QVERIFY(onDevice(en()).desktop()); // this build is the desktop edition
    QCOMPARE(desktop.contentLimitedNotice(QStringLiteral("March 5")),
             QStringLiteral("This computer sees chat and files from March 5."));
    QCOMPARE(phone.contentLimitedNotice(QStringLiteral("5 marca")),
             QStringLiteral("Ten telefon widzi czat i pliki od 5 marca."));
    // The second argument looks like a placeholder and must come out unchanged. Text that has been
    // inserted may not be searched for placeholders again, or a value containing braces would
    // corrupt the sentence.
    QCOMPARE(desktop.pairLinkReplaces(QStringLiteral("+48 600 123 456"), QStringLiteral("{next}")),
             QStringLiteral("This computer is connected to number +48 600 123 456. Connect it to {next}? The "
                            "previous connection will be replaced."));
    QCOMPARE(desktop.contentConfirmPhoneMany(QStringLiteral("Pixel, iPad")),
             QStringLiteral("Older conversations appear once this computer is confirmed on one of these devices: "
                            "Pixel, iPad."));
    QCOMPARE(phone.languageSystem(), QStringLiteral("Jak w telefonie"));
    QCOMPARE(onDevice(pl(), windows).chatVoiceDenied(),
             QString::fromUtf8("Velloquin nie ma dostępu do mikrofonu. Włącz go w ustawieniach systemu."));
    // macOS counts as a computer and iOS, below, as a phone. The two notes differ in more than the
    // name of the device: the computer takes calls while the app is running, the phone even with
    // the app closed.
    QCOMPARE(onDevice(en(), PlatformCapabilities{AppOs::macos}).historyConnectingNote(),
             QStringLiteral("Once this computer is connected, you can answer calls while Velloquin is running."));
    QCOMPARE(onDevice(en(), PlatformCapabilities{AppOs::ios}).historyConnectingNote(),
             QStringLiteral("Once the phone is connected, you can answer calls even with the app closed."));
}

// Creates a QCoreApplication without a GUI, so these text checks also run where there is no
// display.
QTEST_GUILESS_MAIN(TestMessages)
#include "test_messages.moc"
