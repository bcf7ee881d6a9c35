#pragma once
// What the phone dock at the foot of the desktop's list columns does with its dial box: a keypad key
// typed into the box's text at its selection, the keypad's filter, and what dialling the box's text
// calls (a number as it stands, or the first colleague whose name or number matches a name).

#include "features/contacts/directory_records.h"

#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace vq {

// The dial box's text and selection; a negative end marks a box that never had a selection.
struct DialBoxValue {
    QString text;
    int selectionStart = -1;
    int selectionEnd = -1;
    friend bool operator==(const DialBoxValue &, const DialBoxValue &) = default;
};

// The key's character in place of the selection (the end of the text for a box never focused), the
// caret collapsed right after it.
DialBoxValue pressDockKey(const DialBoxValue &value, QChar key);

// What the keypad's box takes from typed or pasted text: digits, "+", "*", "#" and blanks.
QString keypadFiltered(const QString &text);

struct DockCall {
    QString number;
    std::optional<QString> name;
    friend bool operator==(const DockCall &, const DockCall &) = default;
};
struct DockNobodyFound {
    friend bool operator==(const DockNobodyFound &, const DockNobodyFound &) = default;
};
// Nothing to dial (a blank box), a call, or a name that matches no colleague.
using DockDial = std::variant<std::monostate, DockCall, DockNobodyFound>;

// The box's text holding a letter is a name: the first colleague in the list (never the user) whose
// display name or primary number matches it. Anything else is dialled as it stands, trimmed.
DockDial dockDialTarget(const QString &text, const QList<TeamMember> &team);

} // namespace vq
