#pragma once
// Keeps a QML engine off the network. Everything the views draw comes from local files, resources and
// the application's own C++ models; an address that reaches the engine from outside (an image in text
// drawn as markup by mistake, a source bound to a server's value) must not turn into a request that
// leaves the pinned link and tells a stranger that, when and from where a message was read. So the
// engine's network access refuses every request whose scheme is not local, whatever asked for it.

#include <QUrl>

class QQmlEngine;

namespace vq {

// Schemes the engine may still read: resources, local files and inline data.
bool isLocalQmlUrl(const QUrl &url);

// Gives the engine a network access that answers every remote request with an error at once, without
// opening a connection. Call it before the engine loads anything (its network access is made on first
// use and kept).
void guardQmlNetwork(QQmlEngine &engine);

} // namespace vq
