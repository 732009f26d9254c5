// What the tests and the benchmarks need to run the windows without a display,
// and to wait for the embedded browser.
#pragma once

#include <QString>

class QSignalSpy;
class QWidget;
class WebBrowser;

namespace Headless {
// Sets the offscreen platform (unless one is chosen) and the browser engine's
// flags for running as root without a GPU. Call before the QApplication exists.
void prepare();

// Loads `url` in `browser` and waits, processing events, until its document
// is complete; false when it is not complete within `milliseconds` (the
// engine's first start takes seconds, later loads are quick).
bool loadPage(WebBrowser *browser, const QString &url, int milliseconds = 30'000);

// Waits, processing events, until `complete` (a spy on the browser's
// DocumentComplete) has seen the document `url`; false when it has not within
// `milliseconds`.
bool waitForDocument(QSignalSpy &complete, const QString &url, int milliseconds = 30'000);

// The folder a picture program was given as its one argument, made when
// missing; an empty text (and the usage on stderr) when none was given.
QString pictureFolder(int argc, char **argv);

// Lets `window` paint, then saves a picture of it as the PNG file `name` in
// `folder` and prints where it went and its size; false when it failed.
bool savePicture(QWidget &window, const QString &folder, const char *name);
} // namespace Headless
