// The updater's window.
#pragma once

#include "platform/Form.h"

class form1 : public Form {
    Q_OBJECT
public:
    explicit form1(QWidget *parent = nullptr);
};
