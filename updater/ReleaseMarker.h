// The version a qv3 file says it is.
//
// Every qv3 holds its version in its own bytes: QV_RELEASE_MARKER_PREFIX
// followed by the version text ("3.3.5"), ended by any byte that is neither a
// digit nor "." (BuildConfig.h). The publisher's signature covers the whole
// file, so the version of a file whose signature verifies is the publisher's
// word, bound to that file: a release cannot be offered as another version.
// The version of the installed qv3 is read the same way, from its file,
// never by running it.
#pragma once

#include <QByteArray>
#include <QString>

namespace ReleaseMarker {
// The version that the markers in `program` name; empty when it holds none,
// or markers of different versions, or a marker not followed by a version.
QString VersionOf(const QByteArray &program);
// The same for the file at `path`; empty also when it cannot be read.
QString VersionOfFile(const QString &path);
} // namespace ReleaseMarker
