#include "app/TarnwickApp.h"

#include "app/AppIcon.h"
#include "app/ClockApplicationDelegate.h"
#include "app/ClockOutput.h"
#include "app/ClockPreview.h"
#include "app/ClockWindow.h"
#include "app/OutputScreens.h"
#include "app/SignalQuit.h"
#include "controller/ClockFeatures.h"
#include "diagnostics/FrameTrace.h"
#include "diagnostics/HeadlessControl.h"
#include "preferences/IniPreferencesStore.h"
#include "preferences/LegacyPreferences.h"
#include "system/LocalCalendar.h"
#include "system/SystemTimeSource.h"

#include <tarnwick/BuildSettings.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>

#include <cstdio>
#include <malloc.h>
#include <unistd.h>

namespace tarnwick {

namespace {

// Started first thing, for the start-up trace below.
QElapsedTimer& sinceStart()
{
    static QElapsedTimer timer;
    return timer;
}

} // namespace

int TarnwickApp::run(int argc, char** argv)
{
    sinceStart().start();
    // Blocks of 128 KiB and more get pages of their own, given back when they are freed. Left to
    // itself, glibc raises that limit to the largest block freed so far (and the heap's trim
    // limit to twice that), so one large passing buffer at start-up (a file read up to its size
    // limit, a picture decoded) would keep every later image in the heap, never given back.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    QStringList raw;
    for (int i = 0; i < argc; ++i)
        raw << QString::fromLocal8Bit(argv[i]);
    const QString program = QFileInfo(raw.value(0, QStringLiteral("tarnwick"))).fileName();

    // --help and --version answer before any display is needed. Other errors wait until Qt has
    // taken its own options (-platform, -style ...) out of the list.
    const CommandLine early = CommandLine::parse(raw);
    if (early.action == CommandLine::Action::help) {
        std::fputs(qPrintable(CommandLine::helpText(program)), stdout);
        return 0;
    }
    if (early.action == CommandLine::Action::version) {
        std::fputs(qPrintable(CommandLine::versionText()), stdout);
        return 0;
    }
    // An option that is neither ours nor Qt's is refused before anything looks for a display; Qt's
    // own (-platform, -style ...) are taken out of the list once it starts.
    if (early.action == CommandLine::Action::error &&
        (early.error.contains(QStringLiteral("'--")) ||
         (!early.unknownOption.isEmpty() && !CommandLine::isToolkitOption(early.unknownOption)))) {
        std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", qPrintable(program),
                     qPrintable(early.error), qPrintable(program));
        return 2;
    }
    // Without a window no display is needed: the feeds and the face still draw offscreen. Only the
    // parsed option counts: after "--", "--headless" is the name of a settings file.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        if (early.headless) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        } else if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
            // Qt would abort with a core dump; say what is wrong and what to do instead.
            std::fprintf(stderr,
                         "%s: there is no display to open the window on (neither DISPLAY nor "
                         "WAYLAND_DISPLAY is set).\nStart it in a desktop session, under xvfb-run, or "
                         "without a window: '%s --headless'.\n",
                         qPrintable(program), qPrintable(program));
            return 1;
        }
    }

    QApplication::setOrganizationName(QStringLiteral("Tarnwick"));
    QApplication::setApplicationName(QStringLiteral("Tarnwick"));
    QApplication::setApplicationVersion(QString::fromUtf8(build::version));
    QApplication::setDesktopFileName(QString::fromUtf8(build::applicationId));
    QApplication application(argc, argv);

    CommandLine line = CommandLine::parse(QCoreApplication::arguments());
    if (line.action == CommandLine::Action::error) {
        std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", qPrintable(program),
                     qPrintable(line.error), qPrintable(program));
        return 2;
    }
    // --output=SCREEN names a connected screen, by name or number; from here on it is the name.
    if (line.output && !line.outputScreen.isEmpty()) {
        const std::vector<ScreenInfo> screens = ClockOutput::describe(QGuiApplication::screens());
        const auto found = findScreen(screens, line.outputScreen);
        if (!found) {
            const QString list = screenList(screens);
            std::fprintf(stderr, "%s: there is no screen '%s'. %s", qPrintable(program),
                         qPrintable(line.outputScreen),
                         list.isEmpty() ? "No screen is connected.\n"
                                        : qPrintable(QStringLiteral("The screens are:\n") + list));
            return 2;
        }
        line.outputScreen = screens[*found].name;
    }

    TarnwickApp app(line, std::make_unique<IniPreferencesStore>(IniPreferencesStore::defaultPath()));
    if (!app.start()) return 1;
    const int status = QApplication::exec();
    return status;
}

TarnwickApp::TarnwickApp(const CommandLine& line, std::unique_ptr<PreferencesStore> store)
    : line_(line), store_(std::move(store))
{
}

TarnwickApp::~TarnwickApp()
{
    // The window (or the headless features) stops its tasks before the checker goes away.
    window_.reset();
    if (headless_) {
        if (headless_->hub.isViewActive()) headless_->hub.viewDisappeared();
        headless_.reset();
    }
    delegate_.reset();
}

ClockFeatures* TarnwickApp::features() const
{
    return window_ ? &window_->features() : headless_.get();
}

