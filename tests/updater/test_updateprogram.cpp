// The updater program itself, end to end: a key pair and a signed release made
// with the maintainer's scripts, published by a local server, and the
// test-only build of `update` (its server and key from the command line)
// running in a program folder of its own. Also the signing script: the
// version it publishes is the one the program carries, and the program it
// publishes is stripped.
#include "FileBytes.h"
#include "HttpTestServer.h"
#include "TestRegistry.h"

#include "platform/Environment.h"
#include "updater/ReleaseMarker.h"
#include "updater/Signature.h"

#include "BuildConfig.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const QString kScripts = QStringLiteral(QV_TEST_SOURCE_DIR "/../scripts/");

struct ScriptRun {
    int exitCode = -1; // -1: it did not end
    QString out;
    QString err;
    bool ok() const { return exitCode == 0; }
};

// Runs a maintainer script.
ScriptRun runScript(const QString &script, const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("bash"), QStringList{kScripts + script} + arguments);
    ScriptRun run;
    if (process.waitForFinished(60'000) && process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// True when the script succeeded; else says why.
bool succeeded(const ScriptRun &run)
{
    if (!run.ok())
        qWarning("the script failed: %s", qPrintable(run.err));
    return run.ok();
}

// The files a publish folder holds, hidden ones included.
QStringList publishedIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Waits for a file that a detached program writes.
QByteArray waitForFile(const QString &path, int timeoutMs = 10'000)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < timeoutMs) {
        const QByteArray bytes = fileBytes(path);
        if (bytes.endsWith('\n'))
            return bytes;
        QTest::qWait(50);
    }
    return fileBytes(path);
}
} // namespace

class TestUpdateProgram : public QObject {
    Q_OBJECT

    QTemporaryDir m_work;  // keys and the published release: outside the repository
    QTemporaryDir m_folder; // the program folder: update and qv3
    std::unique_ptr<HttpTestServer> m_server;
    QString m_publicKey;

    QString programFolderFile(const QString &name) const { return m_folder.filePath(name); }

    // Writes a small program of version `version` (none when empty) that,
    // when started, notes its name, its number of arguments and whether it runs
    // in its own folder in "started.txt" of that folder.
    static QByteArray markerProgram(const QByteArray &name, const QByteArray &version)
    {
        const QByteArray versionLine = version.isEmpty() ? QByteArray()
                                                         : "# " QV_RELEASE_MARKER_PREFIX + version + "\n";
        return "#!/bin/sh\n" + versionLine + "here=$(cd \"$(dirname \"$0\")\" && pwd -P)\n"
               "if [ \"$(pwd -P)\" = \"$here\" ]; then where=home; else where=elsewhere; fi\n"
               "echo \"" + name + " $# $where\" > \"$here/started.txt\"\n";
    }
    static QByteArray newProgram() { return markerProgram("new", "3.4"); }
    static QByteArray oldProgram() { return markerProgram("old", "3.3.5"); }

    QString signingKey() const { return m_work.filePath(QStringLiteral("keys/update-signing-key.pem")); }

    // Serves the files of a publish folder as /download/ of the update server.
    void serve(const QString &published)
    {
        m_server = std::make_unique<HttpTestServer>();
        for (const QString &name : {QStringLiteral("qv3.exe"), QStringLiteral("qv3.exe.sig"), QStringLiteral("version3.txt")})
            m_server->route(QStringLiteral("/download/") + name, 200, fileBytes(published + QLatin1Char('/') + name));
    }

