// The update banner: a strip along the bottom of the main window, shown when
// the update server offers a newer qv3 (UpdateCheck.h). Clicking its text asks
// whether to close the program; on yes the updater `update` is started from
// the program folder and the program ends at once, without any window's
// closing steps. When the updater cannot be started, a message says so and
// the program stays open (instead of ending with nothing to update it).
#pragma once

#include "platform/Controls.h"


#include <functional>

class QMainWindow;

// The banner itself is `Picture1`, the strip's back.
class UpdateBanner : public PictureBox {
    Q_OBJECT
public:
    // Puts a hidden banner along the bottom edge of `window`, below the area
    // that its central widget (the tool windows' area) takes.
    explicit UpdateBanner(QMainWindow *window);

    // The check at start: asks the update server and shows the banner when it
    // offers a newer version; sets the banner's text whatever the outcome.
    void CheckForUpdate();

    Twip<QLabel> *Image1 = nullptr; // its picture
    Label *Label1 = nullptr;        // its text, the part that is clicked

    static QString bannerText();
    static QString questionText();

    // Ends the program at once; tests put a recorder in its place.
    using ProgramEnd = std::function<void()>;
    static void setProgramEndForTests(ProgramEnd end);

public slots:
    void Label1_MouseDown();
    void Label1_MouseUp();
    void Label1_Click();
};
