// The authenticity check of a download: only the publisher's key verifies.
#include "TestRegistry.h"
#include "UpdateKeys.h"
#include "updater/Signature.h"

#include <QtTest>

class TestSignature : public QObject {
    Q_OBJECT

private slots:
    // Keys are made anew on each run, so the rows compare verdicts and never fixed bytes.
    void verify_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QByteArray>("signature");
        QTest::addColumn<bool>("valid");

        const ThrowawayKey publisher;
        const ThrowawayKey stranger;
        // Without both keys no row would mean anything, so the data function stops here.
        QVERIFY(publisher.isValid() && stranger.isValid());
        // The split literal keeps the E from being read as part of the \x7f hex escape. The
        // explicit 23 is the full length.
        const QByteArray program("\x7f" "ELF new program bytes\n", 23);
        const QByteArray good = publisher.sign(program);
        QCOMPARE(good.size(), 64);
        QByteArray flipped = good;
        // Flips the lowest bit of byte 10 and keeps the length at 64.
        flipped[10] = char(flipped.at(10) ^ 1);
        QByteArray tampered = program;
        // Byte 5 is the 'n' of "new". Replacing it keeps the length, so only the content differs.
        tampered[5] = 'e';

        QTest::newRow("publisher's signature") << publisher.publicKeyHex() << program << good << true;
        QTest::newRow("key in capitals") << publisher.publicKeyHex().toUpper() << program << good << true;
        // An empty message still has a valid signature of its own.
        QTest::newRow("empty file, signed") << publisher.publicKeyHex() << QByteArray() << publisher.sign({}) << true;
        QTest::newRow("one byte changed in the file") << publisher.publicKeyHex() << tampered << good << false;
        QTest::newRow("file cut by one byte") << publisher.publicKeyHex() << program.chopped(1) << good << false;
        QTest::newRow("one bit changed in the signature") << publisher.publicKeyHex() << program << flipped << false;
        QTest::newRow("signature of another file")
            << publisher.publicKeyHex() << program << publisher.sign("another file") << false;
        QTest::newRow("another key's signature") << publisher.publicKeyHex() << program << stranger.sign(program)
                                                 << false;
        QTest::newRow("signature cut to 63 bytes") << publisher.publicKeyHex() << program << good.left(63) << false;
        // The first 64 bytes are the valid signature, so this row can fail on length alone.
        QTest::newRow("signature with a byte more") << publisher.publicKeyHex() << program << good + 'x' << false;
        QTest::newRow("no signature") << publisher.publicKeyHex() << program << QByteArray() << false;
        QTest::newRow("all-zero key (build default)") << QString(64, QLatin1Char('0')) << program << good << false;
        // 62 hex digits still decode to whole bytes, but to 31 of them, not the 32 a key needs.
        QTest::newRow("key too short") << publisher.publicKeyHex().left(62) << program << good << false;
        // Changing the first digit to 'g' keeps 64 characters, so only the hex check can refuse
        // this key.
        QTest::newRow("key not hex") << QString(publisher.publicKeyHex()).replace(0, 1, QLatin1Char('g')) << program
                                     << good << false;
        QTest::newRow("no key") << QString() << program << good << false;
    }
    void verify()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, message);
        QFETCH(QByteArray, signature);
        QFETCH(bool, valid);
        // Each row's verdict is compared with Signature::Verify, called with exactly that row's
        // key text, message and signature.
        QCOMPARE(Signature::Verify(key, message, signature), valid);
    }
};

QV_TEST_CLASS(TestSignature)
#include "test_signature.moc"
