// The update notices in the main window, with the real checker and client against a local server.
#include "AppTestSupport.h"

#include "EventLoop.h"
#include "LocalReleaseServer.h"
#include "app/ClockApplicationDelegate.h"
#include "app/SettingsSidebar.h"
#include "app/UpdateNotices.h"
#include "updates/ReleaseService.h"
#include "updates/UpdateChecker.h"

#include <QDesktopServices>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <functional>

namespace tarnwick::apptest {

// Stands in for the web browser: keeps the addresses it was asked to open.
class DownloadPages : public QObject {
    Q_OBJECT

public slots:
    // QDesktopServices calls its handler by name through the meta-object system, so this has to
    // remain a slot taking a single QUrl.
    void open(const QUrl& url) { opened.append(url); }

public:
    QList<QUrl> opened;
};

namespace {

// Runs the real client and checker against a local server that offers 2.1 (build 40) to an
// installed 2.0 (build 37), so a check finds an update. The checker gets its own store and manual
// time source.
class UpdateNoticesInWindow : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        // The raw string stops just after the opening quote of the downloadUrl value; the server's
        // base address, known only at run time, and the closing "/download" part complete the
        // JSON.
        server.setResponse(test::LocalReleaseServer::json(R"({"version":"2.1","build":"40","downloadUrl":")" +
                                                          server.base().toUtf8() + "/download\"}"));
        ReleaseService::Settings settings;
        settings.base = server.base();
        settings.installedVersion = QStringLiteral("2.0");
        settings.installedBuild = QStringLiteral("37");
        settings.limit = std::chrono::milliseconds(3000);
        service = std::make_unique<ReleaseService>(settings);
        checkerTime = std::make_unique<ManualTimeSource>(t0, wallAt(0));
        checker = std::make_unique<UpdateChecker>(updatesStore, *service, *checkerTime);
        open(14 * 3600.0, checker.get());
    }
    void TearDown() override
    {
        // The window was opened with a plain pointer to the checker, so it goes first, while the
        // checker is still alive.
        window.reset();
        AppTest::TearDown();
    }
    // Runs a frame before looking, so the answer reflects whatever the test has just changed.
    bool bannerShown()
    {
        frame();
        return window->content()->sidebar()->banner()->isVisible();
    }
    QMessageBox* alert()
    {
        // Only a visible box counts, because a closed one may still be a child of the window. The
        // tests poll this for null to learn that the alert has gone.
        for (QMessageBox* box : window->findChildren<QMessageBox*>())
            if (box->isVisible()) return box;
        return nullptr;
    }

    // Members are destroyed in reverse order, so the checker goes before the service, time source
    // and store it was built from. Keep it declared after them.
    test::LocalReleaseServer server;
    MemoryStore updatesStore;
    std::unique_ptr<ReleaseService> service;
    std::unique_ptr<ManualTimeSource> checkerTime;
    std::unique_ptr<UpdateChecker> checker;
};

TEST_F(UpdateNoticesInWindow, TheBannerStaysOutOfTheWayOfARunningPlayback)
{
    EXPECT_FALSE(bannerShown());
    // False asks for an automatic check, whose result arrives as the automatic notice behind the
    // banner; true, used further down, leads to the alert.
    checker->startCheck(false);
    ASSERT_TRUE(test::waitUntil([&] { return checker->automaticNotice().has_value(); }, 10000));
    EXPECT_TRUE(bannerShown()) << "live clock";
    // Leaves live mode for a running playback. The banner hides but the notice is kept, which is
    // why pausing on the next step brings it back.
    controller().setMode(false);
    EXPECT_FALSE(bannerShown()) << "running playback";
    controller().togglePlayback(true);
    EXPECT_TRUE(bannerShown()) << "paused";
    checker->setAutomaticChecksEnabled(false);
    EXPECT_FALSE(bannerShown()) << "automatic checks off";
    // The banner returns without another check being started here, so switching automatic checks
    // off hides the notice and does not discard it.
    checker->setAutomaticChecksEnabled(true);
    ASSERT_TRUE(bannerShown());
    button(root(), QStringLiteral("Dismiss"))->click();
    EXPECT_FALSE(bannerShown());
    // A dismissal is remembered as version/build, which ties it to this one release.
    EXPECT_EQ(updatesStore.readText(prefs::dismissedUpdate.key()), QStringLiteral("2.1/40"));
}

