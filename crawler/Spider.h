// The Spider tool window, a child of the main window.
#pragma once

#include "platform/Form.h"

class Spider : public Form {
    Q_OBJECT
public:
    explicit Spider(QWidget *parent = nullptr);
};
