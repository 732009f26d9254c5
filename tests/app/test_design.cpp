// The tool windows as drawn at their design size: every caption in the design
// face at the design size (none shrunk to fit beside full-size neighbours),
// and every control of a frame inside its border, clear of the caption.
#include "TestRegistry.h"
#include "TestFolder.h"

#include "mailer/SendMail.h"
#include "parser/Quovane.h"
#include "platform/Controls.h"
#include "platform/Design.h"
#include "platform/Environment.h"

#include <QCheckBox>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
std::unique_ptr<QWidget> makeWindow(const QString &name)
{
    if (name == QLatin1String("Quovane"))
        return std::make_unique<Quovane>();
    return std::make_unique<SendMail>();
}

QString describe(const QWidget *control)
{
    if (const auto *label = qobject_cast<const QLabel *>(control))
        return label->text();
    if (const auto *check = qobject_cast<const QCheckBox *>(control))
        return check->text();
    return QString::fromLatin1(control->metaObject()->className());
}
} // namespace

class TestDesign : public QObject {
    Q_OBJECT

    TestProgramFolder m_folder;

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
    }

    void windows_data()
    {
        QTest::addColumn<QString>("window");
        QTest::newRow("parser") << "Quovane";
        QTest::newRow("mailer") << "SendMail";
    }

    // The face stands in for the design's "MS Sans Serif" 8.25 points, and
    // the design's places hold every caption at that size.
    void captionsAtDesignSize_data() { windows_data(); }
    void captionsAtDesignSize()
    {
        QFETCH(QString, window);
        const std::unique_ptr<QWidget> form = makeWindow(window);
        QCOMPARE(form->font().pointSizeF(), 8.25);
        QCOMPARE(QFontInfo(form->font()).family(), QStringLiteral("FreeSans"));
        QList<QWidget *> captions;
        for (QLabel *label : form->findChildren<QLabel *>())
            captions.append(label);
        for (QCheckBox *check : form->findChildren<QCheckBox *>())
            captions.append(check);
        QVERIFY(captions.size() > 10);
        for (const QWidget *control : std::as_const(captions))
            QVERIFY2(control->font().pointSizeF() == 8.25, qPrintable(describe(control)));
    }

    // A frame's caption sits on its top line, and its controls lie inside
    // the border, below the caption.
    void controlsInsideFrames_data() { windows_data(); }
    void controlsInsideFrames()
    {
        QFETCH(QString, window);
        const std::unique_ptr<QWidget> form = makeWindow(window);
        const QList<Frame *> frames = form->findChildren<Frame *>();
        QVERIFY(!frames.isEmpty());
        for (const Frame *frame : frames) {
            const QRect border = frame->borderRect();
            const QRect caption = frame->captionRect();
            if (!caption.isEmpty()) {
                QVERIFY2(caption.top() <= border.top() && caption.bottom() >= border.top(), qPrintable(frame->title()));
                QCOMPARE(caption.top(), 0);
            }
            // Inside the etched line (two pixels wide) and below the caption.
            const QRect inside = border.adjusted(2, 2, -2, -2);
            for (const QWidget *child : frame->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
                if (child->isHidden())
                    continue;
                const QString what = frame->title() + QLatin1String(": ") + describe(child);
                QVERIFY2(inside.contains(child->geometry()), qPrintable(what));
                QVERIFY2(!child->geometry().intersects(caption), qPrintable(what));
            }
        }
    }
};

QV_TEST_CLASS(TestDesign)
#include "test_design.moc"
