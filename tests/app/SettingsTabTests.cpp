// The Settings tab through its widgets: the feed switches, the still picture and its presets
// (stored in a temporary data folder), settings files through dialogs that hand in real temporary
// paths, the "Settings File" alert, and the update toggle.
#include "AppTestSupport.h"
#include "EventLoop.h"

#include "app/AppStyle.h"
#include "app/SettingsFileControls.h"
#include "app/VideoFeedsGroup.h"
#include "feeds/BuiltInImage.h"
#include "feeds/StillImage.h"
#include "feeds/StoredImage.h"
#include "feeds/VideoFeed.h"
#include "preferences/UtcZone.h"

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "updates/ReleaseService.h"
#include "updates/UpdateChecker.h"

namespace tarnwick::apptest {
namespace {

// Opens the window on the Settings tab with two temporary folders behind it: `data` is the
// application's data home, `files` holds what a user would pick or save. The file dialogs are
// replaced by functions that answer with `savePath` and `openPath`, so a test sets a path, clicks
// a button and then waits with frame() or one of the ...WorkDone() helpers before it looks at the
// widgets.
class SettingsTab : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        // A fatal failure in SetUp() makes the test framework skip the test body, while TearDown()
        // still runs.
        ASSERT_TRUE(data.isValid() && files.isValid());
        // The picture store follows XDG_DATA_HOME, which Qt's test mode would override.
        QStandardPaths::setTestModeEnabled(false);
        // Has to be set before openTab(), since the window may look for stored pictures as soon as
        // it appears.
        qputenv("XDG_DATA_HOME", data.path().toUtf8());
        openTab();
    }
    void TearDown() override
    {
        // The window is destroyed while XDG_DATA_HOME still names the temporary folder, so
        // anything it writes on its way out stays in there. Test mode is switched back on before
        // the base class cleans up.
        window.reset();
        qunsetenv("XDG_DATA_HOME");
        QStandardPaths::setTestModeEnabled(true);
        AppTest::TearDown();
    }

    // Can be called again within a test to act out a new start of the application: the old window
    // is destroyed before the new one opens, at 14 * 3600 = 50400 seconds, which is 14:00:00.
    // Widget pointers taken earlier are dangling afterwards.
    void openTab(UpdateChecker* updates = nullptr)
    {
        window.reset();
        open(14 * 3600.0, updates);
        selectTab("Settings");
        // The dialog functions belong to the controls of this one window, so each new window needs
        // them again. They read the paths when a dialog would open, not now, which lets a test
        // choose its path after openTab().
        fileControls()->setDialogs(
            [this](QWidget*, const QString& suggested) {
                // Recording the suggestion also records that a dialog was asked for: an empty list
                // means no save dialog has come up. Just the file name is kept, as the suggested
                // folder depends on the machine.
                suggestedNames << QFileInfo(suggested).fileName();
                return savePath;
            },
            [this](QWidget*) {
                ++openDialogs;
                return openPath;
            });
    }

    VideoFeedsGroup* videoFeeds() { return window->findChild<VideoFeedsGroup*>(); }
    SettingsFileControls* fileControls() { return window->findChild<SettingsFileControls*>(); }
    QCheckBox* toggle(const QString& name) { return named<QCheckBox>(root(), name); }

    // The visible label texts inside `box` (the whole window by default).
    QStringList shownTexts(QWidget* box = nullptr)
    {
        // Hidden labels are left out, because the rows keep labels that have nothing to say at the
        // moment. Callers compare the whole list for a row, so an unexpected extra text fails as
        // well as a missing one.
        QStringList texts;
        for (QLabel* label : (box ? box : root())->findChildren<QLabel*>())
            if (label->isVisible() && !label->text().isEmpty()) texts << label->text();
        return texts;
    }
    QLabel* shownLabel(const QString& text)
    {
        // Gives nullptr when no visible label has exactly this text, which tests also use to show
        // that a message is gone.
        for (QLabel* label : root()->findChildren<QLabel*>())
            if (label->isVisible() && label->text() == text) return label;
        return nullptr;
    }
    QAbstractButton* shownButton(const QString& text)
    {
        for (QAbstractButton* b : root()->findChildren<QAbstractButton*>())
            if (b->isVisible() && b->text() == text) return b;
        return nullptr;
    }
    bool isRed(QLabel* label)
    {
        // Compares with the style's own error colour for this label and not with a fixed red, so
        // the check holds under other palettes. The label must not be null.
        return label->palette().color(QPalette::WindowText) == style::errorText(label);
    }

    QStringList menuEntries()
    {
        QStringList entries;
        // Section titles are separators that carry a text. The dash marks them, so a title cannot
        // be mistaken for a preset of the same name: "Built-in" is listed as "— Built-in".
        for (QAction* action : videoFeeds()->presetButton()->menu()->actions())
            entries << (action->isSeparator() ? QStringLiteral("— ") + action->text() : action->text());
        return entries;
    }
    // Loading a file and the image actions run on worker threads; their results arrive through
    // the event loop.
    void fileWorkDone()
    {
        // Waiting for the pending flag runs the event loop until the worker's result is in; the
        // frame() after it brings the widgets up to date. A timeout fails here but does not end
        // the calling test.
        ASSERT_TRUE(test::waitUntil([&] { return !features().files.loadPending(); }));
        frame();
    }
    void pictureWorkDone()
    {
        ASSERT_TRUE(test::waitUntil([&] { return !features().feeds.imageWorkPending(); }));
        frame();
    }
    void choosePreset(const QString& name)
    {
        // The name is compared with the entry's raw text, so an ampersand has to be given doubled.
        // A missing entry is reported as a failure and nothing is triggered.
        for (QAction* action : videoFeeds()->presetButton()->menu()->actions())
            if (action->text() == name) return action->trigger();
        ADD_FAILURE() << "no preset " << name.toStdString();
    }

