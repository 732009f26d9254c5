// What the updater's window tests share: a program folder with an old qv3, a
// local update server, a throwaway publisher key, and recorders for message
// boxes and started programs.
#pragma once

#include "FileBytes.h"
#include "HttpTestServer.h"
#include "UpdateKeys.h"
#include "platform/Environment.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"
#include "updater/UpdateWindow.h"

#include "BuildConfig.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class UpdaterFixture {
public:
    struct Start {
        QString program;
        QStringList arguments;
    };

    // The version of the installed program before the update.
    static QString installedVersion() { return QStringLiteral("3.3.5"); }
    // The version of the new programs of newProgram().
    static QString newVersion() { return QStringLiteral("3.3.6"); }

    // The marker by which a program file says which version it is.
    static QByteArray marker(const QString &version)
    {
        return QByteArray(QV_RELEASE_MARKER_PREFIX) + version.toLatin1() + '\0';
    }

    // The installed program before the update: longer than every new one, so
    // a new file that kept old bytes at its end would show.
    static QByteArray oldProgram()
    {
        QByteArray bytes("#!/bin/sh\n# old qv3\n" + marker(installedVersion()));
        while (bytes.size() < 10000)
            bytes += "old program bytes ";
        return bytes;
    }

    // A new program of `size` bytes (at least 64) that tells every chunk
    // apart, carrying `version` near its start (none when empty).
    static QByteArray newProgram(int size, const QString &version = newVersion())
    {
        QByteArray bytes;
        bytes.reserve(size);
        for (int i = 0; i < size; ++i)
            bytes.append(char('A' + (i * 7 + i / 1024) % 26));
        if (!version.isEmpty())
            bytes.replace(10, marker(version).size(), marker(version));
        return bytes;
    }

    void setUp()
    {
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(folder->isValid());
        Environment::setProgramFolderForTests(folder->path());
        putBytes(programPath(), oldProgram());
        QVERIFY(QFile::setPermissions(programPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                         | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                                         | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                                         | QFileDevice::ExeOther));
        server = std::make_unique<HttpTestServer>();
        started.clear();
        busyAtMessage.clear();
        MsgBox::setAnswerer([this](const MsgBox::Request &) {
            busyAtMessage.append(QApplication::overrideCursor()
                                 && QApplication::overrideCursor()->shape() == Qt::WaitCursor);
            return MsgBox::Ok;
        });
        Shell::setLauncher([this](const QString &program, const QStringList &arguments) {
            started.append({program, arguments});
            return true;
        });
    }

    void tearDown()
    {
        Shell::setLauncher({});
        MsgBox::setAnswerer({});
        Environment::setProgramFolderForTests(QString());
        server.reset();
        folder.reset();
    }

    UpdateSource source() const
    {
        UpdateSource s;
        s.server = server->url(QString());
        s.publicKeyHex = key.publicKeyHex();
        return s;
    }

    // Serves `program` and `signature` as the update server does.
    void publish(const QByteArray &program, const QByteArray &signature)
    {
        server->route(QStringLiteral("/download/qv3.exe"), 200, program);
        server->route(QStringLiteral("/download/qv3.exe.sig"), 200, signature);
    }
    // Serves `answer` as the program (slow, held back, ...), its body signed.
    void publish(const HttpTestServer::Response &answer)
    {
        server->route(QStringLiteral("/download/qv3.exe"), answer);
        server->route(QStringLiteral("/download/qv3.exe.sig"), 200, key.sign(answer.body));
    }
    // An answer that sends the first `bytes` of `program`, then waits for
    // HttpTestServer::release().
    static HttpTestServer::Response heldAfter(const QByteArray &program, qint64 bytes)
    {
        HttpTestServer::Response held;
        held.body = program;
        held.holdAfterBytes = bytes;
        return held;
    }

    QString programPath() const { return folder->filePath(QStringLiteral("qv3")); }

    // Everything in the program folder, hidden files included.
    QStringList folderEntries() const
    {
        return QDir(folder->path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    static QFileDevice::Permissions programMode()
    {
        return QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
               | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    }
    static QFileDevice::Permissions modeOf(const QString &path)
    {
        // The Qt "user" bits repeat the owner bits; compare what the file system holds.
        return QFileInfo(path).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    }

    // Clicks `control` where it shows on `window`, as the mouse does.
    static void clickAt(QWidget *window, QWidget *control)
    {
        const QPoint at = control->mapTo(window, control->rect().center());
        QWidget *target = window->childAt(at);
        QCOMPARE(target, control);
        QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(window, at));
    }

    // Shows the window and presses "Download"; returns when its handler has.
    static void pressDownload(form1 &window)
    {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        clickAt(&window, window.cmdDownload);
    }

    // The old program is still there, whole, and nothing else was left behind;
    // the user was told, and the old program was started.
    void expectNotInstalled(const form1 &window) const
    {
        QCOMPARE(fileBytes(programPath()), oldProgram());
        QCOMPARE(modeOf(programPath()), programMode());
        QCOMPARE(folderEntries(), QStringList{QStringLiteral("qv3")});
        const QList<MsgBox::Request> &shown = MsgBox::shownForTests();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.at(0).text.section(QStringLiteral("\r\n"), 0, 0), form1::notInstalledText());
        QCOMPARE(shown.at(0).title, QStringLiteral("Quovane 3 Update"));
        QCOMPARE(shown.at(0).buttons, MsgBox::OkOnly);
        // Told while the busy pointer still shows; it goes before qv3 starts.
        QCOMPARE(busyAtMessage, QList<bool>{true});
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(started.size(), 1);
        QCOMPARE(started.at(0).program, programPath());
        QCOMPARE(started.at(0).arguments, QStringList());
        QVERIFY(!window.isVisible());
    }

    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<HttpTestServer> server;
    ThrowawayKey key;
    QList<Start> started;
    QList<bool> busyAtMessage; // for each message box: the busy pointer showed
};
