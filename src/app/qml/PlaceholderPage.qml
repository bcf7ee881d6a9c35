import QtQuick
import Velloquin

// Stands for a page that is not built yet: its title in the language in force, and in the other one.
Rectangle {
    id: placeholder

    readonly property var titles: ({
        "OfflineScreen": ["Brak połączenia", "Offline"],
        "ConnectScreen": ["Połącz", "Connect"],
        "ScanScreen": ["Skanuj kod", "Scan code"],
        "AddressScreen": ["Adres centrali", "PBX address"],
        "ConfirmPairingScreen": ["Potwierdź parowanie", "Confirm pairing"],
        "PairingLinkScreen": ["Link parowania", "Pairing link"],
        "LoginScreen": ["Zaloguj się", "Sign in"],
        "ChatListScreen": ["Czat", "Chat"],
        "NewGroupScreen": ["Nowa grupa", "New group"],
        "ChatSearchScreen": ["Szukaj", "Search"],
        "ConversationScreen": ["Rozmowa", "Conversation"],
        "ConversationDetailsScreen": ["Szczegóły rozmowy", "Conversation details"],
        "ThreadScreen": ["Wątek", "Thread"],
        "FilesRootScreen": ["Pliki", "Files"],
        "FolderScreen": ["Folder", "Folder"],
        "TrashScreen": ["Kosz", "Trash"],
        "HistoryScreen": ["Historia", "History"],
        "VoicemailScreen": ["Poczta", "Voicemail"],
        "QueuesScreen": ["Kolejki", "Queues"],
        "ContactsScreen": ["Kontakty", "Contacts"],
        "ConferencesScreen": ["Konferencje", "Conferences"],
        "DialerScreen": ["Klawiatura", "Keypad"],
        "AccountScreen": ["Konto", "Account"],
        "CallScreen": ["Połączenie", "Call"],
        "TransferScreen": ["Przekaż", "Transfer"]
    })
    readonly property var title: titles[AppRouter.page] || [AppRouter.page, AppRouter.page]
    readonly property bool polish: Texts.language === "pl"

    color: PbxTheme.colors.background

    Column {
        anchors.centerIn: parent
        spacing: 4

        PbxText {
            anchors.horizontalCenter: parent.horizontalCenter
            textStyle: PbxTheme.type.headlineSmall
            text: placeholder.polish ? placeholder.title[0] : placeholder.title[1]
        }
        PbxText {
            anchors.horizontalCenter: parent.horizontalCenter
            textStyle: PbxTheme.type.lead
            text: placeholder.polish ? placeholder.title[1] : placeholder.title[0]
        }
        PbxText {
            anchors.horizontalCenter: parent.horizontalCenter
            textStyle: PbxTheme.type.technical
            color: PbxTheme.colors.textMuted
            text: AppRouter.visibleLocation
        }
    }
}
