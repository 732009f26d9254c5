#include "Spider.h"

Spider::Spider(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("Spider"));
    setWindowTitle(QStringLiteral("Spider"));
}
