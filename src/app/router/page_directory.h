#pragma once
// Where the QML file of each page is: every *.qml of the module, found by its type name.

#include <QHash>
#include <QString>
#include <QUrl>

namespace vq {

class PageDirectory {
public:
    // Scans the module's resources (":/qt/qml/Velloquin").
    PageDirectory();
    explicit PageDirectory(const QString &resourceRoot);

    // The file of a page type, or an empty URL when the module has none of that name.
    QUrl find(const QString &typeName) const;

private:
    QHash<QString, QUrl> m_files;
};

} // namespace vq