    void typeInto(QLineEdit* edit, const QString& text)
    {
        // Goes through key events as a user would, so the field emits textEdited, which setText()
        // does not. The selection and Backspace first remove a prefilled name that the new text
        // would otherwise be added to.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }

    QString storage() const { return data.filePath(QStringLiteral("Tarnwick")); }

    // Both folders are deleted with the fixture, which happens after TearDown() and so after the
    // window is gone.
    QTemporaryDir data;
    QTemporaryDir files;
    QString savePath;
    QString openPath;
    QStringList suggestedNames;
    int openDialogs = 0;
};

TEST_F(SettingsTab, FeedSwitchesWriteTheirSettingsAndRowsShowTheFrameSize)
{
    struct Case {
        const char* feed;
        PrefKey<bool> enabled;
        PrefKey<bool> flipped;
        QStringList status; // what the row says under its switches
    };
    const Case cases[] = {
        {"Clock Face", prefs::faceFeedEnabled, prefs::flipFaceFeed, {QStringLiteral("1024 × 1024")}},
        {"Digital Clock", prefs::digitalFeedEnabled, prefs::flipDigitalFeed, {QStringLiteral("1024 × 256")}},
        {"Image", prefs::imageFeedEnabled, prefs::flipImageFeed, {}}, // no picture: no size
    };
    // Each feed goes through flip on, feed on, feed off. The flip comes first to show that it is
    // stored while the feed is still off, and it is read again at the end to show that switching
    // the feed off leaves it alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.feed);
        const QString feed = QString::fromUtf8(c.feed);
        QCheckBox* on = toggle(feed);
        QCheckBox* flip = toggle(QStringLiteral("Flip ") + feed + QStringLiteral(" vertically"));
        ASSERT_TRUE(on && flip);
        EXPECT_EQ(flip->text(), QStringLiteral("Flip vertically"));
        EXPECT_TRUE(flip->isEnabled()) << "flip stays usable while the feed is off";
        // The switch's parent is the feed's row, so the text of the other feeds does not get into
        // the comparison. The Image row has to be empty, as there is no picture to give a size.
        EXPECT_EQ(shownTexts(on->parentWidget()), c.status);

        flip->click();
        on->click();
        // A new Preferences reads from the store, so this checks what was written and not what the
        // checkbox shows.
        EXPECT_TRUE(Preferences(store).get(c.flipped));
        EXPECT_TRUE(Preferences(store).get(c.enabled));
        on->click();
        EXPECT_FALSE(Preferences(store).get(c.enabled));
        EXPECT_TRUE(Preferences(store).get(c.flipped));
        EXPECT_TRUE(flip->isEnabled());
    }
    // Written elsewhere (a loaded file, the other process): the switches follow.
    features().feeds.setEnabled(VideoFeed::digital, true);
    frame();
    EXPECT_TRUE(toggle(QStringLiteral("Digital Clock"))->isChecked());
}

TEST_F(SettingsTab, AFeedThatCannotStartSaysSoInRedUntilItIsSwitchedOff)
{
    // No video daemon answers under this name: creating the publisher fails.
    qputenv("PIPEWIRE_REMOTE", "tarnwick-test-no-daemon-here");
    toggle(QStringLiteral("Clock Face"))->click();
    // Runs the publishing step directly, so the attempt to start falls within the time the
    // variable names a daemon that does not exist.
    features().feeds.publishPass();
    frame();
    // Cleared before the first ASSERT, so an early return cannot leave the variable set for later
    // tests.
    qunsetenv("PIPEWIRE_REMOTE");
    QWidget* row = toggle(QStringLiteral("Clock Face"))->parentWidget();
    const QString why = QStringLiteral("Could not start this video feed. No PipeWire daemon is running.");
    // The list holds the reason alone: the message takes the place of the frame size and is not
    // added to it.
    EXPECT_EQ(shownTexts(row), QStringList{why});
    QLabel* failure = shownLabel(why);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(isRed(failure));
    EXPECT_EQ(shownTexts(toggle(QStringLiteral("Digital Clock"))->parentWidget()),
              QStringList{QStringLiteral("1024 × 256")})
        << "only the failed feed";

    // This click switches the feed off again. The next pass has nothing to start, the reason goes
    // away and the size returns in the normal colour.
    toggle(QStringLiteral("Clock Face"))->click();
    features().feeds.publishPass();
    frame();
    EXPECT_EQ(shownTexts(row), QStringList{QStringLiteral("1024 × 1024")});
    EXPECT_FALSE(isRed(shownLabel(QStringLiteral("1024 × 1024"))));
}

