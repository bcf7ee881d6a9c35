#pragma once
// The one-thread rule, checked: the scope, the controllers and everything they own run on the UI
// thread (the thread of the application object); other threads hand work over through a queued call.
// assertUiThread() stops a debug build that breaks the rule; a release build checks nothing.

#include <QCoreApplication>
#include <QThread>

namespace vq {

inline bool onUiThread()
{
    const auto *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

#define VQ_ASSERT_UI_THREAD() Q_ASSERT_X(::vq::onUiThread(), Q_FUNC_INFO, "called off the UI thread")

} // namespace vq
