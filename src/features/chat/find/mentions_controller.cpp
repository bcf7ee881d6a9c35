#include "features/chat/find/mentions_controller.h"

#include "core/detached_task.h"
#include "core/ui_thread.h"
#include "features/chat/data/chat_api.h"
#include "features/chat/data/collaboration_controller.h"
#include "features/chat/sync/chat_state.h"

namespace vq {

MentionsController::MentionsController(Dependencies dependencies)
    : m_deps(std::move(dependencies))
{
    VQ_ASSERT_UI_THREAD();
    if (m_deps.api)
        connect(m_deps.api, &ObservableBase::changed, this, &MentionsController::rebuildIfChanged);
    if (m_deps.collaboration)
        connect(m_deps.collaboration, &CollaborationController::stateChanged, this,
                &MentionsController::rebuildIfChanged);
    if (m_deps.bus) {
        connect(m_deps.bus, &ChatBus::delta_, this, [this](const ChatDelta &delta) {
            const auto *changed = std::get_if<MessageChanged>(&delta);
            if (!changed || !m_actor)
                return;
            for (const ActorRef &mentioned : changed->message.mentions) {
                if (mentioned.id == *m_actor) {
                    runDetached(load(), "Reading the mentions");
                    return;
                }
            }
        });
    }
    rebuild();
}

MentionsController::~MentionsController() = default;

std::optional<QString> MentionsController::ownActorId() const
{
    if (!m_deps.collaboration)
        return std::nullopt;
    const auto &status = m_deps.collaboration->state().status;
    if (status && status->actor)
        return status->actor->id;
    return std::nullopt;
}

void MentionsController::rebuildIfChanged()
{
    const std::shared_ptr<ChatApi> api = m_deps.api ? m_deps.api->value() : nullptr;
    if (api == m_api && ownActorId() == m_actor)
        return;
    rebuild();
}

void MentionsController::rebuild()
{
    m_api = m_deps.api ? m_deps.api->value() : nullptr;
    m_actor = ownActorId();
    const RequestTicket build = m_builds.next();
    setState(MentionsState{});
    QMetaObject::invokeMethod(
        this,
        [this, build] {
            if (build.isCurrent())
                runDetached(load(), "Reading the mentions");
        },
        Qt::QueuedConnection);
}

void MentionsController::setState(MentionsState state)
{
    if (state == m_state)
        return;
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

Task<> MentionsController::load()
{
    const std::shared_ptr<ChatApi> api = m_api;
    if (!api)
        co_return;
    // Loads are not queued: when two overlap, the later answer wins; a rebuild drops both.
    const RequestTicket build = m_builds.current();
    try {
        const MentionPage page = co_await build(api->mentions());
        setState(m_state.copyWith([&](MentionsState &s) {
            s.items = page.items;
            s.unread = page.unread;
            s.loading = false;
            s.failed = false;
            s.offline = false;
        }));
    } catch (const ApiException &error) {
        setState(m_state.copyWith([&](MentionsState &s) {
            s.loading = false;
            s.offline = error.statusCode() == 0;
            s.failed = s.items.isEmpty();
        }));
    }
}

void MentionsController::markRead(const MentionItem &item)
{
    if (item.read)
        return;
    const QString messageId = item.message.id;
    setState(m_state.copyWith([&](MentionsState &s) {
        s.unread = std::max<qint64>(0, s.unread - 1);
        for (MentionItem &listed : s.items) {
            if (listed.message.id == messageId)
                listed.read = true;
        }
    }));
    if (m_api)
        runDetached(reportRead(m_api, messageId, m_builds.current()), "Marking a mention read");
}

Task<> MentionsController::reportRead(std::shared_ptr<ChatApi> api, QString messageId, RequestTicket build)
{
    try {
        const std::optional<QStringList> ids = QStringList{messageId};
        const qint64 unread = co_await build(api->readMentions(ids));
        setState(m_state.copyWith([&](MentionsState &s) { s.unread = unread; }));
    } catch (const ApiException &) {
        // The local mark stays; the next load shows what the PBX holds.
    }
}

Task<> MentionsController::markAllRead()
{
    const std::shared_ptr<ChatApi> api = m_api;
    if (!api)
        co_return;
    const RequestTicket build = m_builds.current();
    const qint64 unread = co_await build(api->readMentions());
    setState(m_state.copyWith([&](MentionsState &s) {
        for (MentionItem &item : s.items)
            item.read = true;
        s.unread = unread;
    }));
}

const Provider<MentionsController> mentionsProvider{"mentionsProvider", [](Scope &scope) {
                                                        MentionsController::Dependencies deps;
                                                        deps.api = &scope.read(chatApiProvider);
                                                        deps.collaboration = &scope.read(collaborationProvider);
                                                        deps.bus = &scope.read(chatBusProvider);
                                                        return std::make_shared<MentionsController>(std::move(deps));
                                                    }};

} // namespace vq
