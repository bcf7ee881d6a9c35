/*
 * Turns a module name into a library path beside the running code, loads that library on first
 * request and looks up entry points in it.
 */
#include "core/module_loader.h"

#include "core/ui_thread.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>

#include <memory>

#ifndef Q_OS_WIN
#include <dlfcn.h>
#endif

namespace vq {

namespace {

QString codeFolder()
{
#ifndef Q_OS_WIN
    // Asks the dynamic linker which file holds the address of modulePath, as the program itself
    // may sit in another folder; the program's folder is the fallback.
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void *>(&modulePath), &info) != 0 && info.dli_fname)
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
#endif
    return QCoreApplication::applicationDirPath();
}

} // namespace

QString modulePath(const QString &name)
{
#ifdef Q_OS_WIN
    const QString file = QStringLiteral("vq_%1.dll").arg(name);
#else
    const QString file = QStringLiteral("libvq_%1.so").arg(name);
#endif
    return QDir(codeFolder()).filePath(file);
}

QFunctionPointer moduleEntry(const QString &name, const char *entry)
{
    // The table below has no lock, so calls must stay on one thread.
    VQ_ASSERT_UI_THREAD();
    // One loader per module for the process: the libraries are never unloaded.
    static QHash<QString, std::shared_ptr<QLibrary>> loaded;
    std::shared_ptr<QLibrary> &library = loaded[name];
    if (!library)
        library = std::make_shared<QLibrary>(modulePath(name));
    // A library that failed to load stays in the table unloaded, so the next call for it tries
    // again.
    if (!library->isLoaded() && !library->load())
        throw ModuleError(
            QStringLiteral("The module %1 could not be loaded: %2").arg(name, library->errorString()).toStdString());
    const QFunctionPointer function = library->resolve(entry);
    if (!function)
        throw ModuleError(
            QStringLiteral("The module %1 has no entry %2").arg(name, QString::fromLatin1(entry)).toStdString());
    return function;
}

} // namespace vq