TEST_F(SettingsTab, ABuiltInPictureShowsItsNameAndSavingItUnderABuiltInNameIsRefused)
{
    const QString hint = QStringLiteral("Choose an image to start this feed.");
    // The hint depends on two things, the feed being on and there being no picture, so it is
    // looked for before and after the switch.
    EXPECT_FALSE(shownTexts().contains(hint)) << "image feed off";
    toggle(QStringLiteral("Image"))->click();
    frame();
    EXPECT_TRUE(shownTexts().contains(hint));
    EXPECT_TRUE(button(root(), QStringLiteral("Choose Image…")));
    for (const char* absent : {"Remove Image", "Save Image as Preset…"})
        EXPECT_FALSE(shownButton(QString::fromUtf8(absent))) << absent << " without a picture";

    const QStringList builtIn = {QStringLiteral("— Built-in"), QStringLiteral("Grandfather Clock"),
                                 QStringLiteral("Big Ben"),    QStringLiteral("Art Deco"),
                                 QStringLiteral("Cinderella"), QStringLiteral("Cinderella (Transparent)"),
                                 QStringLiteral("Snowflake"),  QStringLiteral("Snowflake (Transparent)")};
    EXPECT_EQ(menuEntries(), builtIn) << "no \"My Presets\" without saved presets";

    choosePreset(QStringLiteral("Big Ben"));
    pictureWorkDone();
    // The expected size comes from the header of the picture file itself, so a replaced backdrop
    // does not break the test. A file that cannot be found gives an invalid size and stops the
    // test on the next line.
    const QSize size = QImageReader(builtInImagePath(BuiltInImage::bigBen, builtInBackdropsFolder())).size();
    ASSERT_TRUE(size.isValid());
    EXPECT_EQ(
        shownTexts(toggle(QStringLiteral("Image"))->parentWidget()),
        QStringList{QString::number(size.width()) + QStringLiteral(" × ") + QString::number(size.height())});
    // The row of the picture shows its file name with the extension, while the menu lists the same
    // picture without it.
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("Big Ben.png")));
    EXPECT_FALSE(shownTexts().contains(hint));
    ASSERT_TRUE(button(root(), QStringLiteral("Remove Image")));

    // The prompt comes prefilled with the name without its extension, which is a built-in's.
    button(root(), QStringLiteral("Save Image as Preset…"))->click();
    frame();
    // The same dialog and name field serve all three openings below, so these pointers stay in use
    // after it closes.
    QDialog* prompt = videoFeeds()->presetPrompt();
    ASSERT_TRUE(prompt->isVisible());
    EXPECT_EQ(prompt->windowTitle(), QStringLiteral("Save Image as Preset"));
    QLineEdit* name = named<QLineEdit>(prompt, QStringLiteral("Preset name"));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->placeholderText(), QStringLiteral("Preset name"));
    EXPECT_EQ(name->text(), QStringLiteral("Big Ben"));
    // The prompt closes even though the name is refused. The refusal arrives with the finished
    // work, which is why the error is looked for after pictureWorkDone().
    button(prompt, QStringLiteral("Save"))->click();
    pictureWorkDone();
    EXPECT_FALSE(prompt->isVisible());
    QLabel* error = shownLabel(QStringLiteral("A preset with this name already exists."));
    ASSERT_TRUE(error);
    EXPECT_TRUE(isRed(error));

    // Cancel saves nothing; a new name is saved, listed under "My Presets" and clears the error.
    button(root(), QStringLiteral("Save Image as Preset…"))->click();
    frame();
    typeInto(name, QStringLiteral("Never"));
    button(prompt, QStringLiteral("Cancel"))->click();
    frame();
    EXPECT_FALSE(prompt->isVisible());
    // The typed name would have become the file name, so a missing Never.plist shows that Cancel
    // wrote nothing.
    EXPECT_FALSE(QFile::exists(storage() + QStringLiteral("/Image Presets/Never.plist")));
    button(root(), QStringLiteral("Save Image as Preset…"))->click();
    frame();
    // The blanks around the name are there to be trimmed: "  Stage & Left " has to end up as
    // "Stage & Left.plist".
    typeInto(name, QStringLiteral("  Stage & Left "));
    button(prompt, QStringLiteral("Save"))->click();
    pictureWorkDone();
    EXPECT_TRUE(QFile::exists(storage() + QStringLiteral("/Image Presets/Stage & Left.plist")));
    EXPECT_FALSE(shownLabel(QStringLiteral("A preset with this name already exists.")));
    // Menus read a single ampersand as the mark of a shortcut letter, so a real one appears
    // doubled in the entry's text. The file name above keeps it single.
    const QStringList mine = {QStringLiteral("— My Presets"), QStringLiteral("Stage && Left")};
    EXPECT_EQ(menuEntries(), builtIn + mine);

    // Removing forgets the current picture on disk and keeps the presets.
    button(root(), QStringLiteral("Remove Image"))->click();
    pictureWorkDone();
    EXPECT_TRUE(shownTexts().contains(hint));
    EXPECT_FALSE(shownTexts().contains(QStringLiteral("Big Ben.png")));
    // SyphonImage.plist holds the current picture, and each preset has a file of its own under
    // Image Presets, so the two can be checked separately.
    EXPECT_FALSE(QFile::exists(storage() + QStringLiteral("/SyphonImage.plist")));
    EXPECT_TRUE(QFile::exists(storage() + QStringLiteral("/Image Presets/Stage & Left.plist")));
    // Choosing the preset after the removal proves that it holds the whole picture and does not
    // refer to the current one. The name that comes back is "Big Ben.png", not "Stage & Left".
    choosePreset(QStringLiteral("Stage && Left"));
    pictureWorkDone();
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("Big Ben.png"))) << "a preset keeps the picture's name";
}

