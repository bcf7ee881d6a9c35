#include "app/kit/focus_keeper.h"

#include <QQuickWindow>
#include <QTimer>

namespace vq {

namespace {

constexpr qsizetype historyLength = 16;

bool shownAndEnabled(const QQuickItem *item) { return item && item->isVisible() && item->isEnabled(); }

bool textInput(const QQuickItem *item) { return item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"); }

// Whether the focus on an item was meant: shown and enabled, and not a loader or a list view that kept
// it when the item inside that had it went away. A view may give it to an item of its own that takes
// keys without being a Tab stop (a page's key scope).
bool held(const QQuickItem *item)
{
    return shownAndEnabled(item) && !item->inherits("QQuickLoader") && !item->inherits("QQuickFlickable");
}

// The focus sits in a popup (a dialog, a menu): the popup looks after it.
bool inPopup(const QQuickItem *item)
{
    for (const QQuickItem *i = item; i; i = i->parentItem()) {
        if (i->inherits("QQuickPopupItem") || i->inherits("QQuickOverlay"))
            return true;
    }
    return false;
}

} // namespace

FocusKeeper::FocusKeeper(QObject *parent)
    : QObject(parent)
{
}

void FocusKeeper::setPage(QObject *object)
{
    auto *page = qobject_cast<QQuickItem *>(object);
    if (page == m_page)
        return;
    m_page = page;
    Q_EMIT pageChanged();
    if (page) {
        watch(page->window());
        connect(page, &QQuickItem::windowChanged, this, [this](QQuickWindow *window) { watch(window); });
    }
    m_pageQueued = true;
    QTimer::singleShot(0, this, [this] { focusPage(); });
}

void FocusKeeper::setWindowItem(QQuickItem *item)
{
    if (item == m_windowItem)
        return;
    m_windowItem = item;
    Q_EMIT windowItemChanged();
    if (item) {
        watch(item->window());
        connect(item, &QQuickItem::windowChanged, this, [this](QQuickWindow *window) { watch(window); });
    }
}

bool FocusKeeper::useful(const QQuickItem *item)
{
    if (!shownAndEnabled(item))
        return false;
    if (textInput(item))
        return true;
    // A stop of the Tab order, or the item such a focus scope hands the focus to (a list's row).
    for (const QQuickItem *i = item; i; i = i->parentItem()) {
        if (i->activeFocusOnTab())
            return true;
        if (i->isFocusScope())
            return false;
    }
    return false;
}

QQuickItem *FocusKeeper::firstIn(QQuickItem *page)
{
    if (!page || !page->isVisible())
        return nullptr;
    // The Tab order runs through the tree from the page on; the first stop still inside it.
    QQuickItem *item = page->nextItemInFocusChain(true);
    QQuickItem *first = item;
    while (item && page->isAncestorOf(item)) {
        if (useful(item))
            return item;
        item = item->nextItemInFocusChain(true);
        if (item == first)
            break;
    }
    return nullptr;
}

void FocusKeeper::stackAfter(QQuickItem *item, QQuickItem *sibling)
{
    if (item && sibling && item != sibling && item->parentItem() == sibling->parentItem())
        item->stackAfter(sibling);
}

void FocusKeeper::stackBefore(QQuickItem *item, QQuickItem *sibling)
{
    if (item && sibling && item != sibling && item->parentItem() == sibling->parentItem())
        item->stackBefore(sibling);
}

bool FocusKeeper::focusPage()
{
    if (!m_page || !m_window)
        return false;
    QQuickItem *current = m_window->activeFocusItem();
    // Something of the page already has it (the row that opened the page, or what the page chose to
    // give it to), or a dialog does.
    if (current && held(current) && m_page->isAncestorOf(current)) {
        m_pageQueued = false;
        return true;
    }
    if (current && inPopup(current) && current->isVisible()) {
        m_pageQueued = false;
        return false;
    }
    QQuickItem *first = firstIn(m_page);
    if (!first)
        return false; // Tried again when the page's content comes.
    m_pageQueued = false;
    first->forceActiveFocus(Qt::OtherFocusReason);
    return true;
}

void FocusKeeper::watch(QQuickWindow *window)
{
    if (!window || window == m_window)
        return;
    disconnect(m_focusConnection);
    m_window = window;
    m_focusConnection = connect(window, &QQuickWindow::activeFocusItemChanged, this, &FocusKeeper::focusChanged);
    connect(window, &QQuickWindow::afterAnimating, this, [this] {
        if (m_pageQueued)
            focusPage();
    });
    focusChanged();
}

void FocusKeeper::focusChanged()
{
    if (!m_window)
        return;
    QQuickItem *current = m_window->activeFocusItem();
    if (current && useful(current)) {
        m_history.removeAll(QPointer<QQuickItem>(current));
        m_history.removeAll(QPointer<QQuickItem>());
        m_history.append(current);
        if (m_history.size() > historyLength)
            m_history.removeFirst();
        return;
    }
    // Judged once the change settles: a page swap or a closing dialog moves the focus several times.
    if (!m_checkQueued) {
        m_checkQueued = true;
        QTimer::singleShot(0, this, [this] { check(); });
    }
}

void FocusKeeper::check()
{
    m_checkQueued = false;
    if (!m_window || !m_window->isVisible())
        return;
    QQuickItem *current = m_window->activeFocusItem();
    if (current && (useful(current) || (inPopup(current) && current->isVisible())))
        return;
    // Not on nothing: an item a view gave the focus to on purpose (a page's key scope).
    const bool nothing = !current || current == m_window->contentItem() || !held(current)
        || (m_page && (current == m_page || current->isAncestorOf(m_page)));
    if (!nothing)
        return;
    for (qsizetype i = m_history.size() - 1; i >= 0; --i) {
        QQuickItem *item = m_history.at(i);
        if (item && useful(item) && item != current) {
            item->forceActiveFocus(Qt::OtherFocusReason);
            return;
        }
    }
    if (QQuickItem *first = firstIn(m_page))
        first->forceActiveFocus(Qt::OtherFocusReason);
    else if (QQuickItem *first = firstIn(m_window->contentItem()))
        first->forceActiveFocus(Qt::OtherFocusReason);
}

} // namespace vq
