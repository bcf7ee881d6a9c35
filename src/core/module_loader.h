#pragma once
// What the first page does not need stays out of the program's start: such a part is a module of its
// own, a shared object beside the application's code (libvq_<name>.so) that is loaded the first time
// something asks for it, so that a start maps neither it nor the libraries it links. The module and the
// area that uses it agree on a header of plain virtual classes and an `extern "C"` entry point; the area
// declares the entry's type and asks this loader for it. A module stays loaded to the end of the process.

#include <QString>
#include <QtGlobal>

#include <stdexcept>

namespace vq {

class ModuleError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The entry point `entry` of the module `name`, loading the module the first time. Throws ModuleError
// when the module cannot be loaded or has no such entry. UI thread.
QFunctionPointer moduleEntry(const QString &name, const char *entry);

// The file of the module `name`: beside the shared object that holds this code (the application library,
// or the core library of a development build); beside the program on Windows.
QString modulePath(const QString &name);

} // namespace vq
