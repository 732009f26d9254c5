// The crawler window as a whole: what it shows at creation, its layout rules,
// its page buttons, and the file-ending list of its settings page.
#include "FileBytes.h"
#include "ListItems.h"
#include "TestFolder.h"
#include "TestRegistry.h"
#include "UserInput.h"

#include "crawler/SiteMap.h"
#include "crawler/Spider.h"
#include "platform/CommonDialog.h"
#include "platform/Environment.h"
#include "platform/FlexGrid.h"

#include "BuildConfig.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

QList<int> placeOf(const QWidget *control)
{
    // Every control of the window keeps its place in twips.
    if (auto *c = qobject_cast<const Label *>(control))
        return {c->Left(), c->Top(), c->Width(), c->Height()};
    if (auto *c = qobject_cast<const TextBox *>(control))
        return {c->Left(), c->Top(), c->Width(), c->Height()};
    if (auto *c = qobject_cast<const CommandButton *>(control))
        return {c->Left(), c->Top(), c->Width(), c->Height()};
    if (auto *c = qobject_cast<const CheckBox *>(control))
        return {c->Left(), c->Top(), c->Width(), c->Height()};
    if (auto *c = qobject_cast<const OptionButton *>(control))
        return {c->Left(), c->Top(), c->Width(), c->Height()};
    if (auto *c = qobject_cast<const Frame *>(control))
        return {c->Left(), c->Top(), c->Width(), c->Height()};
    if (auto *c = qobject_cast<const ListBox *>(control))
        return {c->Left(), c->Top(), c->Width(), c->Height()};
    if (auto *c = qobject_cast<const FlexGrid *>(control))
        return {c->Left(), c->Top(), c->Width(), c->Height()};
    if (auto *c = qobject_cast<const MultiLineTextBox *>(control))
        return {c->Left(), c->Top(), c->Width(), c->Height()};
    if (auto *c = qobject_cast<const PictureBox *>(control))
        return {c->Left(), c->Top(), c->Width(), c->Height()};
    return {};
}

// A shown window whose inner area is `width` x `height` twips.
std::unique_ptr<Spider> shownWindow(int width, int height)
{
    auto window = std::make_unique<Spider>();
    window->resize(width / 15, height / 15);
    UserInput::showWindow(window.get());
    window->resize(width / 15, height / 15);
    return window;
}

// Clicks into the box and types the text there.
void typeInto(QWidget *box, const QString &text)
{
    UserInput::click(box);
    UserInput::type(text);
}

} // namespace

class TestSpiderWindow : public QObject {
    Q_OBJECT

    TestProgramFolder m_folder;

    QString endingsFile() const { return m_folder.filePath(QStringLiteral("s-files.qv")); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
    }

    void init() { QFile::remove(endingsFile()); }

