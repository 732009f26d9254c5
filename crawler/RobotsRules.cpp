#include "RobotsRules.h"

// Not built yet.
RobotsRules RobotsRules::Parse(const QString &) { return RobotsRules(); }
bool RobotsRules::Excludes(const QString &) const { return false; }
const RobotsRules &RobotsCache::RulesFor(const QString &) { return m_none; }
