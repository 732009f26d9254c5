// The updater program itself, end to end: a key pair and a signed release made
// with the maintainer's scripts, published by a local server, and the
// test-only build of `update` (its server and key from the command line)
// running in a program folder of its own.
#include "FileBytes.h"
#include "HttpTestServer.h"
#include "TestRegistry.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const QString kScripts = QStringLiteral(QV_TEST_SOURCE_DIR "/../scripts/");

// Runs a maintainer script; fails the test when it fails.
QString runScript(const QString &script, const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("bash"), QStringList{kScripts + script} + arguments);
    if (!process.waitForFinished(30'000) || process.exitCode() != 0) {
        qWarning("%s: %s", qPrintable(script), process.readAllStandardError().constData());
        return QString();
    }
    return QString::fromUtf8(process.readAllStandardOutput());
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

    // Writes a small program that, when started, notes its name, its number
    // of arguments and whether it runs in its own folder in "started.txt" of
    // that folder.
    static QByteArray markerProgram(const QByteArray &name)
    {
        return "#!/bin/sh\nhere=$(cd \"$(dirname \"$0\")\" && pwd -P)\n"
               "if [ \"$(pwd -P)\" = \"$here\" ]; then where=home; else where=elsewhere; fi\n"
               "echo \"" + name + " $# $where\" > \"$here/started.txt\"\n";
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
        QVERIFY(!runScript(QStringLiteral("make-update-key.sh"), {keys}).isEmpty());
        m_publicKey = QString::fromLatin1(fileBytes(keys + QStringLiteral("/update-public-key.hex"))).trimmed();
        QCOMPARE(m_publicKey.size(), 64);
        QCOMPARE(QFileInfo(keys + QStringLiteral("/update-signing-key.pem")).permissions()
                     & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                 QFileDevice::Permissions());

        // The release: a new qv3, signed and published as a web server serves it.
        const QString release = m_work.filePath(QStringLiteral("new-qv3"));
        putBytes(release, markerProgram("new"));
        const QString published = m_work.filePath(QStringLiteral("download"));
        QVERIFY(!runScript(QStringLiteral("sign-update.sh"),
                           {keys + QStringLiteral("/update-signing-key.pem"), release, published, QStringLiteral("3.4")})
                     .isEmpty());
        QCOMPARE(QDir(published).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 QStringList({"qv3.exe", "qv3.exe.sig", "version3.txt"}));
        QCOMPARE(fileBytes(published + QStringLiteral("/version3.txt")), QByteArray("3.4\n"));
        QCOMPARE(fileBytes(published + QStringLiteral("/qv3.exe.sig")).size(), 64);

        m_server = std::make_unique<HttpTestServer>();
        for (const QString &name : {QStringLiteral("qv3.exe"), QStringLiteral("qv3.exe.sig"), QStringLiteral("version3.txt")})
            m_server->route(QStringLiteral("/download/") + name, 200, fileBytes(published + QLatin1Char('/') + name));
    }

    void init()
    {
        for (const QString &name : QDir(m_folder.path()).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(m_folder.filePath(name));
        QVERIFY(QFile::copy(QStringLiteral(QV_TEST_UPDATE_PROGRAM), programFolderFile(QStringLiteral("update"))));
        putBytes(programFolderFile(QStringLiteral("qv3")), markerProgram("old"));
        QVERIFY(QFile::setPermissions(programFolderFile(QStringLiteral("qv3")),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    }

    void signedReleaseIsInstalledAndStarted()
    {
        const QString messages = runUpdater(m_publicKey);
        QCOMPARE(messages, QStringLiteral("MESSAGE: Download Complete\n"));

        const QString qv3 = programFolderFile(QStringLiteral("qv3"));
        QCOMPARE(fileBytes(qv3), markerProgram("new"));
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
        const QString keys = m_work.filePath(QStringLiteral("keys"));
        const QString big = m_work.filePath(QStringLiteral("big-qv3"));
        QFile file(big);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(32 * 1024 * 1024 + 1));
        file.close();
        const QString out = m_work.filePath(QStringLiteral("too-large"));
        QVERIFY(runScript(QStringLiteral("sign-update.sh"),
                          {keys + QStringLiteral("/update-signing-key.pem"), big, out, QStringLiteral("3.4")})
                    .isEmpty());
        QVERIFY(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
        QVERIFY(QFile::remove(big));
    }

    void releaseOfAnotherPublisherIsRefused()
    {
        QTemporaryDir otherKeys;
        QVERIFY(!runScript(QStringLiteral("make-update-key.sh"), {otherKeys.filePath(QStringLiteral("k"))}).isEmpty());
        const QString otherKey =
            QString::fromLatin1(fileBytes(otherKeys.filePath(QStringLiteral("k/update-public-key.hex")))).trimmed();

        const QString messages = runUpdater(otherKey);
        QVERIFY2(messages.startsWith(QStringLiteral("MESSAGE: The update was not installed.")), qPrintable(messages));
        QCOMPARE(messages.count(QStringLiteral("MESSAGE:")), 1);
        QCOMPARE(fileBytes(programFolderFile(QStringLiteral("qv3"))), markerProgram("old"));
        // The program already there is started all the same.
        QCOMPARE(waitForFile(programFolderFile(QStringLiteral("started.txt"))), QByteArray("old 0 home\n"));
        QCOMPARE(QDir(m_folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                 QStringList({"qv3", "started.txt", "update"}));
    }
};

QV_TEST_CLASS(TestUpdateProgram)
#include "test_updateprogram.moc"
