#pragma once
// The text of one member of a JSON object as it stands in the object's text, found without building
// the document again. The chat keeps the server's own text of a message it received in its cache
// instead of writing the parsed record out again, which is most of the cost of storing a burst.

#include <QByteArrayView>

namespace vq {

// The value of the top-level member named key of the object in json, exactly as written; empty when
// json is not an object or has no such member. Meant for text that already parsed as JSON: text that
// does not parse gives an unspecified span of it or an empty one, never a read outside it.
QByteArrayView rawMember(QByteArrayView json, QByteArrayView key);

} // namespace vq
