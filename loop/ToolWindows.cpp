#include "ToolWindows.h"

#include <QWidget>

ToolWindows *ToolWindows::of(const QWidget *window)
{
    for (const QWidget *w = window; w; w = w->parentWidget()) {
        if (auto *service = dynamic_cast<ToolWindows *>(const_cast<QWidget *>(w)))
            return service;
    }
    return nullptr;
}
