/*
 * Turns errno values into the system's text and writes bytes straight to a file's descriptor,
 * retrying after short or interrupted writes.
 */
#include "FileWrite.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

QString FileWrite::SystemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString FileWrite::LastSystemError()
{
    return SystemError(errno);
}

bool FileWrite::Append(QFileDevice &file, const QByteArray &bytes, QString &failure)
{
    const int fd = file.handle();
    // Flushing first puts any bytes still buffered in the QFile ahead of these, so the order
    // holds.
    if (fd < 0 || !file.flush()) {
        failure = file.errorString();
        return false;
    }
    for (qsizetype written = 0; written < bytes.size();) {
        const ssize_t result = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (result < 0 && errno == EINTR)
            continue;
        if (result <= 0) {
            failure = result < 0 ? LastSystemError() : QStringLiteral("Nothing could be written");
            return false;
        }
        written += result;
    }
    return true;
}
