// The window fixture's folder: a temporary folder that stands in for the
// program folder (settings, lists, address history) while a test class runs.
// Made and handed to Environment when the object is made; removed with it.
// Declare it as the test class's first member and check isValid() in
// initTestCase().
#pragma once

#include "platform/Environment.h"

#include <QTemporaryDir>

class TestProgramFolder : public QTemporaryDir {
public:
    TestProgramFolder()
    {
        if (isValid())
            Environment::setProgramFolderForTests(path());
    }
};
