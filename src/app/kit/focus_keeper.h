#pragma once
// Keeps the keyboard focus of a window on something a keyboard user can act on, by one rule in one
// place: when a page opens (`page` is set to its root) the focus goes to its first element in the Tab
// order; when the focus falls on nothing (the item that had it was hidden, disabled or destroyed, a
// dialog closed, a page was swapped) it goes back to the last element that had it and is still shown
// (the opener of a closed dialog), or else to the page's first element.
//
//     PbxFocusKeeper { page: area.item }
//
// It also places an item among its siblings, which QML cannot do, so that a list's current row comes
// between its header and footer in the Tab order.

#include <QObject>
#include <QPointer>
#include <QQuickItem>

namespace vq {

class FocusKeeper : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *page READ pageObject WRITE setPage NOTIFY pageChanged)
    Q_PROPERTY(QQuickItem *window READ windowItem WRITE setWindowItem NOTIFY windowItemChanged)
public:
    explicit FocusKeeper(QObject *parent = nullptr);

    QQuickItem *page() const { return m_page; }
    QObject *pageObject() const { return m_page; }
    // An item (a loader's item); anything else is no page.
    void setPage(QObject *page);
    // Any item of the window the keeper looks after.
    QQuickItem *windowItem() const { return m_windowItem; }
    void setWindowItem(QQuickItem *item);

    // Whether an item is a sensible place for the keyboard focus: shown, enabled, and a stop of the Tab
    // order (or the item such a focus scope gives the focus to), or a text field.
    static bool useful(const QQuickItem *item);
    // The page's first useful element in the Tab order, or null.
    static QQuickItem *firstIn(QQuickItem *page);

    // Places item just after (before) sibling among their parent's children, which is also the Tab order.
    Q_INVOKABLE static void stackAfter(QQuickItem *item, QQuickItem *sibling);
    Q_INVOKABLE static void stackBefore(QQuickItem *item, QQuickItem *sibling);
    // Gives the page its first element now (what opening a page does).
    Q_INVOKABLE bool focusPage();

Q_SIGNALS:
    void pageChanged();
    void windowItemChanged();

private:
    void watch(QQuickWindow *window);
    void focusChanged();
    void check();

    QPointer<QQuickItem> m_page;
    QPointer<QQuickItem> m_windowItem;
    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_focusConnection;
    // The last useful items that had the focus, newest last.
    QList<QPointer<QQuickItem>> m_history;
    bool m_checkQueued = false;
    bool m_pageQueued = false;
};

} // namespace vq
