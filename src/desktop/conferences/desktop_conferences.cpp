// The conferences page's model: the conferences screen's rooms, reads and calls, with the desktop
// page's layout, chosen room and spoken row labels.
#include "desktop/conferences/desktop_conferences.h"

#include "app/text/texts.h"
#include "core/scope/scope.h"
#include "core/ui_thread.h"
#include "desktop/history/desktop_calls_area.h"
#include "desktop/history/desktop_history.h"
#include "features/chat/data/collab_store_provider.h"
#include "features/conferences/conference_rooms.h"
#include "features/phone/phone_controller.h"
#include "l10n/app_localizations.h"

#include <QPointer>
#include <QQmlEngine>

namespace vq {

DesktopConferencesViewModel::DesktopConferencesViewModel(QObject *parent)
    : QObject(parent)
    , m_rooms(new ConferencesScreenModel(this))
{
    VQ_ASSERT_UI_THREAD();
    // The rows, the selection and the widths are computed from the rooms model on each read, so
    // its changes are passed on for QML to read them again.
    connect(m_rooms, &ConferencesScreenModel::changed, this, &DesktopConferencesViewModel::changed);
}

void DesktopConferencesViewModel::componentComplete()
{
    auto *engine = qmlEngine(this);
    // m_texts also marks that the inputs are set: a second call does nothing, and rooms() and
    // selected() stay empty before the first.
    if (!engine || m_texts)
        return;
    Scope &scope = Scope::of(*engine);
    m_texts = &scope.read(textsProvider);
    m_rooms->setInputs(ConferencesScreenModel::Inputs{scope.read(collabSessionProvider),
                                                      scope.read(phoneControllerProvider), *m_texts});
}

void DesktopConferencesViewModel::setPageWidth(double width)
{
    // qFuzzyCompare is unreliable when one side is 0, as m_pageWidth is at the start, so both
    // sides are shifted by 1.
    if (qFuzzyCompare(width + 1, m_pageWidth + 1))
        return;
    m_pageWidth = width;
    Q_EMIT layoutChanged();
    // The panel and list widths and the column flags depend on the page width but notify through
    // changed; layoutChanged covers pageWidth alone.
    Q_EMIT changed();
}

void DesktopConferencesViewModel::setSelectedId(const QString &id)
{
    if (id == m_selectedId)
        return;
    // The id is kept even if the list does not hold it: selected() is then empty and the panel
    // hidden until a list with that room arrives.
    m_selectedId = id;
    Q_EMIT changed();
}

// Needs m_texts and an index inside the current list; rooms() and selected() check both before
// they call it.
QVariantMap DesktopConferencesViewModel::rowOf(int index) const
{
    const ConferenceRoom &room = m_rooms->list().valueOrEmpty().at(index);
    const AppLocalizations &l10n = m_texts->l10n()->l10n();
    const QString limit = QString::number(room.maxParticipants);
    // The spoken label joins the name, the number with its limit and, for a protected room, the
    // PIN note.
    QStringList label{room.name,
                      l10n.text(u"conferencesNumberLimit",
                                {{QStringLiteral("number"), room.number}, {QStringLiteral("limit"), limit}})};
    if (room.pinRequired)
        label << l10n.text(u"conferencesRequiresPin");
    return QVariantMap{{QStringLiteral("id"), room.id},
                       {QStringLiteral("name"), room.name},
                       {QStringLiteral("number"), room.number},
                       {QStringLiteral("pin"), room.pinRequired},
                       {QStringLiteral("limit"), l10n.conferenceRoomLimit(room.maxParticipants)},
                       {QStringLiteral("label"), label.join(QStringLiteral(", "))}};
}

QVariantList DesktopConferencesViewModel::rooms() const
{
    QVariantList out;
    if (!m_texts)
        return out;
    const qsizetype count = m_rooms->list().valueOrEmpty().size();
    for (qsizetype i = 0; i < count; ++i)
        out.append(rowOf(int(i)));
    return out;
}

QVariantMap DesktopConferencesViewModel::selected() const
{
    if (!m_texts || m_selectedId.isEmpty())
        return {};
    // The room is looked up on each read, so one that leaves the list also closes the panel,
    // without the id being cleared.
    const QList<ConferenceRoom> &rooms = m_rooms->list().valueOrEmpty();
    for (qsizetype i = 0; i < rooms.size(); ++i) {
        if (rooms.at(i).id == m_selectedId)
            return rowOf(int(i));
    }
    return {};
}

bool DesktopConferencesViewModel::panelShown() const { return !selected().isEmpty(); }

double DesktopConferencesViewModel::panelWidth() const
{
    return panelShown() ? desktopConferencePanelWidth(m_pageWidth) : 0;
}

double DesktopConferencesViewModel::listWidth() const
{
    // The divider before the panel takes one pixel of the list's side.
    return panelShown() ? m_pageWidth - panelWidth() - 1 : m_pageWidth;
}

// The columns depend on the width left to the list, so opening the panel can hide them: a page of
// 1000 with a panel of 300 leaves the list 699.
bool DesktopConferencesViewModel::participantsShown() const { return conferenceColumns(listWidth()).participants; }

bool DesktopConferencesViewModel::accessShown() const { return conferenceColumns(listWidth()).access; }

bool DesktopConferencesViewModel::canCall() const { return m_rooms->canCall(); }

QString DesktopConferencesViewModel::shows() const { return m_rooms->shows(); }

QString DesktopConferencesViewModel::failure() const { return m_rooms->failure(); }

void DesktopConferencesViewModel::reload() { m_rooms->reload(); }

void DesktopConferencesViewModel::join(const QString &id) { m_rooms->join(id); }

void DesktopConferencesViewModel::startAdHoc() { m_rooms->startAdHoc(); }

bool DesktopConferencesViewModel::copyNumber(const QString &number)
{
    if (number.isEmpty())
        return false;
    // The QPointer turns null if this model is destroyed, so the helper does not hold a dangling
    // pointer.
    return copyCallNumber(QPointer<QObject>(this), number);
}

} // namespace vq
