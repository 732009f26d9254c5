// Putting a new program file in place without ever showing a half-written one.
//
// The new file is created exclusively (never an existing file or link) in the
// folder of the program it replaces, readable only by its owner while it is
// written. Installing it flushes it to the disk, makes it executable and
// renames it over the old program in one step, so at every instant the
// program's name holds either the old file or the whole new one. A temporary
// file that is not installed is removed when its object goes (where the
// system allows, Qt keeps it without any name until it is installed).
#pragma once

#include <QString>
#include <QTemporaryFile>

#include <memory>

namespace Install {
// Mode of an installed program: rwxr-xr-x.
inline constexpr int kProgramMode = 0755;

// A new, empty, open temporary file in `folder`; null, with the system's
// reason in `failure`, when it cannot be created.
std::unique_ptr<QTemporaryFile> CreateTemporary(const QString &folder, QString &failure);

// Makes `file` the program at `target` (same folder). False, with the reason
// in `failure`, when it could not: `target` is then as it was.
bool ReplaceAtomically(QTemporaryFile &file, const QString &target, QString &failure);
} // namespace Install
