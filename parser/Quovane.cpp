#include "Quovane.h"

Quovane::Quovane(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("Quovane"));
    setWindowTitle(QStringLiteral("Quovane"));
}
