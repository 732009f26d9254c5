// Times the robots.txt rules on a file of about 1 MiB: reading it once, then
// judging links against it. A link must cost a moment, not a pause, however
// many rules the file holds. Three rounds; min, median and max are printed.
#include "crawler/RobotsRules.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kLinks = 100'000;

// Many robots' groups, each with its own copy of a long list of folders.
QString largeFile()
{
    QString robots;
    for (int group = 0; robots.size() < 1024 * 1024; ++group) {
        robots += QStringLiteral("User-agent: bot%1\r\n").arg(group);
        for (int i = 0; i < 200; ++i)
            robots += QStringLiteral("Disallow: /private/section%1/*/item%2$\r\n").arg(group).arg(i);
        robots += QStringLiteral("Disallow: /search?\r\nDisallow: /*sessionid=\r\n");
    }
    return robots;
}

void printStats(const char *what, std::vector<double> values, const char *unit)
{
    std::sort(values.begin(), values.end());
    std::printf("  %-28s min %10.3f  median %10.3f  max %10.3f %s\n", what, values.front(), values[1], values.back(), unit);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString robots = largeFile();
    std::vector<double> parseMs, linkUs;
    int excluded = 0;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer timer;
        timer.start();
        const RobotsRules rules = RobotsRules::Parse(robots);
        parseMs.push_back(timer.nsecsElapsed() / 1e6);
        timer.start();
        excluded = 0;
        for (int i = 0; i < kLinks; ++i)
            excluded += rules.Excludes(QStringLiteral("/private/section%1/x/item%2%3").arg(i % 300).arg(i % 250).arg(i % 3 ? "" : "/more"));
        linkUs.push_back(timer.nsecsElapsed() / 1e3 / kLinks);
    }
    std::printf("robots.txt of %lld characters, %d links (%d excluded):\n", qlonglong(robots.size()), kLinks, excluded);
    printStats("read once per origin", parseMs, "ms");
    printStats("per link", linkUs, "us (target: a moment; 1,000 links well under 0.1 s)");
    return 0;
}
