// Test classes register themselves with QV_TEST_CLASS(Class) at the end of
// their file; the runner finds them by the file's base name.
#pragma once

#include <QFileInfo>
#include <QObject>
#include <QString>

#include <functional>
#include <vector>

namespace TestRegistry {
struct Entry {
    QString name;
    std::function<QObject *()> make;
};
std::vector<Entry> &entries();
struct Registrar {
    Registrar(const char *file, std::function<QObject *()> make)
    {
        entries().push_back({QFileInfo(QString::fromUtf8(file)).completeBaseName(), std::move(make)});
    }
};
} // namespace TestRegistry

#define QV_TEST_CLASS(Class) \
    static TestRegistry::Registrar qvRegistrar_##Class(__FILE__, [] { return static_cast<QObject *>(new Class); });
