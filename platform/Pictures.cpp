/*
 * Paints the program's pictures with QPainter every time one is asked for: a gradient banner, a
 * rounded-square window icon, and button icons looked up by role. For a button, icon() first asks
 * drawnIcon for a hand-painted picture; only when that gives a null icon does it fall back to a
 * fixed table of the application style's standard pixmaps. An unknown role, or no style, gives a
 * null icon.
 */
#include "Pictures.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QStyle>

QPixmap Pictures::banner()
{
    // Fades to white on the right, where the title and the link stand over it.
    QPixmap pixmap(400, 145);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The gradient runs across the width: dark blue at x 0, lighter blue at 55 % (x 220), and
    // white from 80 % (x 320) to the right edge.
    QLinearGradient sky(0, 0, 400, 0);
    sky.setColorAt(0, QColor(36, 62, 120));
    sky.setColorAt(0.55, QColor(150, 172, 214));
    sky.setColorAt(0.8, Qt::white);
    // The gradient covers every pixel, so the banner needs no transparent fill first; a new
    // QPixmap's contents are undefined until painted.
    painter.fillRect(pixmap.rect(), sky);
    painter.setPen(QPen(QColor(255, 255, 255, 90), 3));
    painter.setBrush(Qt::NoBrush);
    // Draws four translucent rings around (58, 48), with radii 14, 30, 46 and 62; the next radius,
    // 78, is past 62 and ends the loop.
    for (int r = 14; r <= 62; r += 16)
        painter.drawEllipse(QPointF(58, 48), r, r);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 160));
    // The solid dot shares the rings' centre, so they read as ripples spreading from it.
    painter.drawEllipse(QPointF(58, 48), 7, 7);
    return pixmap;
}

QIcon Pictures::windowIcon()
{
    QPixmap pixmap(32, 32);
    // Only the rounded square and the letter are painted, so the corners must be cleared to
    // transparent first.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(36, 62, 120));
    painter.setPen(Qt::NoPen);
    // The 1-pixel inset keeps the antialiased edge of the 6-pixel corners inside the 32 x 32
    // pixmap.
    painter.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
    painter.setPen(Qt::white);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 16, QFont::Bold));
    painter.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("Q"));
    return QIcon(pixmap);
}

// Pictures the style has no good one for, drawn at 32 x 32.
static QIcon drawnIcon(const QString &role)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor blue(36, 62, 120);
    // Only "browse" and "home" are painted by hand. Every other role returns before the pixmap
    // becomes an icon.
    if (role == QLatin1String("browse")) {
        // A globe: a circle with a meridian and two parallels.
        painter.setPen(QPen(blue, 2));
        painter.setBrush(QColor(150, 190, 240));
        painter.drawEllipse(QRectF(3, 3, 26, 26));
        painter.setBrush(Qt::NoBrush);
        // The narrower ellipse forms the meridian. The parallels at y 9 and y 23 are shorter than
        // the line at y 16 because the circle is narrower there.
        painter.drawEllipse(QRectF(10, 3, 12, 26));
        painter.drawLine(QPointF(3, 16), QPointF(29, 16));
        painter.drawLine(QPointF(6, 9), QPointF(26, 9));
        painter.drawLine(QPointF(6, 23), QPointF(26, 23));
    } else if (role == QLatin1String("home")) {
        // A house: a roof and a walled front with a door.
        painter.setPen(QPen(blue, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(QColor(230, 120, 80));
        painter.drawPolygon(QPolygonF({QPointF(3, 16), QPointF(16, 4), QPointF(29, 16)}));
        painter.setBrush(QColor(250, 240, 220));
        painter.drawRect(QRectF(7, 16, 18, 13));
        painter.setBrush(blue);
        painter.drawRect(QRectF(14, 21, 5, 8));
    } else {
        // icon() reads this null icon as "fall back to the style".
        return QIcon();
    }
    return QIcon(pixmap);
}

QIcon Pictures::icon(const QString &role)
{
    const QIcon drawn = drawnIcon(role);
    if (!drawn.isNull())
        return drawn;
    QStyle *style = QApplication::style();
    struct Entry {
        const char *role;
        QStyle::StandardPixmap pixmap;
    };
    // The table is built once. A role is found by a linear, case-sensitive search, and several
    // roles can share one pixmap, such as "refresh", "reload" and "busy".
    static const Entry entries[] = {
        {"browse", QStyle::SP_DriveNetIcon},       {"links", QStyle::SP_FileDialogListView},
        {"report", QStyle::SP_FileDialogDetailedView}, {"settings", QStyle::SP_FileDialogInfoView},
        {"back", QStyle::SP_ArrowBack},            {"forward", QStyle::SP_ArrowForward},
        {"stop", QStyle::SP_BrowserStop},          {"refresh", QStyle::SP_BrowserReload},
        {"home", QStyle::SP_DirHomeIcon},          {"getlinks", QStyle::SP_FileDialogContentsView},
        {"getdata", QStyle::SP_MediaPlay},         {"save", QStyle::SP_DialogSaveButton},
        {"reload", QStyle::SP_BrowserReload},      {"busy", QStyle::SP_BrowserReload},
        {"smtp", QStyle::SP_MessageBoxInformation}, {"send", QStyle::SP_ArrowRight},
        {"urls", QStyle::SP_DriveNetIcon},         {"emails", QStyle::SP_MessageBoxInformation},
        {"files", QStyle::SP_FileIcon},            {"sitemap", QStyle::SP_DirIcon},
        {"download", QStyle::SP_ArrowDown},        {"update", QStyle::SP_ArrowUp},
    };
    // Without an application style there is nothing to fall back on, so the result is a null icon,
    // as for an unknown role.
    if (!style)
        return QIcon();
    for (const Entry &entry : entries) {
        if (role == QLatin1String(entry.role))
            return style->standardIcon(entry.pixmap);
    }
    return QIcon();
}