TEST_F(SettingsTab, ChooseImageImportsTheChosenFileAndACancelledChooserSaysNothing)
{
    QImage picture(800, 600, QImage::Format_ARGB32);
    picture.fill(Qt::darkCyan);
    const QString photo = files.filePath(QStringLiteral("stage photo.png"));
    ASSERT_TRUE(picture.save(photo));
    // The extension says picture and the content is plain text, so the refusal has to come from
    // reading the file and not from its name.
    const QString notes = files.filePath(QStringLiteral("notes.png"));
    QFile text(notes);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture\n");
    text.close();

    QString chosen;
    // The chooser refers to `chosen` and returns its value at the time of the click, so one
    // function serves all the steps. An empty string stands for a cancelled dialog.
    videoFeeds()->setImageChooser([&](QWidget*) { return chosen; });
    struct Step {
        QString choice;
        QStringList shown;  // expected among the visible texts
        QStringList absent; // expected nowhere on screen
    };
    const QString unreadable = QStringLiteral("The selected file could not be read as an image.");
    // The order matters: the last step expects the picture that the second one imported, still
    // shown next to the error.
    const Step steps[] = {
        {{}, {}, {unreadable, QStringLiteral("stage photo.png")}}, // cancelled
        {photo, {QStringLiteral("stage photo.png"), QStringLiteral("800 × 600")}, {unreadable}},
        // A failure keeps the picture it had.
        {notes, {unreadable, QStringLiteral("stage photo.png"), QStringLiteral("800 × 600")}, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.choice.toStdString());
        chosen = step.choice;
        button(root(), QStringLiteral("Choose Image…"))->click();
        pictureWorkDone();
        const QStringList texts = shownTexts();
        for (const QString& t : step.shown)
            EXPECT_TRUE(texts.contains(t)) << t.toStdString() << " in " << texts.join(u'|').toStdString();
        for (const QString& t : step.absent)
            EXPECT_FALSE(texts.contains(t)) << t.toStdString();
    }
    EXPECT_TRUE(isRed(shownLabel(unreadable)));

    // A long name takes at most two lines and keeps its extension in view; the whole name is
    // what assistive technology reads.
    const QString longName = QStringLiteral("Act Two backdrop for the evening performance in the main hall, "
                                            "final version approved by the designer_v12.png");
    // A copy of the good picture under another name, so the name is all that differs from the
    // import that worked.
    ASSERT_TRUE(QFile::copy(photo, files.filePath(longName)));
    chosen = files.filePath(longName);
    button(root(), QStringLiteral("Choose Image…"))->click();
    pictureWorkDone();
    // The widget is found by the full name even though its visible text is broken up and
    // shortened, which is the check that the whole name stays available.
    QLabel* name = named<QLabel>(root(), longName);
    ASSERT_TRUE(name && name->isVisible());
    // One line break means exactly two lines; the ending must survive the shortening because it
    // tells versions apart.
    EXPECT_EQ(name->text().count(u'\n'), 1) << name->text().toStdString();
    EXPECT_TRUE(name->text().endsWith(QStringLiteral("v12.png"))) << name->text().toStdString();
    // Two lines at the font's own spacing, with 2 pixels to spare. The loop below measures each
    // line with the same font, since a line wider than the label would be cut off.
    EXPECT_LE(name->height(), 2 * name->fontMetrics().lineSpacing() + 2);
    for (const QString& line : name->text().split(u'\n'))
        EXPECT_LE(name->fontMetrics().horizontalAdvance(line), name->width()) << line.toStdString();
}

