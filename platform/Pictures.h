// The program's pictures, drawn when first needed: the banner, the window
// icon and the small pictures of buttons. No image files are shipped.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace Pictures {
// The 400 x 145 banner of the About box.
QPixmap banner();
// The 32 x 32 window icon.
QIcon windowIcon();
// A small picture for a button, by role: "browse", "links", "report",
// "settings", "back", "forward", "stop", "refresh", "home", "getlinks",
// "getdata", "save", "reload", "busy", "smtp", "send", "urls", "emails",
// "files", "sitemap", "download", "update".
QIcon icon(const QString &role);
} // namespace Pictures
