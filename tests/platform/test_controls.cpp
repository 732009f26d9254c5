// Twips geometry, the controls' text rules, the shell's address rule and the
// guard that keeps a busy window alive.
#include "TestRegistry.h"
#include "UserInput.h"

#include "platform/CommonDialog.h"
#include "platform/Controls.h"
#include "platform/Form.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

class TestControls : public QObject {
    Q_OBJECT

private slots:
    // Halves go to the even neighbour, in both signs: 2932.5 gives 2932 but 2933.5 gives 2934, and
    // -0.5 gives 0 while -1.5 gives -2; values off the half, like 2933.4, round normally.
    void roundingHalfToEven_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("expected");
        QTest::newRow("2932.5") << 2932.5 << 2932;
        QTest::newRow("2933.5") << 2933.5 << 2934;
        QTest::newRow("2933.4") << 2933.4 << 2933;
        QTest::newRow("-0.5") << -0.5 << 0;
        QTest::newRow("-1.5") << -1.5 << -2;
    }
    void roundingHalfToEven()
    {
        QFETCH(double, value);
        QFETCH(int, expected);
        QCOMPARE(Twips::round(value), expected);
    }

    // A negative width or height is refused and the old size stays, while the other parts of the
    // same call still apply.
    void negativeSizeIsRefused()
    {
        QWidget parent;
        CommandButton button(&parent);
        button.Move(120, 240, 1215, 375);
        QVERIFY(!button.SetWidth(-1));
        QVERIFY(!button.SetHeight(-15));
        QCOMPARE(button.Width(), 1215);
        QCOMPARE(button.Height(), 375);
        // Left, top and height are taken here; the width of -5 is ignored and stays 1215.
        button.Move(60, 30, -5, 300);
        QCOMPARE(button.Left(), 60);
        QCOMPARE(button.Width(), 1215);
        QCOMPARE(button.Height(), 300);
        // At 15 twips a pixel, (60, 30, 1215, 300) in twips becomes the pixel rectangle (4, 2, 81,
        // 20).
        QCOMPARE(button.geometry(), QRect(4, 2, 81, 20));
    }

    // A doubled ampersand shows as one, and a single one marking an access key is dropped from the
    // shown text.
    void captions_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("shown");
        QTest::newRow("doubled") << "Binary && Other files (0)" << "Binary & Other files (0)";
        QTest::newRow("access key") << "&Save" << "Save";
        QTest::newRow("plain") << "Field delimeter:" << "Field delimeter:";
    }
    void captions()
    {
        QFETCH(QString, caption);
        QFETCH(QString, shown);
        QCOMPARE(captionText(caption), shown);
    }

    // A single-line box drops the CR LF pair entirely, so "a\r\nb" reads back "ab"; a multi-line
    // box turns a lone CR, a lone LF or a CR LF pair each into CR LF.
    void textBoxesAndLineBreaks()
    {
        TextBox single(nullptr, QStringLiteral("a\r\nb"));
        QCOMPARE(single.Text(), QStringLiteral("ab"));
        MultiLineTextBox multi(nullptr);
        multi.SetText(QStringLiteral("one\rtwo\nthree\r\nfour"));
        QCOMPARE(multi.Text(), QStringLiteral("one\r\ntwo\r\nthree\r\nfour"));
    }

    // A stored, pasted or harvested value longer than a line edit's default
    // limit (32,767 characters) stays whole in a single-line box.
    void longTextsStayWhole_data()
    {
        QTest::addColumn<bool>("combo");
        QTest::addColumn<bool>("pasted");
        QTest::newRow("text box, set") << false << false;
        QTest::newRow("text box, pasted") << false << true;
        QTest::newRow("address box, set") << true << false;
        QTest::newRow("address box, pasted") << true << true;
    }
    void longTextsStayWhole()
    {
        QFETCH(bool, combo);
        QFETCH(bool, pasted);
        // 40,003 characters, past the 32,767 limit, with a tail that shows whether the end
        // survived.
        const QString text = QString(40'000, QLatin1Char('x')) + QStringLiteral("end");
        QWidget window;
        auto *box = new TextBox(&window);
        auto *address = new ComboBox(&window);
        // The cast gives both branches of the conditional one pointer type.
        QWidget *target = combo ? static_cast<QWidget *>(address) : box;
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        target->setFocus();
        if (pasted) {
            QGuiApplication::clipboard()->setText(text);
            // Waits until some widget has focus, because Ctrl+V goes to the focused widget and not
            // to `target` directly.
            QTRY_VERIFY(QApplication::focusWidget());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
        } else if (combo) {
            address->SetText(text);
        } else {
            box->SetText(text);
        }
        // A size mismatch here means the text was cut, for instance at the line edit limit.
        QCOMPARE((combo ? address->Text() : box->Text()).size(), text.size());
        QVERIFY((combo ? address->Text() : box->Text()) == text);
    }

    // State 2 is the greyed state and does not count as ticked.
    void checkBoxValue()
    {
        CheckBox box;
        QCOMPARE(box.Value(), 0);
        box.SetValue(1);
        QVERIFY(box.isTicked());
        box.SetValue(2);
        QCOMPARE(box.Value(), 2);
        QVERIFY(!box.isTicked());
    }

    // A click moves between clear and ticked only, also after code set the grey state.
    void checkBoxClicks()
    {
        // A click from grey goes to ticked, not to clear, and after that clicks only alternate
        // between 1 and 0.
        CheckBox box(nullptr, QStringLiteral("x"));
        box.SetValue(2);
        box.click();
        QCOMPARE(box.Value(), 1);
        box.click();
        QCOMPARE(box.Value(), 0);
        box.click();
        QCOMPARE(box.Value(), 1);
    }

    // The address box takes the text as typed, never completed from its list,
    // and reports the keys typed into it once each. Real keys reach the box
    // (the focus proxy of its edit field), not the field: Enter and keypad
    // Enter must be reported from there, and pick no entry of the list.
    void comboBoxReportsTypedKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    }
    void comboBoxReportsTypedKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QWidget window;
        window.resize(400, 100);
        ComboBox combo(&window);
        // In twips; at 15 a pixel this places the box at 10, 10 with a size of 300 by 21 pixels.
        combo.Move(150, 150, 4500, 315);
        combo.AddItem(QStringLiteral("http://example.invalid/abcdef"));
        // The typed text ends up as a prefix of the first entry, ignoring case, so a
        // case-insensitive completion would turn it into the ".../abcdef" entry; the text check
        // below rules that out.
        combo.AddItem(QStringLiteral("HTTP://EXAMPLE.INVALID/A"));
        combo.SetText(QString());
        QVERIFY(UserInput::showWindow(&window));
        UserInput::click(&combo);
        // The combo box itself holds focus, not its line edit.
        QCOMPARE(QApplication::focusWidget(), &combo);
        QList<int> keys;
        connect(&combo, &ComboBox::KeyDown, this, [&](int k, Qt::KeyboardModifiers) { keys.append(k); });
        // Click counts picks from the list; Enter must not cause one.
        QSignalSpy picked(&combo, &ComboBox::Click);
        QVERIFY(UserInput::type(QStringLiteral("HTTP://EXAMPLE.INVALID/A")));
        QVERIFY(UserInput::key(Qt::Key(key), Qt::KeyboardModifiers(modifiers)));
        QCOMPARE(combo.Text(), QStringLiteral("HTTP://EXAMPLE.INVALID/A"));
        // The typed text is 24 characters, so 25 reports mean each key was reported once and none
        // twice.
        QCOMPARE(keys.size(), 25); // 24 characters and the Enter, each once
        QCOMPARE(keys.first(), int(Qt::Key_H));
        QCOMPARE(keys.last(), key);
        QCOMPARE(picked.size(), 0);

        // A key sent to the edit field itself is reported once too.
        keys.clear();
        // This targets the line edit directly, bypassing the box that real key input reaches.
        QTest::keyClick(combo.lineEdit(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(keys, QList<int>{key});
        QCOMPARE(picked.size(), 0);
    }

    void sortedListBox()
    {
        ListBox list;
        list.SetSorted(true);
        // The two spellings of "apple" sort ahead of "banana" and "pear", but their order relative
        // to each other is not checked, only that one of them comes first.
        for (const char *text : {"pear", "Apple", "banana", "apple"})
            list.AddItem(QString::fromLatin1(text));
        QCOMPARE(list.ListCount(), 4);
        QCOMPARE(list.List(0).toLower(), QStringLiteral("apple"));
        QCOMPARE(list.List(3), QStringLiteral("pear"));
    }

    // A shown list that a job keeps adding to: every member counts each item
    // at once, the view takes them in batches, and its scroll range keeps up
    // while additions go on arriving.
    void gatheredAdditions()
    {
        ListBox list;
        list.SetGatherAdditions(true);
        list.resize(300, 100);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QScrollBar *bar = list.verticalScrollBar();
        QElapsedTimer clock;
        clock.start();
        int added = 0;
        // Adds an item every 2 ms or so for 600 ms; ListCount must match at once, even though the
        // view gets its rows later.
        while (clock.elapsed() < 600) {
            list.AddItem(QStringLiteral("item %1").arg(added++));
            QCOMPARE(list.ListCount(), added);
            QTest::qWait(2);
        }
        // Less than a tenth of a second behind, never stuck at the first items.
        QVERIFY2(list.count() >= added / 2, qPrintable(QString::number(list.count())));
        // The scroll range may lag the view by at most ten rows.
        QVERIFY(bar->maximum() >= list.count() - 10);

        list.AddItem(QStringLiteral("last"));
        QCOMPARE(list.List(added), QStringLiteral("last")); // a read puts it in
        QCOMPARE(list.count(), added + 1);
        list.AddItem(QStringLiteral("selected"));
        list.SetSelected(added + 1, true);
        QVERIFY(list.Selected(added + 1));
        list.AddItem(QStringLiteral("gone"));
        // Clear drops the pending "gone" as well as the rows already shown.
        list.Clear();
        QCOMPARE(list.ListCount(), 0);
        QCOMPARE(list.count(), 0);
        // An item added after the clear shows once the next batch is in: the
        // one cleared never comes back.
        list.AddItem(QStringLiteral("after"));
        QTRY_COMPARE(list.count(), 1);
        QCOMPARE(list.item(0)->text(), QStringLiteral("after"));

        // Hidden, the items wait for the list to show.
        list.hide();
        list.AddItem(QStringLiteral("a"));
        list.AddItem(QStringLiteral("b"));
        list.show();
        // "after" plus the two items that waited while the list was hidden.
        QCOMPARE(list.count(), 3);
    }

    // A button with a picture shows it centred above its caption.
    void pictureAboveCaption()
    {
        CommandButton button(nullptr, QStringLiteral("Go!"));
        // A solid red picture, so its pixels can be told apart from the button face and the
        // caption.
        QPixmap red(39, 40);
        red.fill(Qt::red);
        button.SetPicture(QIcon(red), QSize(39, 40));
        button.resize(89, 57);
        const QImage picture = button.grab().toImage();
        QRect redArea, captionArea;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                const QColor c = picture.pixelColor(x, y);
                if (c == QColor(Qt::red))
                    redArea |= QRect(x, y, 1, 1);
                else if (c.lightness() < 80 && x > 8 && x < picture.width() - 8 && y > 4 && y < picture.height() - 4)
                    captionArea |= QRect(x, y, 1, 1);
            }
        }
        // The picture is shown whole and unscaled.
        QCOMPARE(redArea.size(), QSize(39, 40));
        QVERIFY(!captionArea.isEmpty());
        // Every red row lies above the first caption row.
        QVERIFY2(redArea.bottom() < captionArea.top(), qPrintable(QStringLiteral("%1 %2").arg(redArea.bottom()).arg(captionArea.top())));
        QVERIFY(qAbs(redArea.center().x() - captionArea.center().x()) <= 3);
        QVERIFY(qAbs(redArea.center().x() - picture.width() / 2) <= 2);
    }

    void statusBarPanels()
    {
        QWidget parent;
        parent.resize(600, 400);
        StatusBar bar(&parent);
        bar.SetHeight(255);
        bar.AddPanel(1440);
        bar.AddPanel(1440);
        bar.AddPanel(1440, true);
        bar.DockToParentBottom();
        // The parent is 6000 twips high (400 × 15), so the bar docks at 6000 - 255 = 5745.
        QCOMPARE(bar.Top(), 400 * 15 - 255);
        // Panels are numbered from 1; panel 2 starts where the 1440-wide panel 1 ends.
        QCOMPARE(bar.PanelLeft(2), 1440);
        // The panel added with `true` takes what is left: 9000 - 2 × 1440 = 6120.
        QCOMPARE(bar.PanelWidth(3), 600 * 15 - 2880);
        bar.SetPanelText(3, QStringLiteral("Done"));
        QCOMPARE(bar.PanelText(3), QStringLiteral("Done"));
    }

    void webAddresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("accepted");
        // Only http and https, in any letter case, with "//" and a host are accepted; other
        // schemes, an empty host, options, relative paths and a missing "//" are refused.
        QTest::newRow("http") << "http://example.com/a?b=c" << true;
        QTest::newRow("https") << "HTTPS://example.com" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("no host") << "http://" << false;
        QTest::newRow("option") << "--help" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("relative") << "index.html" << false;
        QTest::newRow("no slashes") << "http:example.com" << false;
    }
    void webAddresses()
    {
        QFETCH(QString, url);
        QFETCH(bool, accepted);
        QCOMPARE(Shell::isWebAddress(url), accepted);
        QStringList started;
        Shell::setLauncher([&](const QString &, const QStringList &arguments) {
            started << arguments;
            return true;
        });
        // OpenUrl returns the same verdict and calls the launcher exactly once, and only for an
        // accepted address.
        QCOMPARE(Shell::OpenUrl(url), accepted);
        Shell::setLauncher(nullptr);
        QCOMPARE(started.size(), accepted ? 1 : 0);
    }

    void answerersReplaceModalWindows()
    {
        // With an answerer set, Show returns its answer with no modal box, and the request is
        // recorded for the test to inspect.
        MsgBox::setAnswerer([](const MsgBox::Request &) { return MsgBox::No; });
        QCOMPARE(MsgBox::Show(QStringLiteral("Close?"), MsgBox::YesNo), MsgBox::No);
        QCOMPARE(MsgBox::shownForTests().size(), 1);
        QCOMPARE(MsgBox::shownForTests().first().title, QStringLiteral("Quovane"));
        MsgBox::setAnswerer(nullptr);

        CommonDialog::setAnswerer([](const CommonDialog::Request &request) {
            // An open request is answered with an empty name, which clears FileName, while a save
            // request gets a path.
            return request.kind == CommonDialog::Save ? QStringLiteral("/tmp/x.txt") : QString();
        });
        CommonDialog cd;
        cd.FileName = QStringLiteral("old");
        cd.ShowOpen();
        QVERIFY(cd.FileName.isEmpty());
        cd.ShowSave();
        QCOMPARE(cd.FileName, QStringLiteral("/tmp/x.txt"));
        CommonDialog::setAnswerer(nullptr);
    }

    // While a Busy guard is alive the form refuses to close: the first refused close asks the
    // running work to stop, and the close is carried out once the guard is gone.
    void busyFormClosesWhenHandlerReturns()
    {
        struct Window : Form {
            int stops = 0;
            int unloads = 0;
            void stopRequested() override { ++stops; }
            void Form_Unload() override { ++unloads; }
        };
        Window window;
        window.show();
        {
            Form::Busy busy(&window);
            QVERIFY(!window.close());
            // A second refused close while busy does not ask to stop again, so the count stays at
            // 1.
            QVERIFY(!window.close());
            QVERIFY(window.isVisible());
            QCOMPARE(window.stops, 1);
            QVERIFY(window.isClosePending());
        }
        // The delayed close happens after the guard ends, not inside the guard's scope, so the
        // test waits for it; unloading runs just once.
        QTRY_VERIFY(!window.isVisible());
        QCOMPARE(window.unloads, 1);
    }
};

QV_TEST_CLASS(TestControls)
#include "test_controls.moc"