// The earlier edition's pictures come across at the first start; a copy that cannot be whole
// leaves nothing behind and says why on the feed group's error line.
TEST_F(SettingsTab, TheEarlierEditionsPicturesAreCopiedAtStartOrTheFailureIsShown)
{
    // Next to storage() in the temporary data folder, where the application looks for the earlier
    // edition's files.
    const QString old = data.filePath(QStringLiteral("Quillfield"));
    QImage picture(640, 360, QImage::Format_ARGB32);
    picture.fill(Qt::darkCyan);
    const StillImage still{QUuid::createUuid(), QStringLiteral("interval.png"), picture};
    still.record().write(old + QStringLiteral("/SyphonImage.plist"));
    still.record().write(old + QStringLiteral("/Image Presets/Interval.plist"));
    // A link to a file that does not exist is listed in the folder but cannot be read. Unlike
    // taking away permissions, this also fails for root.
    ASSERT_TRUE(QFile::link(files.filePath(QStringLiteral("missing")),
                            old + QStringLiteral("/Image Presets/Lost.plist")));

    // The copy runs on the work queue as the window appears; its outcome is shown when it is done.
    const auto started = [this] {
        // Opening the tab again counts as a new start. An ASSERT in this lambda returns from the
        // lambda alone, so the checks after each call still run.
        openTab();
        ASSERT_TRUE(test::waitUntil([&] { return !features().feeds.imageWorkPending(); }));
        frame();
    };
    // SetUp() has already opened a window once, but at that time there was no earlier folder, so
    // this is the first start with something to copy.
    started();
    const QString prefix = QStringLiteral("The earlier edition's still images could not be copied: ");
    QLabel* error = nullptr;
    // Just the beginning of the text is fixed; the part after it names the file and the reason, so
    // the label is searched by its prefix.
    for (QLabel* label : root()->findChildren<QLabel*>())
        if (label->isVisible() && label->text().startsWith(prefix)) error = label;
    ASSERT_TRUE(error) << shownTexts().join(u'|').toStdString();
    EXPECT_TRUE(error->text().contains(QStringLiteral("Lost.plist"))) << error->text().toStdString();
    EXPECT_TRUE(isRed(error));
    // Two of the three files could be read, yet the whole target folder is absent. A half-made
    // copy would look like a finished one; without it the next start can try again.
    EXPECT_FALSE(QFileInfo::exists(storage()));

    // With the broken link gone the same start succeeds, brings back both the current picture and
    // the preset, and shows no error.
    ASSERT_TRUE(QFile::remove(old + QStringLiteral("/Image Presets/Lost.plist")));
    started();
    for (QLabel* label : root()->findChildren<QLabel*>())
        EXPECT_FALSE(label->isVisible() && label->text().startsWith(prefix));
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("interval.png")))
        << shownTexts().join(u'|').toStdString();
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("640 × 360")));
    EXPECT_TRUE(menuEntries().contains(QStringLiteral("Interval")));
}