    void creation()
    {
        Spider window;
        QCOMPARE(window.windowTitle(), QStringLiteral("Spider"));
        QCOMPARE(window.Text1->Text(), QStringLiteral("http://"));
        QCOMPARE(window.CmdToggle->Caption(), QStringLiteral("Go!"));
        const QStringList captions = {"URLs (0)", "Emails (0)", "Binary && Other files (0)", "Site map", "Settings"};
        const QList<OptionButton *> buttons = {window.Option1, window.Option2, window.Option3, window.Option4,
                                               window.Option5};
        for (int i = 0; i < 5; ++i)
            QCOMPARE(buttons.at(i)->text(), captions.at(i));
        QVERIFY(window.Option1->Value());
        QVERIFY(window.Picture2->Visible());
        for (PictureBox *page : {window.Picture3, window.Picture4, window.Picture5, window.Picture6})
            QVERIFY(!page->Visible());

        // Grids: headers and the blank row.
        const QStringList urlHeader = {"Status", "URL", "Referrer", "Title", "Description"};
        QCOMPARE(window.UrlGrid()->Rows(), 2);
        QCOMPARE(window.UrlGrid()->Cols(), 5);
        QCOMPARE(window.UrlGrid()->FixedCols(), 1);
        for (int col = 0; col < 5; ++col) {
            QCOMPARE(window.UrlGrid()->TextMatrix(0, col), urlHeader.at(col));
            QVERIFY(window.UrlGrid()->TextMatrix(1, col).isEmpty());
        }
        QCOMPARE(window.EmailGrid()->Rows(), 2);
        QCOMPARE(window.EmailGrid()->FixedCols(), 0);
        QCOMPARE(window.EmailGrid()->TextMatrix(0, 0), QStringLiteral("Email"));
        QCOMPARE(window.EmailGrid()->TextMatrix(0, 1), QStringLiteral("Referrer"));
        QCOMPARE(window.FileGrid()->Rows(), 2);
        QCOMPARE(window.FileGrid()->FixedCols(), 0);
        QCOMPARE(window.FileGrid()->TextMatrix(0, 0), QStringLiteral("File"));
        QCOMPARE(window.FileGrid()->TextMatrix(0, 1), QStringLiteral("Referrer"));
        QCOMPARE(itemsOf(*window.ExcludedList()),
                 QStringList{"URLs excluded by \"robots.txt\".  Due to different servers using different techniques "
                             "to disallow robots, please report any bugs you find with this function."});

        // Settings and patterns at their design values.
        QCOMPARE(window.Check1->Value(), 1);
        QCOMPARE(window.Check2->Value(), 0);
        QCOMPARE(window.Check3->Value(), 1);
        QCOMPARE(window.Check4->Value(), 1);
        QCOMPARE(window.Text6->Text(), QStringLiteral("60"));
        QCOMPARE(window.Text9->Text(), QStringLiteral("255"));
        QCOMPARE(window.Text10->Text(), QStringLiteral("255"));
        QCOMPARE(window.Text3->Text(), QStringLiteral(R"(href[\s]?=[\s\"\']+(.*?)[\"\'])"));
        QCOMPARE(window.Text4->Text(), QStringLiteral(R"(href[\s]?=[\s\"\'])"));
        QCOMPARE(window.Text5->Text(), QStringLiteral(R"([\"\'])"));
        QCOMPARE(window.Text11->Text(), QStringLiteral(R"(<meta +name *=[\"']?description[\"']? *content=[\"']?)"));
        QCOMPARE(window.Text12->Text(), QStringLiteral(R"(([^<>\"]+))"));
        QCOMPARE(window.Text13->Text(), QStringLiteral(R"([\"']?)"));
        QVERIFY(window.Frame1->isHidden());
        QVERIFY(window.Text11->isHidden() && window.Text12->isHidden() && window.Text13->isHidden());
        // Export settings of the three result pages.
        QCOMPARE(QList<int>({window.Check5->Value(), window.Check6->Value(), window.Check7->Value(),
                             window.Check8->Value(), window.Check9->Value()}),
                 QList<int>({0, 1, 0, 1, 1}));
        QCOMPARE(QList<int>({window.Check14->Value(), window.Check13->Value(), window.Check10->Value(),
                             window.Check11->Value()}),
                 QList<int>({1, 0, 1, 0}));
        for (TextBox *delimiter : {window.Text14, window.Text15, window.Text16})
            QCOMPARE(delimiter->Text(), QStringLiteral("|[@]|"));

        // Hidden until a run or the mouse needs them.
        QVERIFY(window.Image1->isHidden());
        QVERIFY(!window.Timer1->Enabled());
        QCOMPARE(window.Timer1->Interval(), 1);
        QVERIFY(window.Text17->isHidden());
        for (CommandButton *hover :
             {window.Command16, window.Command17, window.Command18, window.Command19, window.Command20})
            QVERIFY(hover->isHidden());

        QCOMPARE(window.Text7->Text(), SiteMap::InitialXml());
        QCOMPARE(window.Text8->Text(), SiteMap::InitialHtml(QString::fromUtf8(BuildConfig::homePage)));
        QVERIFY(window.Label4->text().startsWith(QStringLiteral("Save this file as:   http://")));
        QVERIFY(window.Label4->text().endsWith(QStringLiteral("/sitemap.xml")));
        QVERIFY(window.Label8->text().endsWith(QStringLiteral("/sitemap.html")));
        for (int panel = 1; panel <= 5; ++panel)
            QVERIFY(window.StatusBar1->PanelText(panel).isEmpty());
        QCOMPARE(window.StatusBar1->Height(), 255);
    }