bool TarnwickApp::start()
{
    const TimeSource& time = SystemTimeSource::shared();
    // Wall dates read in the system's local zone, following it when it changes.
    Calendar::use(LocalCalendar::shared());

    // 1. The delegate, and with it the one update checker.
    delegate_ = std::make_unique<ClockApplicationDelegate>(*store_, time);

    // 2. The earlier edition's preferences, before anything reads them.
    LegacyPreferences::migrate(*store_, QString::fromUtf8(build::applicationId), legacyPreferencesPath());

    signals_ = std::make_unique<SignalQuit>();

    // The show of the last run (timed messages, times, appearance) is kept in the state folder and
    // comes back once the clock has started as at every start, unless a file named on the command
    // line is to be used instead.
    const auto keepShow = [this](ClockFeatures& features) {
        features.files.keepShowIn(SettingsFiles::defaultKeptShowPath());
        if (line_.settingsFile.isEmpty()) features.files.restoreKeptShow();
    };

    // 3. The main window with the clock's features, or the features alone.
    if (line_.headless) {
        headless_ = std::make_unique<ClockFeatures>(*store_, time);
        // Without a window the operator learns of an untrustworthy system clock from the log.
        QObject::connect(&headless_->clockSync, &ClockSyncWatch::stateChanged, this, [](const QString& line) {
            std::fprintf(stderr, "tarnwick: %s\n", qPrintable(line));
        });
        // And where the web view serves the clock, or why it cannot ("Port 8080 is in use ...").
        QObject::connect(&headless_->web, &WebView::statusChanged, this, [](const QString& status) {
            if (!status.isEmpty()) std::fprintf(stderr, "tarnwick: %s\n", qPrintable(status));
        });
        // So does the timecode's state, as it changes ("Sending 25 fps LTC", or what went wrong).
        const auto log = [](const QString& status) {
            if (!status.isEmpty()) std::fprintf(stderr, "tarnwick: %s\n", qPrintable(status));
        };
        QObject::connect(&headless_->timecode, &TimecodeSender::statusChanged, this, log);
        // And the chase's ("Chasing 25 fps LTC from Desk In 1 — 10:00:01:12", "Freewheeling", ...).
        QObject::connect(&headless_->chase, &TimecodeChase::statusChanged, this, log);
        headless_->hub.viewAppeared();
        keepShow(*headless_); // after the start's own starting time, which it replaces
        // TARNWICK_TRACE_CONTROL=1 takes commands on standard input and reports the longest stall
        // of the main loop, for the soak and crash campaigns; nothing happens otherwise.
        if (qEnvironmentVariable("TARNWICK_TRACE_CONTROL") == QLatin1String("1"))
            new HeadlessControl(*headless_, STDIN_FILENO, STDOUT_FILENO, &headless_->hub);
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
            if (headless_ && headless_->hub.isViewActive()) headless_->hub.viewDisappeared();
        });
    } else {
        window_ = std::make_unique<ClockWindow>(*store_, time, delegate_->updates());
        // --output opens the output window, on the named screen when one was given; both are kept
        // for the next start as a choice from the View menu would be.
        if (line_.output) {
            if (!line_.outputScreen.isEmpty()) window_->features().output.setScreen(line_.outputScreen);
            window_->features().output.setWindowVisible(true);
        }
        // Closing the main window ends the program.
        QObject::connect(window_.get(), &ClockWindow::closed, qApp, &QCoreApplication::quit,
                         Qt::QueuedConnection);
        // TARNWICK_TRACE_STARTUP=1 reports when the first face reached the screen, for measuring
        // start-up; nothing is printed otherwise.
        if (qEnvironmentVariableIsSet("TARNWICK_TRACE_STARTUP"))
            QObject::connect(window_->content()->preview(), &ClockPreview::firstFramePainted, this, [] {
                std::fprintf(stderr, "tarnwick: first frame drawn %lld ms after start\n",
                             static_cast<long long>(sinceStart().elapsed()));
            });
        // TARNWICK_TRACE_FRAMES=<tab> opens that tab ("OSC") and reports the display ticks once a
        // second, for measuring the window under load; nothing happens otherwise.
        if (qEnvironmentVariableIsSet("TARNWICK_TRACE_FRAMES")) {
            const auto tab =
                fromRawText<SidebarState::Tab>(qEnvironmentVariable("TARNWICK_TRACE_FRAMES").toStdString());
            if (tab) window_->features().sidebar.setSelectedTab(*tab);
            new FrameTrace(window_->displayTimer(), window_.get());
        }
        window_->show();
        keepShow(window_->features()); // the window's start records a starting time first
    }

    // 4. Launching has finished.
    delegate_->applicationDidFinishLaunching(line_.headless ? ClockApplicationDelegate::Launch::headless
                                                            : ClockApplicationDelegate::Launch::window);

    // 5. A settings file named on the command line.
    // Without a window a file that cannot be used ends the program with an error: a show
    // machine driven over the network must not run on with the wrong configuration.
    if (!line_.settingsFile.isEmpty() && !openSettingsFile(line_.settingsFile) && headless_) return false;
    return true;
}

bool TarnwickApp::openSettingsFile(const QString& path)
{
    ClockFeatures* target = features();
    if (!target) return false;
    // The settings files read, check and apply the file; a failure changes nothing and sets their
    // error, which the window shows in its "Settings File" alert. Without a window the error goes
    // to standard error instead.
    const bool loaded = target->files.loadFile(path);
    if (!loaded && headless_ && target->files.error())
        std::fprintf(stderr, "tarnwick: %s: %s\n", qPrintable(path), qPrintable(*target->files.error()));
    return loaded;
}

} // namespace tarnwick