TEST_F(SettingsTab, SavingWithAnInvalidTimeFieldShowsTheTimeTabAndNoDialog)
{
    struct Case {
        const char* what;
        TimeFields start, stop;
        const char* speed;
    };
    // 3600 seconds is 01:00:00, a valid time for the fields that are not under test in a case.
    const TimeFields good = TimeFields::fromSeconds(3600);
    const Case cases[] = {
        {"start 25:00:00", {"25", "00", "00"}, good, "1"},
        {"stop 10:61:00 with the stop time off", good, {"10", "61", "00"}, "1"},
        {"speed 0", good, good, "0"},
    };
    savePath = files.filePath(QStringLiteral("never.json"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All three fields are set for every case, which also repairs the one the case before had
        // spoiled, so exactly one is invalid at a time.
        controller().setStartTime(c.start);
        controller().setStopTime(c.stop);
        controller().setSpeedText(QString::fromUtf8(c.speed));
        // The case before ended on the Time tab, so the Settings tab has to be chosen again before
        // its button is clicked.
        selectTab("Settings");
        button(root(), QStringLiteral("Save Settings"))->click();
        frame();
        // The list is not cleared between cases, so a dialog in any of them would show. The fields
        // are therefore checked before a path is asked for.
        EXPECT_TRUE(suggestedNames.isEmpty()) << "no save dialog";
        EXPECT_EQ(features().sidebar.selectedTab(), SidebarState::Tab::time);
        EXPECT_FALSE(fileControls()->isVisible()) << "the Time tab is shown";
    }
    EXPECT_FALSE(QFile::exists(savePath));
}

TEST_F(SettingsTab, SavedSettingsLoadBackThroughTheDialogs)
{
    // Reversing a live clock starts a playback from the time of day; the fields are typed after.
    controller().setDirection(Direction::reverse);
    controller().setStartTime(TimeFields::fromSeconds(9 * 3600));
    controller().setSpeedText(QStringLiteral("2"));
    // Written straight into the store, as a change made outside the tab would be; the saved file
    // has to include it.
    store.setValue(QStringLiteral("handStyle"), QStringLiteral("Baton"));
    // A name typed without an extension gets ".json".
    savePath = files.filePath(QStringLiteral("evening show"));
    button(root(), QStringLiteral("Save Settings"))->click();
    frame();
    EXPECT_EQ(suggestedNames, QStringList{QStringLiteral("Tarnwick Settings.json")});
    // "evening show" becomes "evening show.json". The same path serves for loading below.
    const QString written = savePath + QStringLiteral(".json");
    ASSERT_TRUE(QFile::exists(written));
    EXPECT_FALSE(features().files.error());

    // Each value is changed to something else before loading, so finding the old ones again can be
    // the work of the file alone.
    controller().setSpeedText(QStringLiteral("5"));
    controller().setStartTime(TimeFields::fromSeconds(0));
    controller().setDirection(Direction::forward);
    store.setValue(QStringLiteral("handStyle"), QStringLiteral("Classic"));
    openPath = written;
    button(root(), QStringLiteral("Load Settings"))->click();
    fileWorkDone();
    EXPECT_FALSE(fileControls()->alert());
    // The speed was typed as "2" and comes back as "2.0", because loading writes the number in its
    // own format.
    EXPECT_EQ(controller().speedText(), QStringLiteral("2.0"));
    EXPECT_EQ(controller().startTime().text(), QStringLiteral("09:00:00"));
    EXPECT_EQ(controller().clock().direction, Direction::reverse);
    EXPECT_EQ(store.value(QStringLiteral("handStyle")).toString(), QStringLiteral("Baton"));
}

// A write the system refuses: the alert shows the system's own words and the file already there
// is left exactly as it was. A file size limit makes the refusal real even for root (the
// process ignores SIGXFSZ meanwhile, so the write fails with EFBIG instead of ending it).
TEST_F(SettingsTab, AFailedWriteShowsTheSystemsMessageAndKeepsTheOldFile)
{
    savePath = files.filePath(QStringLiteral("show.json"));
    // 23 bytes, written before the limit of 64 is set, so the old file fits and the new one does
    // not.
    const QByteArray old = "{\"an earlier\": \"save\"}\n";
    {
        QFile file(savePath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(old);
    }
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again without special rights.
    small.rlim_cur = 64; // the settings file is several hundred bytes
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The limit covers the click and nothing more, so the write has to happen within it. Limit and
    // signal handler are put back before any check, as an early return would leave the whole test
    // process restricted.
    button(root(), QStringLiteral("Save Settings"))->click();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    frame();

    QMessageBox* alert = fileControls()->alert();
    ASSERT_TRUE(alert && alert->isVisible());
    EXPECT_EQ(alert->windowTitle(), QStringLiteral("Settings File"));
    // The expected text is taken from the system for the same error number, so it matches in any
    // language the process runs in.
    EXPECT_EQ(alert->informativeText(), QString::fromLocal8Bit(std::strerror(EFBIG)));
    QFile file(savePath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compared byte for byte: a save that opened the old file for writing first would already have
    // emptied it.
    EXPECT_EQ(file.readAll(), old);
    EXPECT_EQ(QDir(files.path()).entryList(QDir::Files), QStringList{QStringLiteral("show.json")})
        << "no temporary file is left behind";
}

TEST_F(SettingsTab, AFileThatCannotBeLoadedShowsTheAlertAndChangesNothing)
{
    struct Case {
        const char* file;
        QByteArray content; // empty: the open dialog is cancelled
        const char* alert;  // nullptr: no alert
    };
    const Case cases[] = {
        {"", {}, nullptr},
        {"garbage.json", "{ not json", "This file does not contain valid Tarnwick settings."},
        {"future.json", R"({"version": 2})", "This settings file uses an unsupported version."},
    };
    // Both values differ from the defaults and have to survive every case. The speed also stays
    // "3" and not "3.0", since a load that took effect would have rewritten it.
    controller().setSpeedText(QStringLiteral("3"));
    store.setValue(QStringLiteral("handStyle"), QStringLiteral("Baton"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        openPath.clear();
        // An empty name leaves `openPath` empty, which is the answer of a cancelled dialog.
        // Otherwise the file is closed at the end of this block, so its content is on disk before
        // Load is clicked.
        if (*c.file) {
            openPath = files.filePath(QString::fromUtf8(c.file));
            QFile file(openPath);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.content);
        }
        button(root(), QStringLiteral("Load Settings"))->click();
        fileWorkDone();
        EXPECT_EQ(controller().speedText(), QStringLiteral("3"));
        EXPECT_EQ(store.value(QStringLiteral("handStyle")).toString(), QStringLiteral("Baton"));
        QMessageBox* alert = fileControls()->alert();
        // Cancelling is not an error, so there must be no alert, and the steps for dismissing one
        // are skipped.
        if (!c.alert) {
            EXPECT_FALSE(alert);
            continue;
        }
        ASSERT_TRUE(alert && alert->isVisible());
        EXPECT_EQ(alert->windowTitle(), QStringLiteral("Settings File"));
        EXPECT_EQ(alert->informativeText(), QString::fromUtf8(c.alert));
        ASSERT_EQ(alert->buttons().size(), 1);
        EXPECT_EQ(alert->buttons().front()->text(), QStringLiteral("OK"));
        alert->buttons().front()->click();
        frame();
        EXPECT_FALSE(features().files.error()) << "dismissing clears the error";
        // With the error cleared the alert is gone as well, so the next case cannot pass on the
        // strength of an old one.
        EXPECT_FALSE(fileControls()->alert());
    }
    // One dialog per case, the cancelled one included.
    EXPECT_EQ(openDialogs, 3);

    // An error raised elsewhere (a file named on the command line) is shown while another tab is.
    selectTab("Time");
    features().files.showError(QStringLiteral("<b>Permission denied</b>"));
    frame();
    QMessageBox* alert = fileControls()->alert();
    ASSERT_TRUE(alert && alert->isVisible());
    // The object name is the one QMessageBox gives to its label for the informative text.
    QLabel* message = alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_TRUE(message);
    // Checks the text as it is drawn. Read as markup, the tags would vanish and leave "Permission
    // denied" in bold.
    EXPECT_EQ(renderedText(message), QStringLiteral("<b>Permission denied</b>"))
        << "an error text is never read as markup";
    // The second way to dismiss, without a button, has to clear the error just as OK does.
    alert->reject(); // Escape or the window's close button
    frame();
    EXPECT_FALSE(features().files.error());
}

TEST_F(SettingsTab, TheFileButtonsStackWhenTheyDoNotFitSideBySide)
{
    SettingsFileControls* controls = fileControls();
    QPushButton* save = controls->saveButton();
    QPushButton* load = controls->loadButton();
    EXPECT_FALSE(controls->stacked()) << "the default sidebar has room";
    EXPECT_EQ(save->y(), load->y());
    EXPECT_GT(load->x(), save->x() + save->width());

    // The minimum width is that of the stacked form, so it is smaller than the preferred width,
    // and the height needed there is greater because the buttons take two rows.
    const int narrow = controls->minimumSizeHint().width();
    EXPECT_LT(narrow, controls->sizeHint().width());
    EXPECT_GT(controls->heightForWidth(narrow), controls->heightForWidth(controls->sizeHint().width()));
    // Sized directly to the height reported for that width, so the last check shows whether the
    // reported height really holds both buttons.
    controls->resize(narrow, controls->heightForWidth(narrow));
    EXPECT_TRUE(controls->stacked());
    EXPECT_EQ(save->x(), 0);
    EXPECT_EQ(load->x(), 0) << "stacked at the leading edge";
    EXPECT_GE(load->y(), save->y() + save->height());
    EXPECT_LE(load->y() + load->height(), controls->height());
}

TEST_F(SettingsTab, TheUpdateToggleFollowsAndWritesTheCheckersSetting)
{
    // The toggle exists in every window but stays hidden when the window was opened without an
    // update checker.
    EXPECT_FALSE(toggle(QStringLiteral("Automatically check for updates"))->isVisible()) << "no checker";

    // The checker gets a store of its own, so its settings are looked up in `updatesStore` below
    // and not in the window's `store`.
    MemoryStore updatesStore;
    ManualTimeSource checkerTime(t0, wallAt(0));
    // Checked a moment ago, so switching on starts no request; nothing listens there anyway.
    updatesStore.setValue(
        prefs::lastUpdateCheck.key(),
        QDateTime::fromSecsSinceEpoch(
            std::chrono::duration_cast<std::chrono::seconds>(wallAt(0).time_since_epoch()).count(),
            utcZone()));
    ReleaseService::Settings settings;
    settings.base = QStringLiteral("https://127.0.0.1:9");
    ReleaseService service(settings);
    UpdateChecker checker(updatesStore, service, checkerTime);
    // Replaces the window from SetUp() by one that knows the checker; the checkbox is looked up
    // again because the old one is gone.
    openTab(&checker);

    QCheckBox* box = toggle(QStringLiteral("Automatically check for updates"));
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(box->isChecked()) << "on by default";
    box->click();
    EXPECT_FALSE(checker.automaticChecksEnabled());
    EXPECT_EQ(updatesStore.readBool(prefs::automaticUpdateChecks.key()), false);
    // The other direction: the setting changes at the checker, and the box has to follow without a
    // click.
    checker.setAutomaticChecksEnabled(true);
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(updatesStore.readBool(prefs::automaticUpdateChecks.key()), true);
    EXPECT_FALSE(checker.isChecking());
    // The checker is a local and ends with this function, before TearDown() would destroy the
    // window that points to it.
    window.reset(); // before the checker goes
}

} // namespace
} // namespace tarnwick::apptest

namespace tarnwick::apptest {
namespace {

QAction* menuAction(QMenu* menu, const QString& text)
{
    // The text has to match in full, including the ellipsis character. The result is nullptr when
    // the menu has no such entry.
    for (QAction* a : menu->actions())
        if (a->text() == text) return a;
    return nullptr;
}

QMenu* fileMenu(ClockWindow& window)
{
    // Found by its object name, so the lookup does not depend on the title the menu shows.
    return window.findChild<QMenu*>(QStringLiteral("fileMenu"));
}

// The File menu's round trip: the title names the open file and marks a change, Save writes it
// again without asking and says so quietly, Save As asks, and the recent list opens it again.
TEST_F(SettingsTab, TheFileMenuOpensAndSavesTheShowAndTheTitleFollows)
{
    ClockWindow& w = *window;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Tarnwick"));
    savePath = files.filePath(QStringLiteral("Act One.json"));
    // 19 * 3600 + 30 * 60 = 70200 seconds, which is 19:30:00.
    controller().setStartTime(TimeFields::fromSeconds(19 * 3600 + 30 * 60));
    menuAction(fileMenu(w), QStringLiteral("Save As…"))->trigger();
    frame();
    ASSERT_TRUE(QFile::exists(savePath));
    // The [*] is Qt's placeholder for the mark of unsaved changes. windowTitle() returns it as
    // written, and the title bar shows an asterisk there just while isWindowModified() is true.
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Act One.json[*] \u2014 Tarnwick"));
    EXPECT_FALSE(w.isWindowModified());
    EXPECT_FALSE(fileControls()->alert()) << "a save confirms without an alert";
    EXPECT_EQ(features().files.status(), QStringLiteral("Saved \u201CAct One.json\u201D."));
    EXPECT_TRUE(shownLabel(QStringLiteral("Saved \u201CAct One.json\u201D.")));

    // A change to the show marks the title (the comparison runs a moment after a change;
    // flushKeptShow runs it now).
    features().files.flushKeptShow();
    // The comparison runs once with nothing changed, to show that a fresh save does not count as
    // modified.
    frame();
    EXPECT_FALSE(w.isWindowModified());
    controller().setSpeedText(QStringLiteral("2"));
    features().files.flushKeptShow();
    frame();
    EXPECT_TRUE(w.isWindowModified());
    // The "Saved" message goes away with the first change, as it would no longer be true.
    EXPECT_TRUE(features().files.status().isEmpty());

    // Save writes the open file again, with no dialog.
    const int asked = suggestedNames.size();
    menuAction(fileMenu(w), QStringLiteral("Save Settings…"))->trigger();
    frame();
    EXPECT_EQ(suggestedNames.size(), asked);
    EXPECT_FALSE(w.isWindowModified());
    QFile saved(savePath);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().contains("\"speed\": 2.0")) << "the second save holds the change";

    // Another show, then the recent list brings the first back.
    controller().setSpeedText(QStringLiteral("4"));
    savePath = files.filePath(QStringLiteral("Act Two.json"));
    menuAction(fileMenu(w), QStringLiteral("Save As…"))->trigger();
    frame();
    EXPECT_EQ(suggestedNames.back(), QStringLiteral("Act One.json")) << "Save As starts from the open file";
    // Newest first and with absolute paths. Act One was saved twice and is still listed once.
    EXPECT_EQ(features().files.recentFiles(),
              (QStringList{QFileInfo(files.filePath(QStringLiteral("Act Two.json"))).absoluteFilePath(),
                           QFileInfo(files.filePath(QStringLiteral("Act One.json"))).absoluteFilePath()}));
    QMenu* recent = w.recentMenu();
    // The menu is not really opened here, so its signal is sent by hand to bring the entries up to
    // date.
    emit recent->aboutToShow();
    ASSERT_EQ(recent->actions().size(), 2);
    EXPECT_EQ(recent->actions()[1]->text(), QStringLiteral("Act One.json"));
    // Index 1 is the older entry, Act One. It was last saved at speed 2, so loading it replaces
    // the 4 in use now.
    recent->actions()[1]->trigger();
    fileWorkDone();
    EXPECT_EQ(controller().speedText(), QStringLiteral("2.0"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Act One.json[*] \u2014 Tarnwick"));
    EXPECT_FALSE(w.isWindowModified());
}

TEST_F(SettingsTab, QuittingWithUnsavedChangesAsksAndCancelKeepsTheWindow)
{
    savePath = files.filePath(QStringLiteral("Show.json"));
    // Saved before the speed is changed, so the file holds 1.0 and the window 3, which is the
    // unsaved change both cases work with.
    menuAction(fileMenu(*window), QStringLiteral("Save As…"))->trigger();
    controller().setSpeedText(QStringLiteral("3"));
    frame();
    struct Case {
        ClockWindow::UnsavedAnswer answer;
        bool closes;
        const char* fileSpeed; // what the file holds afterwards
    };
    // The order matters: cancelling leaves the window open and the change unsaved, which the
    // second case needs. Saving then closes the window.
    const Case cases[] = {
        {ClockWindow::UnsavedAnswer::cancel, false, "\"speed\": 1.0"},
        {ClockWindow::UnsavedAnswer::save, true, "\"speed\": 3.0"},
    };
    for (const Case& c : cases) {
        QStringList asked;
        // The prompt refers to variables of this round, so each round installs a new one before it
        // closes the window.
        window->setUnsavedPrompt([&](QWidget*, const QString& file) {
            asked << QFileInfo(file).fileName();
            return c.answer;
        });
        // close() returns false when the window refuses to close, which is how cancelling shows.
        EXPECT_EQ(window->close(), c.closes);
        // One entry means the question came exactly once and named the open file.
        EXPECT_EQ(asked, QStringList{QStringLiteral("Show.json")});
        QFile saved(savePath);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        EXPECT_TRUE(saved.readAll().contains(c.fileSpeed));
    }
}

TEST_F(SettingsTab, TheAlertNamesTheFileHasRoomForItsTitleAndOpensOverTheWindow)
{
    openPath = files.filePath(QStringLiteral("broken show.json"));
    QFile file(openPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{ not json");
    // Closed by hand, because `file` lives on to the end of the test and the text might otherwise
    // still be in its buffer when the file is loaded.
    file.close();
    menuAction(fileMenu(*window), QStringLiteral("Open Settings…"))->trigger();
    fileWorkDone();
    QMessageBox* alert = fileControls()->alert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->windowTitle(), QStringLiteral("Settings File"));
    EXPECT_EQ(alert->text(), QStringLiteral("Could not open \u201Cbroken show.json\u201D."));
    EXPECT_EQ(alert->informativeText(),
              QStringLiteral("This file does not contain valid Tarnwick settings."));
    EXPECT_GE(alert->width(), 360);
    // Checks the centre of the alert and not its whole frame, since an alert may stick out over
    // the edge of a small window.
    EXPECT_TRUE(window->frameGeometry().contains(alert->frameGeometry().center()));
    alert->reject();
    frame();

    // A failure while the window is not on screen yet waits for it.
    window->hide();
    // Loads without the menu, as a file named at the start would be, while there is no visible
    // window for the alert to open over.
    features().files.loadFile(openPath);
    frame();
    EXPECT_FALSE(fileControls()->alert());
    window->show();
    // Each try runs a frame(), because showing the window and finishing the load both take effect
    // through the event loop, and the alert needs both.
    ASSERT_TRUE(test::waitUntil([&] {
        frame();
        return fileControls()->alert() != nullptr;
    }));
    EXPECT_TRUE(window->frameGeometry().contains(fileControls()->alert()->frameGeometry().center()));
    fileControls()->alert()->reject();
    frame();
}

} // namespace
} // namespace tarnwick::apptest