    void designPlaces_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QList<int>>("place");
        QTest::newRow("Label5") << "Label5" << QList<int>{1560, 120, 975, 255};
        QTest::newRow("CmdToggle") << "CmdToggle" << QList<int>{120, 120, 1335, 855};
        QTest::newRow("Label3") << "Label3" << QList<int>{1560, 465, 5775, 255};
        QTest::newRow("Option5") << "Option5" << QList<int>{9240, 720, 1935, 375};
        QTest::newRow("Command14") << "Command14" << QList<int>{3480, 120, 1575, 375};
        QTest::newRow("Frame5") << "Frame5" << QList<int>{5160, -80, 5535, 640};
        QTest::newRow("Check9") << "Check9" << QList<int>{3840, 120, 1215, 255};
        QTest::newRow("Text14") << "Text14" << QList<int>{4920, 330, 495, 285};
        QTest::newRow("Text17") << "Text17" << QList<int>{5040, 1680, 615, 285};
        QTest::newRow("Frame6") << "Frame6" << QList<int>{3480, -80, 3975, 640};
        QTest::newRow("Frame7") << "Frame7" << QList<int>{1800, -80, 3975, 640};
        QTest::newRow("Command6") << "Command6" << QList<int>{120, 360, 1575, 375};
        QTest::newRow("Label8") << "Label8" << QList<int>{2040, 240, 6135, 255};
        QTest::newRow("Frame2") << "Frame2" << QList<int>{240, 240, 5895, 4335};
        QTest::newRow("List1") << "List1" << QList<int>{1440, 1680, 4215, 2400};
        QTest::newRow("Command10") << "Command10" << QList<int>{240, 3600, 1095, 375};
        QTest::newRow("Check4") << "Check4" << QList<int>{6360, 1440, 3015, 255};
        QTest::newRow("Text6") << "Text6" << QList<int>{8760, 1920, 495, 285};
        QTest::newRow("Label7") << "Label7" << QList<int>{6240, 2880, 1815, 255};
        QTest::newRow("Command19") << "Command19" << QList<int>{2640, 1920, 975, 255};
    }
    void designPlaces()
    {
        QFETCH(QString, control);
        QFETCH(QList<int>, place);
        Spider window;
        const QHash<QString, QWidget *> controls = {
            {"Label5", window.Label5},       {"CmdToggle", window.CmdToggle}, {"Label3", window.Label3},
            {"Option5", window.Option5},     {"Command14", window.Command14}, {"Frame5", window.Frame5},
            {"Check9", window.Check9},       {"Text14", window.Text14},       {"Text17", window.Text17},
            {"Frame6", window.Frame6},       {"Frame7", window.Frame7},       {"Command6", window.Command6},
            {"Label8", window.Label8},       {"Frame2", window.Frame2},       {"List1", window.List1},
            {"Command10", window.Command10}, {"Check4", window.Check4},       {"Text6", window.Text6},
            {"Label7", window.Label7},       {"Command19", window.Command19},
        };
        QCOMPARE(placeOf(controls.value(control)), place);
    }

    // The worked example: the design inner size 11370 x 8550.
    void layoutExample()
    {
        const auto window = shownWindow(11370, 8550);
        QCOMPARE(window->ScaleWidth(), 11370);
        QCOMPARE(window->ScaleHeight(), 8550);
        QCOMPARE(window->Picture1->Left(), 8775);
        QCOMPARE(window->Text1->Width(), 6315);
        for (PictureBox *page :
             {window->Picture2, window->Picture3, window->Picture4, window->Picture5, window->Picture6}) {
            QCOMPARE(page->Left(), 0);
            QCOMPARE(page->Top(), 1080);
            QCOMPARE(page->Width(), 11370);
            QCOMPARE(page->Height(), 7215);
        }
        QCOMPARE(window->List2->Top(), 5565);
        QCOMPARE(window->List2->Width(), 11310);
        QCOMPARE(window->UrlGrid()->Width(), 11310);
        QCOMPARE(window->UrlGrid()->Height(), 4965);
        QCOMPARE(QList<int>({window->UrlGrid()->ColWidth(0), window->UrlGrid()->ColWidth(1),
                             window->UrlGrid()->ColWidth(2), window->UrlGrid()->ColWidth(3),
                             window->UrlGrid()->ColWidth(4)}),
                 QList<int>({800, 3393, 3393, 3393, 3393}));
        QCOMPARE(window->EmailGrid()->Width(), 11310);
        QCOMPARE(window->EmailGrid()->Height(), 6555);
        QCOMPARE(window->EmailGrid()->ColWidth(0), 4524);
        QCOMPARE(window->EmailGrid()->ColWidth(1), 5655);
        QCOMPARE(window->FileGrid()->Width(), 11310);
        QCOMPARE(window->FileGrid()->Height(), 6555);
        QCOMPARE(window->FileGrid()->ColWidth(0), 5655);
        QCOMPARE(window->FileGrid()->ColWidth(1), 4524);
        // 7215 / 2 - 360 = 3247.5, a half: to the even neighbour.
        QCOMPARE(window->Frame3->Width(), 11070);
        QCOMPARE(window->Frame3->Height(), 3248);
        QCOMPARE(window->Text7->Height(), 3248 - 480 - 120);
        QCOMPARE(window->Text7->Width(), 11070 - 1800 - 120);
        QCOMPARE(window->Frame4->Top(), 240 + 3248);
        QCOMPARE(window->Frame4->Left(), 120);
        QCOMPARE(window->Frame4->Width(), 11070);
        QCOMPARE(window->Frame4->Height(), 3248);
        QCOMPARE(window->Text8->Height(), 3248 - 480 - 120);
        QCOMPARE(window->Text8->Width(), 9150);
        // What no rule moves.
        QCOMPARE(window->Text1->Left(), 2400);
        QCOMPARE(window->Picture1->Top(), 0);
        QCOMPARE(window->Picture1->Width(), 2535);
        QCOMPARE(window->UrlGrid()->Top(), 600);
        QCOMPARE(window->Frame3->Top(), 120);
        QCOMPARE(window->Check1->Left(), 6360);
        QCOMPARE(window->StatusBar1->Top(), 8550 - 255);
    }

    // Fractions of a grid's width and the half height of the site-map frames
    // go to the nearest whole twip, a half to the even one.
    void halvesGoToEven_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("urlColumn");
        QTest::addColumn<int>("emailColumn1");
        QTest::addColumn<int>("frameHeight");
        // grid width W - 60; 0.3 of it, 0.5 of it; page height H - 1335, half of it less 360.
        QTest::newRow("757 x 570 px") << 11355 << 8550 << 3388 << 5648 << 3248;   // 3388.5, 5647.5, 3247.5
        QTest::newRow("759 x 572 px") << 11385 << 8580 << 3398 << 5662 << 3262;   // 3397.5, 5662.5, 3262.5
        QTest::newRow("760 x 571 px") << 11400 << 8565 << 3402 << 5670 << 3255;   // whole numbers
    }
    void halvesGoToEven()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, urlColumn);
        QFETCH(int, emailColumn1);
        QFETCH(int, frameHeight);
        const auto window = shownWindow(width, height);
        QCOMPARE(window->ScaleWidth(), width);
        for (int col = 1; col <= 4; ++col)
            QCOMPARE(window->UrlGrid()->ColWidth(col), urlColumn);
        QCOMPARE(window->EmailGrid()->ColWidth(1), emailColumn1);
        QCOMPARE(window->FileGrid()->ColWidth(0), emailColumn1);
        QCOMPARE(window->Frame3->Height(), frameHeight);
    }

    // A size below zero is refused: the control keeps its last size, later
    // rules read that kept value, and lefts may go negative.
    void tooSmallSizesAreRefused()
    {
        const auto window = shownWindow(11370, 8550);
        window->resize(300, 570); // 4500 twips wide: the start box would be negative
        QCOMPARE(window->Picture1->Left(), 4500 - 2535 - 60);
        QCOMPARE(window->Text1->Width(), 6315);
        QCOMPARE(window->Picture2->Width(), 4500);

        window->resize(150, 80); // 2250 x 1200 twips
        QCOMPARE(window->Picture1->Left(), 2250 - 2535 - 60);
        QCOMPARE(window->Text1->Width(), 6315);
        QCOMPARE(window->Picture2->Height(), 7215); // 1200 - 1080 - 255 < 0
        QCOMPARE(window->Picture5->Height(), 7215);
        QCOMPARE(window->UrlGrid()->Height(), 4965);
        QCOMPARE(window->Frame3->Height(), 3248);

        window->resize(758, 570); // restored: laid out afresh
        QCOMPARE(window->Picture1->Left(), 8775);
        QCOMPARE(window->Picture2->Height(), 7215);
        QCOMPARE(window->Text1->Width(), 6315);
    }

    void pageButtons()
    {
        const auto window = shownWindow(11370, 8550);
        const QList<OptionButton *> buttons = {window->Option1, window->Option2, window->Option3, window->Option4,
                                               window->Option5};
        const QList<PictureBox *> pages = {window->Picture2, window->Picture3, window->Picture4, window->Picture5,
                                           window->Picture6};
        for (int chosen : {2, 4, 0, 3, 3, 1}) {
            UserInput::click(buttons.at(chosen));
            for (int i = 0; i < 5; ++i)
                QCOMPARE(pages.at(i)->isVisible(), i == chosen);
            QVERIFY(buttons.at(chosen)->Value());
        }
    }

    // The first key of the shown window goes to the start box.
    void startBoxHasTheFocus()
    {
        const auto window = shownWindow(11370, 8550);
        QVERIFY(window->isActiveWindow());
        QCOMPARE(QApplication::focusWidget(), window->Text1);
    }

    // "Save As" of each site map: the file dialog with the map's filter, then
    // the text and one more CR LF; a cancel writes nothing.
    void siteMapSaveAs_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("filter");
        QTest::newRow("XML") << "xml" << "*.xml|*.xml;";
        QTest::newRow("HTML") << "html" << "*.html|*.html;";
    }
    void siteMapSaveAs()
    {
        QFETCH(QString, which);
        QFETCH(QString, filter);
        QList<CommonDialog::Request> requests;
        QString answer = m_folder.filePath(QStringLiteral("map"));
        CommonDialog::setAnswerer([&](const CommonDialog::Request &request) {
            requests.append(request);
            return answer;
        });
        const auto window = shownWindow(11370, 8550);
        UserInput::click(window->Option4);
        const bool xml = which == QLatin1String("xml");
        CommandButton *save = xml ? window->Command6 : window->Command15;
        const QString text = (xml ? window->Text7 : window->Text8)->Text();
        UserInput::click(save);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.at(0).kind, CommonDialog::Save);
        QCOMPARE(requests.at(0).filter, filter);
        QCOMPARE(fileBytes(answer), (text + QStringLiteral("\r\n")).toUtf8());

        answer.clear(); // a cancel
        QFile::remove(m_folder.filePath(QStringLiteral("map")));
        UserInput::click(save);
        QCOMPARE(requests.size(), 2);
        QVERIFY(!QFile::exists(m_folder.filePath(QStringLiteral("map"))));
        CommonDialog::setAnswerer({});
    }

    // ------------------------------------------------------ file-ending list

    void noFileGivesAnEmptyList()
    {
        Spider window;
        QCOMPARE(window.FileEndings()->ListCount(), 0);
        QCOMPARE(window.UrlGrid()->TextMatrix(0, 1), QStringLiteral("URL"));
    }

    void addSaveAndLoadAgain()
    {
        {
            const auto window = shownWindow(11370, 8550);
            UserInput::click(window->Option5);
            for (const char *ending : {".pdf", ".zip", ".pdf"}) {
                typeInto(window->Text2, QString::fromLatin1(ending));
                UserInput::click(window->Command7);
                QVERIFY(window->Text2->Text().isEmpty());
            }
            QCOMPARE(itemsOf(*window->FileEndings()), QStringList({".pdf", ".zip"}));
            // An empty entry box adds nothing.
            UserInput::click(window->Command7);
            QCOMPARE(window->FileEndings()->ListCount(), 2);
            UserInput::click(window->Command8);
            QCOMPARE(fileBytes(endingsFile()), QByteArray(".pdf\r\n.zip\r\n"));
        }
        Spider again;
        QCOMPARE(itemsOf(*again.FileEndings()), QStringList({".pdf", ".zip"}));
    }

    void removeSelected()
    {
        putBytes(endingsFile(), ".exe\r\n.zip\r\n.gz\r\n");
        const auto window = shownWindow(11370, 8550);
        UserInput::click(window->Option5);
        ListBox *list = window->FileEndings();
        UserInput::click(list->viewport(), list->visualItemRect(list->item(1)).center());
        UserInput::click(window->Command9);
        QCOMPARE(itemsOf(*list), QStringList({".exe", ".gz"}));
        // Nothing selected: nothing goes.
        list->clearSelection();
        UserInput::click(window->Command9);
        QCOMPARE(itemsOf(*list), QStringList({".exe", ".gz"}));
    }

    // "Load list" empties the list first; duplicates in the file stay until the next "add new >>".
    void loadListReplacesTheList()
    {
        putBytes(endingsFile(), ".pdf\r\n  .doc\r\n\".tar,gz\"\r\n.pdf\r\n");
        const auto window = shownWindow(11370, 8550);
        UserInput::click(window->Option5);
        QCOMPARE(itemsOf(*window->FileEndings()), QStringList({".pdf", ".doc", ".tar,gz", ".pdf"}));
        typeInto(window->Text2, ".mp3");
        UserInput::click(window->Command7);
        QCOMPARE(itemsOf(*window->FileEndings()), QStringList({".pdf", ".doc", ".tar,gz", ".mp3"}));
        UserInput::click(window->Command10);
        QCOMPARE(itemsOf(*window->FileEndings()), QStringList({".pdf", ".doc", ".tar,gz", ".pdf"}));
    }

    // An ending with a comma or a leading blank comes back whole.
    void awkwardEndingsComeBackWhole()
    {
        {
            const auto window = shownWindow(11370, 8550);
            UserInput::click(window->Option5);
            for (const char *ending : {".tar,gz", " .bak"}) {
                typeInto(window->Text2, QString::fromLatin1(ending));
                UserInput::click(window->Command7);
            }
            UserInput::click(window->Command8);
        }
        Spider again;
        QCOMPARE(itemsOf(*again.FileEndings()), QStringList({".tar,gz", " .bak"}));
    }

    void emptyListSavesAnEmptyFile()
    {
        putBytes(endingsFile(), ".pdf\r\n");
        const auto window = shownWindow(11370, 8550);
        UserInput::click(window->Option5);
        window->FileEndings()->SetSelected(0, true);
        UserInput::click(window->Command9);
        UserInput::click(window->Command8);
        QVERIFY(QFile::exists(endingsFile()));
        QCOMPARE(fileBytes(endingsFile()), QByteArray());
    }
};

QV_TEST_CLASS(TestSpiderWindow)
#include "test_spiderwindow.moc"
