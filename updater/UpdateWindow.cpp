#include "UpdateWindow.h"

form1::form1(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("form1"));
    setWindowTitle(QStringLiteral("Quovane 3 Update"));
}