TEST_F(UpdateNoticesInWindow, CheckForUpdatesShowsTheResultInAnAlert)
{
    QAction* check = nullptr;
    for (QAction* action : window->menuBar()->findChildren<QAction*>())
        if (action->text() == QStringLiteral("Check for Updates…")) check = action;
    ASSERT_TRUE(check);
    ASSERT_TRUE(check->isEnabled());
    check->trigger();
    ASSERT_TRUE(test::waitUntil([&] { return alert() != nullptr; }, 10000));
    QMessageBox* box = alert();
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Tarnwick Updates"));
    EXPECT_EQ(box->informativeText(), QStringLiteral("Tarnwick 2.1 (build 40) is available."));
    QStringList buttons;
    // Later clicks address the buttons by position, 0 for "View Download" and 1 for "Not Now", so
    // this order matters beyond the labels themselves.
    for (QAbstractButton* b : box->buttons())
        buttons << b->text();
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("View Download"), QStringLiteral("Not Now")}));
    // A manual result never doubles as a banner.
    EXPECT_FALSE(bannerShown());
    qobject_cast<QPushButton*>(box->buttons().at(1))->click();
    ASSERT_TRUE(test::waitUntil([&] { return alert() == nullptr; }, 2000));
    // Answering the alert must also clear the notice in the checker and store the dismissal, as
    // the banner's button does.
    EXPECT_FALSE(checker->manualNotice());
    EXPECT_EQ(updatesStore.readText(prefs::dismissedUpdate.key()), QStringLiteral("2.1/40"));
}

// However the alert offering a release goes away, the offer is answered: "View Download" opens
// the download page, and every other way (the "Not Now" button, Escape, the window's close
// button, the window manager's close) does what "Not Now" does.
TEST_F(UpdateNoticesInWindow, ClosingTheAlertAnyWayAnswersTheOffer)
{
    DownloadPages pages;
    // Sends http addresses to the recorder, so "View Download" leaves a URL to compare and no
    // browser starts.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &pages, "open");
    const struct {
        const char* how;
        std::function<void(QMessageBox*)> close;
        bool opensDownload;
    } cases[] = {
        {"Not Now", [](QMessageBox* box) { qobject_cast<QPushButton*>(box->buttons().at(1))->click(); },
         false},
        {"Escape", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); }, false},
        {"close button", [](QMessageBox* box) { box->close(); }, false},
        {"rejected", [](QMessageBox* box) { box->reject(); }, false},
        {"View Download", [](QMessageBox* box) { qobject_cast<QPushButton*>(box->buttons().at(0))->click(); },
         true},
    };
    // The cases share one window and one checker, so each must leave the state ready for the next
    // alert.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // A value unlike "2.1/40" is stored first, so the check at the end passes only if this
        // case wrote the dismissal itself.
        updatesStore.setValue(prefs::dismissedUpdate.key(), QStringLiteral("none yet"));
        pages.opened.clear();
        checker->startCheck(true);
        ASSERT_TRUE(test::waitUntil([&] { return alert() != nullptr; }, 10000));
        c.close(alert());
        ASSERT_TRUE(test::waitUntil([&] { return alert() == nullptr; }, 2000));
        EXPECT_FALSE(checker->manualNotice());
        // This holds for "View Download" too: opening the page also counts as an answer.
        EXPECT_EQ(updatesStore.readText(prefs::dismissedUpdate.key()), QStringLiteral("2.1/40"));
        // Comparing whole lists means the page is opened exactly once for "View Download" and not
        // at all for the other ways.
        EXPECT_EQ(pages.opened,
                  c.opensDownload ? QList<QUrl>{QUrl(server.base() + "/download")} : QList<QUrl>{});
    }
    // The handler is registered for the whole process, not for this window, so it is removed
    // before the recorder goes out of scope.
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
}

// Launching finishes by starting the update schedule, except without a window: nobody could see a
// notice there, and a show machine driven over the network must not reach out on its own.
TEST(UpdateSchedule, StartsWithTheWindowAndNeverHeadless)
{
    test::LocalReleaseServer server;
    const ManualTimeSource time(t0, wallAt(0));
    for (const auto launch :
         {ClockApplicationDelegate::Launch::headless, ClockApplicationDelegate::Launch::window}) {
        const bool headless = launch == ClockApplicationDelegate::Launch::headless;
        SCOPED_TRACE(headless ? "headless" : "window");
        MemoryStore store; // automatic checks on, never checked before: a check is due at once
        ReleaseService::Settings settings;
        settings.base = server.base();
        ClockApplicationDelegate delegate(store, time, std::make_unique<ReleaseService>(settings));
        // Both launches talk to the same server, so requests are counted from here and not from
        // zero.
        const auto before = server.requests().size();
        delegate.applicationDidFinishLaunching(launch);
        if (headless) {
            // That nothing happens cannot be waited for as a condition, so the event loop runs for
            // a while to give an unwanted request the chance to arrive.
            test::spin(300);
            EXPECT_EQ(server.requests().size(), before);
            // Beyond the missing request, no later pass may be scheduled and no check date stored.
            EXPECT_EQ(delegate.updates()->secondsUntilNextPass(), std::nullopt);
            EXPECT_FALSE(store.readDate(prefs::lastUpdateCheck.key()));
        } else {
            // The store is new and the check is due at once, so the request comes without moving
            // the manual time forward.
            EXPECT_TRUE(test::waitUntil([&] { return server.requests().size() == before + 1; }, 10000));
        }
    }
}

} // namespace
} // namespace tarnwick::apptest

#include "UpdatesWindowTests.moc"
