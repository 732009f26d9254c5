// The Quovane tool window, a child of the main window.
#pragma once

#include "platform/Form.h"

class Quovane : public Form {
    Q_OBJECT
public:
    explicit Quovane(QWidget *parent = nullptr);
};
