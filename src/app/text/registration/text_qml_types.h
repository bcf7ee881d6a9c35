#pragma once
// QML registration of the texts: the singleton Texts and the catalogue type it hands out.

#include "app/kit/registration/from_scope.h"
#include "app/text/texts.h"

#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroQml>

namespace vq::qml {

struct TextsForeign {
    Q_GADGET
    QML_FOREIGN(vq::Texts)
    QML_NAMED_ELEMENT(Texts)
    QML_SINGLETON
public:
    static vq::Texts *create(QQmlEngine *engine, QJSEngine *)
    {
        // Texts.select() hands QML a task it can wait on with .then().
        static const bool registered = (QCoro::Qml::registerTypes(), true);
        Q_UNUSED(registered);
        return fromScope(engine, textsProvider);
    }
};

struct CatalogueForeign {
    Q_GADGET
    QML_FOREIGN(vq::Catalogue)
    QML_NAMED_ELEMENT(Catalogue)
    QML_UNCREATABLE("Read Texts.l10n")
};

} // namespace vq::qml
