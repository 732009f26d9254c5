// Writing bytes to a file so that a failure says why.
//
// A buffered write that the system cuts short (a full disk, a file-size limit)
// reaches the caller as a short count with no reason ("Unknown error"). Append
// hands the bytes straight to the system and keeps writing after a short
// write until everything is written or the system refuses with a reason.
#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

namespace FileWrite {
// Writes all of `bytes` at the end of what was written to `file` so far. False,
// with the system's reason in `failure` ("No space left on device"), when it
// could not.
bool Append(QFileDevice &file, const QByteArray &bytes, QString &failure);

// The system's text for an error number ("No space left on device").
QString SystemError(int error);
// The same for the last failed call (errno).
QString LastSystemError();
} // namespace FileWrite
