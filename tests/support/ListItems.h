// The items of a list box as texts, for comparing a list with what it should hold.
#pragma once

#include "platform/Controls.h"

#include <QStringList>

inline QStringList itemsOf(const ListBox &list)
{
    QStringList items;
    for (int i = 0; i < list.ListCount(); ++i)
        items.append(list.List(i));
    return items;
}
