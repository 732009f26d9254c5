/*
 * A function-local static, so registrars that run during static initialization always find the
 * list already built.
 */
#include "TestRegistry.h"

std::vector<TestRegistry::Entry> &TestRegistry::entries()
{
    static std::vector<Entry> all;
    return all;
}