    // Runs the test-only updater against the local server; its message boxes' texts.
    QString runUpdater(const QString &publicKey)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::SeparateChannels);
        // Started from another folder: the programs it starts must still run in theirs.
        process.setWorkingDirectory(m_work.path());
        process.start(programFolderFile(QStringLiteral("update")), {m_server->url(QString()), publicKey});
        if (!process.waitForFinished(90'000)) {
            process.kill();
            process.waitForFinished();
            return QStringLiteral("(did not end)");
        }
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return QStringLiteral("(exit %1) ").arg(process.exitCode())
                   + QString::fromUtf8(process.readAllStandardError());
        return QString::fromUtf8(process.readAllStandardOutput());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_work.isValid());
        QVERIFY(m_folder.isValid());
        const QString keys = m_work.filePath(QStringLiteral("keys"));
        QVERIFY(succeeded(runScript(QStringLiteral("make-update-key.sh"), {keys})));
        m_publicKey = QString::fromLatin1(fileBytes(keys + QStringLiteral("/update-public-key.hex"))).trimmed();
        QCOMPARE(m_publicKey.size(), 64);
        QCOMPARE(QFileInfo(keys + QStringLiteral("/update-signing-key.pem")).permissions()
                     & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                 QFileDevice::Permissions());

        // The release: a new qv3, signed and published as a web server serves it.
        const QString release = m_work.filePath(QStringLiteral("new-qv3"));
        putBytes(release, newProgram());
        const QString published = m_work.filePath(QStringLiteral("download"));
        QVERIFY(succeeded(runScript(QStringLiteral("sign-update.sh"), {QStringLiteral("--no-strip"), signingKey(),
                                                                        release, published, QStringLiteral("3.4")})));
        QCOMPARE(QDir(published).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 QStringList({"qv3.exe", "qv3.exe.sig", "version3.txt"}));
        QCOMPARE(fileBytes(published + QStringLiteral("/qv3.exe")), newProgram());
        QCOMPARE(fileBytes(published + QStringLiteral("/version3.txt")), QByteArray("3.4\n"));
        QCOMPARE(fileBytes(published + QStringLiteral("/qv3.exe.sig")).size(), 64);
        serve(published);
    }

    void init()
    {
        for (const QString &name : QDir(m_folder.path()).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(m_folder.filePath(name));
        QVERIFY(QFile::copy(QStringLiteral(QV_TEST_UPDATE_PROGRAM), programFolderFile(QStringLiteral("update"))));
        putBytes(programFolderFile(QStringLiteral("qv3")), oldProgram());
        QVERIFY(QFile::setPermissions(programFolderFile(QStringLiteral("qv3")),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    }

    void signedReleaseIsInstalledAndStarted()
    {
        const QString messages = runUpdater(m_publicKey);
        QCOMPARE(messages, QStringLiteral("MESSAGE: Download Complete\n"));

        const QString qv3 = programFolderFile(QStringLiteral("qv3"));
        QCOMPARE(fileBytes(qv3), newProgram());
        QCOMPARE(QFileInfo(qv3).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                     | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
        // The new program was started, with no arguments, in the program folder.
        QCOMPARE(waitForFile(programFolderFile(QStringLiteral("started.txt"))), QByteArray("new 0 home\n"));
        QCOMPARE(QDir(m_folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                 QStringList({"qv3", "started.txt", "update"}));
    }

    void programTooLargeForTheUpdaterIsNotPublished()
    {
        // The updater takes a program of up to 32 MiB; one byte more would be
        // refused by every updater, so it is not published at all.
        const QString big = m_work.filePath(QStringLiteral("big-qv3"));
        QFile file(big);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(QV_RELEASE_MARKER_PREFIX "3.4") > 0);
        QVERIFY(file.resize(32 * 1024 * 1024 + 1));
        file.close();
        const QString out = m_work.filePath(QStringLiteral("too-large"));
        const ScriptRun run = runScript(QStringLiteral("sign-update.sh"),
                                        {QStringLiteral("--no-strip"), signingKey(), big, out, QStringLiteral("3.4")});
        QVERIFY(!run.ok());
        QVERIFY2(run.err.contains(QLatin1String("more than the 33554432")), qPrintable(run.err));
        QVERIFY(publishedIn(out).isEmpty());
        QVERIFY(QFile::remove(big));
    }

    void releaseOfAnotherPublisherIsRefused()
    {
        QTemporaryDir otherKeys;
        QVERIFY(succeeded(runScript(QStringLiteral("make-update-key.sh"), {otherKeys.filePath(QStringLiteral("k"))})));
        const QString otherKey =
            QString::fromLatin1(fileBytes(otherKeys.filePath(QStringLiteral("k/update-public-key.hex")))).trimmed();

        const QString messages = runUpdater(otherKey);
        QVERIFY2(messages.startsWith(QStringLiteral("MESSAGE: The update was not installed.")), qPrintable(messages));
        QCOMPARE(messages.count(QStringLiteral("MESSAGE:")), 1);
        QCOMPARE(fileBytes(programFolderFile(QStringLiteral("qv3"))), oldProgram());
        // The program already there is started all the same.
        QCOMPARE(waitForFile(programFolderFile(QStringLiteral("started.txt"))), QByteArray("old 0 home\n"));
        QCOMPARE(QDir(m_folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                 QStringList({"qv3", "started.txt", "update"}));
    }

    // An older release, signed by the publisher in its day, served later
    // under a higher number in the version file: refused, the installed qv3
    // stays and is started.
    void olderReleaseUnderAHigherNumberIsRefused()
    {
        const QString older = m_work.filePath(QStringLiteral("older-qv3"));
        putBytes(older, markerProgram("older", "3.3.4"));
        const QString published = m_work.filePath(QStringLiteral("older-download"));
        QVERIFY(succeeded(runScript(QStringLiteral("sign-update.sh"), {QStringLiteral("--no-strip"), signingKey(), older, published})));
        QCOMPARE(fileBytes(published + QStringLiteral("/version3.txt")), QByteArray("3.3.4\n"));
        putBytes(published + QStringLiteral("/version3.txt"), "9.9\n");
        serve(published);

        const QString messages = runUpdater(m_publicKey);
        QCOMPARE(messages, QStringLiteral("MESSAGE: The update was not installed. / The download is version 3.3.4, "
                                          "not newer than the installed version 3.3.5.\n"));
        QCOMPARE(fileBytes(programFolderFile(QStringLiteral("qv3"))), oldProgram());
        QCOMPARE(waitForFile(programFolderFile(QStringLiteral("started.txt"))), QByteArray("old 0 home\n"));
        serve(m_work.filePath(QStringLiteral("download")));
    }

    // The version the script publishes is the one the program carries; a
    // version given by hand must be the same.
    void signingTakesTheVersionFromTheProgram_data()
    {
        QTest::addColumn<QByteArray>("program");
        QTest::addColumn<QString>("given");     // empty: none given
        QTest::addColumn<QString>("published"); // empty: refused
        QTest::addColumn<QString>("said");      // part of the refusal
        QTest::newRow("read from the program") << markerProgram("p", "3.4") << "" << "3.4" << "";
        QTest::newRow("the same given by hand") << markerProgram("p", "3.4") << "3.4" << "3.4" << "";
        QTest::newRow("another given by hand") << markerProgram("p", "3.4") << "3.5" << "" << "is version 3.4, not 3.5";
        QTest::newRow("another spelling given by hand") << markerProgram("p", "3.4") << "3.4.0" << "" << "not 3.4.0";
        QTest::newRow("no version in the program") << markerProgram("p", "") << "3.4" << "" << "carries no version";
        QTest::newRow("two versions in the program")
            << markerProgram("p", "3.4") + "# " QV_RELEASE_MARKER_PREFIX "3.5\n" << "" << "" << "more than one version";
        QTest::newRow("not a version") << markerProgram("p", "3..4") << "" << "" << "not numbers joined";
    }
    void signingTakesTheVersionFromTheProgram()
    {
        QFETCH(QByteArray, program);
        QFETCH(QString, given);
        QFETCH(QString, published);
        QFETCH(QString, said);
        QTemporaryDir out;
        const QString file = out.filePath(QStringLiteral("qv3"));
        putBytes(file, program);
        const QString folder = out.filePath(QStringLiteral("publish"));
        QStringList arguments{QStringLiteral("--no-strip"), signingKey(), file, folder};
        if (!given.isEmpty())
            arguments.append(given);
        const ScriptRun run = runScript(QStringLiteral("sign-update.sh"), arguments);
        if (published.isEmpty()) {
            QVERIFY(!run.ok());
            QVERIFY2(run.err.contains(said), qPrintable(run.err));
            QVERIFY(publishedIn(folder).isEmpty());
        } else {
            QVERIFY(succeeded(run));
            QCOMPARE(fileBytes(folder + QStringLiteral("/version3.txt")), published.toLatin1() + '\n');
            QCOMPARE(ReleaseMarker::VersionOfFile(folder + QStringLiteral("/qv3.exe")), published);
        }
    }

    // The built qv3 carries the version it shows; the script publishes a
    // stripped copy of it that still does, signed, under that version.
    void builtProgramIsPublishedStrippedUnderItsVersion()
    {
        const QString built = QStringLiteral(QV_TEST_QV3_PROGRAM);
        QCOMPARE(ReleaseMarker::VersionOfFile(built), Environment::versionText());
        QTemporaryDir out;
        const QString folder = out.filePath(QStringLiteral("publish"));
        QVERIFY(succeeded(runScript(QStringLiteral("sign-update.sh"), {signingKey(), built, folder})));
        const QString program = folder + QStringLiteral("/qv3.exe");
        QCOMPARE(fileBytes(folder + QStringLiteral("/version3.txt")), Environment::versionText().toLatin1() + '\n');
        QCOMPARE(ReleaseMarker::VersionOfFile(program), Environment::versionText());
        QVERIFY(QFileInfo(program).size() < QFileInfo(built).size());
        QProcess sections;
        sections.start(QStringLiteral("readelf"), {QStringLiteral("-S"), QStringLiteral("-W"), program});
        QVERIFY(sections.waitForFinished(30'000));
        const QByteArray table = sections.readAllStandardOutput();
        QVERIFY(table.contains(".text"));
        QVERIFY(!table.contains(".symtab"));
        QVERIFY(!table.contains(".debug_info"));
        QVERIFY(Signature::Verify(m_publicKey, fileBytes(program), fileBytes(folder + QStringLiteral("/qv3.exe.sig"))));
        // What the script would not strip, it does not publish.
        const ScriptRun notAProgram = runScript(QStringLiteral("sign-update.sh"),
                                                {signingKey(), programFolderFile(QStringLiteral("qv3")), out.filePath("x")});
        QVERIFY(!notAProgram.ok());
        QVERIFY2(notAProgram.err.contains(QLatin1String("could not be stripped")), qPrintable(notAProgram.err));
        QVERIFY(publishedIn(out.filePath("x")).isEmpty());
    }
};

QV_TEST_CLASS(TestUpdateProgram)
#include "test_updateprogram.moc"
