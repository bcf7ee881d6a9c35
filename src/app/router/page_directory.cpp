/*
 * Indexes the QML files under a resource folder by type name, in one scan at construction.
 */
#include "app/router/page_directory.h"

#include <QDirIterator>
#include <QFileInfo>

namespace vq {

PageDirectory::PageDirectory()
    : PageDirectory(QStringLiteral(":/qt/qml/Velloquin"))
{
}

PageDirectory::PageDirectory(const QString &resourceRoot)
{
    QDirIterator it(resourceRoot, {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Folders are not part of the key, so of two files with one name the later replaces the
        // earlier. ":/qt/x.qml" becomes "qrc:/qt/x.qml".
        m_files.insert(QFileInfo(path).completeBaseName(), QUrl(QStringLiteral("qrc") + path));
    }
}

QUrl PageDirectory::find(const QString &typeName) const { return m_files.value(typeName); }

} // namespace vq
