// Every tab at the default and the minimum window size: no visible text is cut off, and each
// view is saved as a picture in the build tree for a person to look at.
#include "AppTestSupport.h"

#include "app/AboutTarnwick.h"
#include "app/ClockWindow.h"
#include "app/OSCTab.h"
#include "app/SettingsSidebar.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

namespace tarnwick::apptest {
namespace {

// Widgets whose text needs more room than they were given, as "kind 'text' (have < need)".
std::vector<std::string> clippedTexts(QWidget* root)
{
    std::vector<std::string> clipped;
    // The search is recursive, so labels and buttons nested at any depth are measured; `root`
    // itself is not.
    for (QWidget* w : root->findChildren<QWidget*>()) {
        // Widgets on tabs that are not showing count as invisible, so a call checks just what the
        // current view displays.
        if (!w->isVisible() || w->width() <= 0) continue;
        QString text;
        int need = 0;
        // A word-wrapped label can trade width for height, and a label with a pixmap has no text
        // to measure, so neither is compared with its minimum width.
        if (auto* label = qobject_cast<QLabel*>(w);
            label && !label->wordWrap() && !label->text().isEmpty() && label->pixmap().isNull()) {
            text = label->text();
            need = label->minimumSizeHint().width();
        } else if (auto* b = qobject_cast<QAbstractButton*>(w); b && !b->text().isEmpty()) {
            text = b->text();
            need = b->minimumSizeHint().width();
        }
        // Widgets of other kinds leave `text` empty and drop out here. A width equal to the need
        // passes; a QLabel reading "Speed" that is 80 wide and needs 95 is listed as "QLabel
        // 'Speed' (80 < 95)".
        if (!text.isEmpty() && w->width() < need)
            clipped.push_back(w->metaObject()->className() + std::string(" '") + text.toStdString() + "' (" +
                              std::to_string(w->width()) + " < " + std::to_string(need) + ")");
    }
    return clipped;
}

class Screenshots : public AppTest {
protected:
    // Saves the picture before checking for clipped text, so a clipping failure still leaves a
    // picture to look at. The ASSERT leaves this helper alone; the calling test carries on with
    // its next view.
    void capture(const QString& name)
    {
        frame();
        const QString dir = QStringLiteral(TARNWICK_SCREENSHOT_DIR);
        // QImage::save does not create folders, and mkpath also succeeds when the folder is
        // already there, so repeating it for each picture does no harm.
        QDir().mkpath(dir);
        const QImage shot = window->grab().toImage();
        ASSERT_FALSE(shot.isNull());
        EXPECT_TRUE(shot.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"))) << name.toStdString();
        const auto clipped = clippedTexts(window.get());
        EXPECT_TRUE(clipped.empty()) << name.toStdString() << ": " << testing::PrintToString(clipped);
    }

    void resizeContent(int w, int h)
    {
        // The sizes under test are those of the content, while resize() sets the whole window, so
        // the menu bar's height is added: 480 of content under a 22 pixel bar asks for 502.
        window->resize(w, h + window->menuBar()->height());
        QApplication::processEvents();
        // A window that cannot shrink that far, for instance because a child demands more room, is
        // reported here and not just pictured at the wrong size.
        ASSERT_EQ(window->content()->size(), QSize(w, h));
    }
};

// Both sizes run in one window, so the second pass starts from whatever the first one left behind.
// That is why several steps below are undone right after their picture is taken.
TEST_F(Screenshots, EveryTabAtTheDefaultAndTheMinimumSize)
{
    open();
    EXPECT_EQ(window->content()->size(),
              QSize(ClockWindow::defaultContentWidth, ClockWindow::defaultContentHeight));
    struct Size {
        const char* name;
        int w, h;
    };
    for (const Size& size : {Size{"default", 1030, 700}, Size{"minimum", 740, 480}}) {
        resizeContent(size.w, size.h);
        // The suffix keeps the two passes from overwriting each other: "time" becomes
        // time-default.png and then time-minimum.png.
        const QString suffix = QLatin1Char('-') + QString::fromLatin1(size.name);
        selectTab("Time");
        capture(QStringLiteral("time") + suffix);
        // Playback, paused, with a stop time armed and a catch-up running shows every note.
        controller().setMode(false);
        controller().togglePlayback(true);
        controller().setStopTime({QStringLiteral("10"), QStringLiteral("00"), QStringLiteral("00")});
        controller().setStopEnabled(true);
        controller().setStopTime({QStringLiteral("11"), QStringLiteral("00"), QStringLiteral("00")});
        controller().setSpeedText(QStringLiteral("fast"));
        controller().applySpeed();
        capture(QStringLiteral("time-notes") + suffix);
        // Ends the playback view set up above, so that the next pass takes its plain "time"
        // picture from the same mode as this one.
        controller().setMode(true);

        selectTab("Appearance");
        capture(QStringLiteral("appearance") + suffix);
        QAbstractButton* square = button(root(), QStringLiteral("Square"));
        ASSERT_TRUE(square);
        square->click();
        named<QCheckBox>(root(), QStringLiteral("Rounded corners"))->click();
        frame();
        // The scroll bar clamps the value to its maximum, so 10000 means the bottom, whatever the
        // height of the page at this size.
        window->content()->sidebar()->scrollArea()->verticalScrollBar()->setValue(10000);
        capture(QStringLiteral("appearance-square-scrolled") + suffix);
        button(root(), QStringLiteral("Round"))->click();

        selectTab("Settings");
        capture(QStringLiteral("settings") + suffix);

        selectTab("OSC");
        features().osc.setSection(OSCLink::Section::receive);
        frame();
        named<QToolButton>(root(), QStringLiteral("OSC commands"))->click();
        capture(QStringLiteral("osc-receive") + suffix);
        // Undoes the click made for the picture above before the section changes.
        named<QToolButton>(root(), QStringLiteral("OSC commands"))->click();
        features().osc.setSection(OSCLink::Section::send);
        features().osc.setDestinationType(OSCDestinationType::qlab);
        frame();
        capture(QStringLiteral("osc-send-qlab") + suffix);
        features().osc.setDestinationType(OSCDestinationType::generic);
        features().osc.setSection(OSCLink::Section::timed);
        frame();
        capture(QStringLiteral("osc-timed-off") + suffix);
        features().osc.setSendEnabled(true);
        features().timed.setScheduleTime({QStringLiteral("09"), QStringLiteral("15"), QStringLiteral("00")});
        features().timed.setScheduleCommand(QStringLiteral("/cue/12/start"));
        features().timed.add();
        // Hour 25 lies outside 0 to 23, so the second add() is tried with a time no clock reaches,
        // and the picture holds the view's response to it next to the 09:15:00 entry.
        features().timed.setScheduleTime({QStringLiteral("25"), QStringLiteral("00"), QStringLiteral("00")});
        features().timed.add();
        frame();
        capture(QStringLiteral("osc-timed") + suffix);
        // Sending must be off again before the next pass, which takes "osc-timed-off" before it
        // switches sending on.
        features().osc.setSendEnabled(false);
        features().osc.setSection(OSCLink::Section::send);
    }

    // capture() grabs the main window, so the About window is grabbed and checked for clipping on
    // its own. Its picture relies on the folder that the captures above created.
    AboutTarnwick* about = AboutTarnwick::present(window.get());
    QApplication::processEvents();
    EXPECT_TRUE(about->grab().save(QStringLiteral(TARNWICK_SCREENSHOT_DIR "/about.png")));
    const auto clipped = clippedTexts(about);
    EXPECT_TRUE(clipped.empty()) << testing::PrintToString(clipped);
    about->close();
}

TEST_F(Screenshots, DarkThemeAtTheDefaultSize)
{
    // The palette belongs to the whole application and would carry over into later tests, so the
    // current one is kept for the end.
    const QPalette light = QApplication::palette();
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2e));
    dark.setColor(QPalette::WindowText, QColor(0xe8, 0xe8, 0xea));
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x20));
    dark.setColor(QPalette::AlternateBase, QColor(0x33, 0x33, 0x36));
    dark.setColor(QPalette::Text, QColor(0xe8, 0xe8, 0xea));
    dark.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3e));
    dark.setColor(QPalette::ButtonText, QColor(0xe8, 0xe8, 0xea));
    dark.setColor(QPalette::Highlight, QColor(0x2f, 0x7c, 0xd6));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::PlaceholderText, QColor(0x8a, 0x8a, 0x90));
    // Set before open(), so the window is built under the dark palette and does not have to follow
    // a change.
    QApplication::setPalette(dark);
    open();
    selectTab("Time");
    capture(QStringLiteral("dark-time"));
    selectTab("Appearance");
    capture(QStringLiteral("dark-appearance"));
    selectTab("OSC");
    capture(QStringLiteral("dark-osc"));
    // The window goes first and so does not live through the switch back. A failed ASSERT inside
    // capture() returns just from capture(), so it does not skip this restoring.
    window.reset();
    QApplication::setPalette(light);
}

} // namespace
} // namespace tarnwick::apptest
