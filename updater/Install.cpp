/*
 * Creates the new program's temporary file beside its target and later puts it in the target's
 * place. CreateTemporary must come first: ReplaceAtomically takes the same open QTemporaryFile,
 * writes its data to disk, marks it executable, renames it over the target and then writes the
 * folder entry to disk. Auto-removal is switched off only after the rename succeeds, so each
 * failing path leaves the temporary file to be removed with its object.
 */
#include "Install.h"

#include "platform/FileWrite.h"

#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Makes the rename itself survive a power loss.
void syncFolder(const QString &folder)
{
    // O_DIRECTORY makes the open fail unless the path is a folder; a failure only skips the sync,
    // because the rename has already happened.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}
} // namespace

std::unique_ptr<QTemporaryFile> Install::CreateTemporary(const QString &folder, QString &failure)
{
    // QTemporaryFile creates with O_EXCL and mode 0600.
    auto file = std::make_unique<QTemporaryFile>(folder + QStringLiteral("/.qv3.update-XXXXXX"));
    file->setAutoRemove(true);
    if (!file->open()) {
        failure = file->errorString();
        return nullptr;
    }
    return file;
}

bool Install::ReplaceAtomically(QTemporaryFile &file, const QString &target, QString &failure)
{
    const int fd = file.handle();
    // The data must reach the disk before the name points at it, or a crash could leave the target
    // naming an incomplete file.
    if (!file.flush() || fd < 0 || ::fsync(fd) != 0) {
        failure = QStringLiteral("The new program could not be written: ") + FileWrite::LastSystemError();
        return false;
    }
    if (::fchmod(fd, kProgramMode) != 0) {
        failure = QStringLiteral("The new program could not be made executable: ") + FileWrite::LastSystemError();
        return false;
    }
    // Not QFile::rename: where a rename fails it copies, and a copy is not atomic.
    if (std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(target).constData()) != 0) {
        failure = QStringLiteral("The program could not be replaced: ") + FileWrite::LastSystemError();
        return false;
    }
    // The temporary name no longer exists after the rename, so the object must not treat the
    // installed program as its own to remove.
    file.setAutoRemove(false);
    file.close();
    syncFolder(QFileInfo(target).absolutePath());
    return true;
}
