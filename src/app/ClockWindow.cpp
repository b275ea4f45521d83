/*
 * Runs the main window from construction to exit and lays out its three parts: preview, divider
 * and settings sidebar. A display timer drives the content's tick, which takes one reading of the
 * clock and hands it to the preview, the sidebar and, through a signal, the output window. Menu
 * actions write to the shared features first and then have the output and the menus read them
 * back, so the settings stay the one source of what is shown. Construction goes features, content,
 * output, menus, since each step uses the ones before it. Closing asks about unsaved changes
 * before it stops anything, and the destructor repeats the shutdown for a program that ends
 * without a close.
 */
#include "app/ClockWindow.h"

#include "app/AboutTarnwick.h"
#include "app/AppIcon.h"
#include "app/ClockOutput.h"
#include "app/ClockPreview.h"
#include "app/OutputScreens.h"
#include "app/SegmentedControl.h"
#include "app/SettingsFileControls.h"
#include "app/SettingsSidebar.h"
#include "app/SettingsTab.h"
#include "app/SidebarDivider.h"
#include "app/UpdateNotices.h"
#include "app/WheelGuard.h"
#include "controller/ClockFeatures.h"
#include "face/ClockFace.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>

#include "updates/UpdateChecker.h"

#include <cmath>

namespace tarnwick {
namespace {

// The Clock menu's keys are the operator's, but never while a field is being typed in: a field
// that has the focus takes them as typing (a space in a command, an R in a host name).
class TypingKeys : public QObject {
public:
    TypingKeys(QList<QKeySequence> keys, QObject* parent) : QObject(parent), keys_(std::move(keys))
    {
        // The filter sits on the application, so it sees events for every object of the GUI
        // thread, whichever field has the focus. Qt drops it when this object is deleted with its
        // parent.
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Qt sends ShortcutOverride to the focused widget before it looks for a matching shortcut.
        // If the event comes back accepted, the key is delivered as an ordinary key press instead.
        if (event->type() != QEvent::ShortcutOverride) return false;
        // QPlainTextEdit does not derive from QTextEdit, and a spin box takes the focus itself on
        // behalf of its inner line edit, so each needs its own test.
        if (!qobject_cast<QLineEdit*>(watched) && !qobject_cast<QAbstractSpinBox*>(watched) &&
            !qobject_cast<QTextEdit*>(watched) && !qobject_cast<QPlainTextEdit*>(watched))
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // The modifiers are part of the comparison. Space alone matches the Play/Pause key and is
        // kept for the field, while a plain R matches nothing here because the menu's key is
        // Ctrl+R. Ctrl+R itself does match, so it does not restart the clock from inside a field.
        const QKeySequence pressed(key->keyCombination());
        for (const QKeySequence& k : keys_)
            if (k == pressed) {
                event->accept(); // the field's, not a shortcut
                return true;
            }
        return false;
    }

private:
    QList<QKeySequence> keys_;
};

// Asks what to do with changes to the named file and blocks until there is an answer. Only a click
// on Save or Don't Save gives those answers; anything else, Escape included, counts as cancel, so
// nothing is lost by dismissing the box.
ClockWindow::UnsavedAnswer askAboutUnsaved(QWidget* parent, const QString& file)
{
    QMessageBox box(
        QMessageBox::Warning, QStringLiteral("Unsaved Changes"),
        QStringLiteral("Save the changes to \u201C%1\u201D before quitting?").arg(QFileInfo(file).fileName()),
        QMessageBox::NoButton, parent);
    // Without this, a file name that looks like markup would be rendered as rich text.
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(QStringLiteral("The show is kept either way and comes back at the next start."));
    QPushButton* save = box.addButton(QStringLiteral("Save"), QMessageBox::AcceptRole);
    QPushButton* discard = box.addButton(QStringLiteral("Don\u2019t Save"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(save);
    box.setEscapeButton(cancel);
    // exec() runs its own event loop, so timers go on firing and the clock keeps moving while the
    // question is open.
    box.exec();
    if (box.clickedButton() == save) return ClockWindow::UnsavedAnswer::save;
    if (box.clickedButton() == discard) return ClockWindow::UnsavedAnswer::discard;
    return ClockWindow::UnsavedAnswer::cancel;
}

} // namespace

// ---------------------------------------------------------------------------------------------
ClockContent::ClockContent(ClockFeatures& features, UpdateChecker* updates, QWidget* parent)
    : QWidget(parent), features_(features), preview_(new ClockPreview(this)),
      divider_(new SidebarDivider(this)), sidebar_(new SettingsSidebar(features, updates, this))
{
    setMinimumSize(ClockWindow::minimumContentWidth, ClockWindow::minimumContentHeight);
    connect(divider_, &SidebarDivider::dragChanged, this, &ClockContent::dragChanged);
    connect(divider_, &SidebarDivider::dragEnded, this, &ClockContent::dragEnded);
    // A step starts from the width on show, not from the stored one, which may differ when the
    // window is too narrow for it.
    connect(divider_, &SidebarDivider::stepRequested, this,
            [this](int direction) { setPreferred(sidebar::stepped(layout_.sidebar, direction, width())); });
    connect(divider_, &SidebarDivider::widthRequested, this,
            [this](double requested) { setPreferred(sidebar::clamp(requested, width())); });
    // The tabs follow the features' changes once a frame at most; the face and readout follow
    // the tick.
    connect(&features_.hub, &ClockController::viewChanged, this, [this] { sidebar_->showSelectedTab(); });
    setWindowTitle(QStringLiteral("Tarnwick"));
}

void ClockContent::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

// Works out the widths from the stored width, a drag in progress and the window's size, then
// places the three widgets. Whoever changes one of these inputs must call it afterwards; layout_
// keeps the result for the divider's steps and drags.
void ClockContent::relayout()
{
    const double w = width();
    const double h = height();
    layout_ = sidebar::layout(features_.sidebar.preferredWidth(), features_.sidebar.draggedWidth(), w, h);
    // Whole pixels for the widgets; the face frame keeps the exact diameter.
    const int sidebarWidth = int(std::lround(layout_.sidebar));
    // The preview takes what the other two leave, so rounding opens no gap. With a window 1000
    // wide, a sidebar of 320.6 and a divider of, say, 8, the sidebar gets 321 and the preview 1000
    // - 321 - 8 = 671. In a window too narrow for both, the preview stops at 0.
    const int dividerWidth = int(sidebar::dividerWidth);
    const int previewWidth = std::max(0, width() - sidebarWidth - dividerWidth);
    preview_->setGeometry(0, 0, previewWidth, height());
    divider_->setGeometry(previewWidth, 0, dividerWidth, height());
    sidebar_->setGeometry(previewWidth + dividerWidth, 0, sidebarWidth, height());
    preview_->setFaceDiameter(layout_.face);
    divider_->setWidths(layout_.sidebar, sidebar::minimumWidth, sidebar::upperBound(w));
}

void ClockContent::dragChanged(double translation)
{
    // The first change of a drag finds no origin and takes the width on show; later ones reuse it.
    // Each translation is thus applied to the width at the start of the drag, and not added again
    // to a width that has already moved.
    const double origin = features_.sidebar.dragOrigin().value_or(layout_.sidebar);
    features_.sidebar.setDrag(origin, sidebar::dragged(origin, translation, width()));
    relayout();
}

void ClockContent::dragEnded()
{
    // Only the end of a drag writes the stored width.
    if (const auto dragged = features_.sidebar.draggedWidth()) features_.sidebar.setPreferredWidth(*dragged);
    // Cleared only after the dragged width has been read above. An origin left behind would make
    // the next drag start from the old width.
    features_.sidebar.setDrag(std::nullopt, std::nullopt);
    relayout();
}

void ClockContent::setPreferred(double width)
{
    features_.sidebar.setPreferredWidth(width);
    relayout();
}

// Produces one display frame. The pending changes go out first, so the tabs are up to date before
// the new reading reaches them.
void ClockContent::tick()
{
    // Whatever changed since the last frame reaches the views once, however many commands arrived.
    features_.hub.flushViewChanges();
    // One reading serves the preview, the sidebar and the output, so they show the same instant; a
    // second call could already return a later time.
    const ClockTime::Reading reading = features_.hub.currentReading();
    const ClockFace face = features_.appearance.clockFace(reading);
    const QColor panel = features_.appearance.panelBackground();
    preview_->setFace(face);
    preview_->setPanelColor(panel);
    sidebar_->refresh(reading);
    emit frameShown(reading, face, panel);
}

// ---------------------------------------------------------------------------------------------
ClockWindow::ClockWindow(PreferencesStore& store, const TimeSource& time, UpdateChecker* updates,
                         QWidget* parent)
    : QMainWindow(parent), features_(std::make_unique<ClockFeatures>(store, time)), updates_(updates)
{
    setWindowTitle(QStringLiteral("Tarnwick"));
    setObjectName(QStringLiteral("clock"));
    setWindowIcon(applicationIcon());
    new WheelGuard(this);
    content_ = new ClockContent(*features_, updates, this);
    setCentralWidget(content_);
    // Built before the menus, because filling the View menu asks the output for its list of
    // screens.
    output_ = std::make_unique<ClockOutput>(features_->output, features_->hub, features_->appearance);
    connect(content_, &ClockContent::frameShown, output_.get(), &ClockOutput::showFrame);
    buildMenus();
    connect(output_.get(), &ClockOutput::placementChanged, this, &ClockWindow::refreshViewMenu);
    connect(&features_->hub, &ClockController::viewChanged, this, [this] {
        output_->sync(); // a settings file may have opened or moved it
        refreshViewMenu();
    });
    alert_ = new UpdateAlert(updates, this);
    connect(content_->sidebar()->settingsTab(), &SettingsTab::aboutRequested, this,
            [this] { AboutTarnwick::present(this); });

    // The default size is for the content; the menu bar comes on top of it. A place and size kept
    // from the last time win.
    resize(defaultContentWidth, defaultContentHeight + menuBar()->sizeHint().height());
    // Data that Qt cannot restore leaves the default size set above in place.
    if (const QByteArray kept = features_->sidebar.windowGeometry(); !kept.isEmpty()) restoreGeometry(kept);
    // The question is held as a replaceable function; closeEvent skips asking when it is empty.
    unsavedPrompt_ = askAboutUnsaved;
    connect(&features_->hub, &ClockController::viewChanged, this, &ClockWindow::refreshTitle);

    // The timer is only prepared here and starts in showEvent. The single tick below gives the
    // preview a face before its first paint.
    displayTimer_.setInterval(displayIntervalMs);
    displayTimer_.setTimerType(Qt::PreciseTimer);
    connect(&displayTimer_, &QTimer::timeout, content_, &ClockContent::tick);
    content_->tick();
}

// Also runs after a normal close, so its steps must bear repeating: isViewActive() keeps the hub
// from being told twice. The content is deleted by hand because features_, a member, is destroyed
// before the base class deletes the child widgets.
ClockWindow::~ClockWindow()
{
    // A signal ends the program without closing the window: its place is kept here.
    if (appeared_) features_->sidebar.setWindowGeometry(saveGeometry());
    displayTimer_.stop();
    output_->closeForExit();
    if (appeared_ && features_->hub.isViewActive()) features_->hub.viewDisappeared();
    // The content refers to the features: let it go first.
    delete takeCentralWidget();
}

// Searches the whole tree below the content at each call, so no pointer has to be kept. The File
// menu's actions rely on the controls being somewhere in that tree.
SettingsFileControls* ClockWindow::fileControls() const
{
    return content_->findChild<SettingsFileControls*>();
}

void ClockWindow::buildMenus()
{
    buildFileMenu();
    buildClockMenu();
    buildViewMenu();

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("helpMenu"));
    QAction* about = help->addAction(QStringLiteral("About Tarnwick"));
    // On macOS the menu roles move this action and the next into the application menu; elsewhere
    // they stay under Help.
    about->setMenuRole(QAction::AboutRole);
    connect(about, &QAction::triggered, this, [this] { AboutTarnwick::present(this); });
    QAction* check = help->addAction(QStringLiteral("Check for Updates…"));
    check->setMenuRole(QAction::ApplicationSpecificRole);
    check->setEnabled(updates_ != nullptr);
    connect(check, &QAction::triggered, this, &ClockWindow::checkForUpdates);
}

void ClockWindow::buildFileMenu()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("fileMenu"));
    QAction* open = file->addAction(QStringLiteral("Open Settings…"));
    open->setShortcut(QKeySequence::Open);
    connect(open, &QAction::triggered, this, [this] { fileControls()->loadSettings(); });
    recentMenu_ = file->addMenu(QStringLiteral("Open Recent"));
    recentMenu_->setObjectName(QStringLiteral("recentMenu"));
    connect(recentMenu_, &QMenu::aboutToShow, this, &ClockWindow::refreshRecentMenu);
    refreshRecentMenu();
    file->addSeparator();
    QAction* save = file->addAction(QStringLiteral("Save Settings…"));
    save->setShortcut(QKeySequence::Save);
    connect(save, &QAction::triggered, this, [this] { fileControls()->saveSettings(); });
    QAction* saveAs = file->addAction(QStringLiteral("Save As…"));
    saveAs->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    connect(saveAs, &QAction::triggered, this, [this] { fileControls()->saveSettingsAs(); });
    file->addSeparator();
    QAction* quit = file->addAction(QStringLiteral("&Quit"));
    quit->setShortcut(QKeySequence::Quit);
    quit->setMenuRole(QAction::QuitRole);
    // Quitting goes through close(), so closeEvent can still ask about unsaved changes and refuse.
    connect(quit, &QAction::triggered, this, &QWidget::close);
}

void ClockWindow::refreshRecentMenu()
{
    // The menu owns its actions, so clear() deletes them and their connections go too. The path is
    // captured by value below, because the list it comes from ends with this method.
    recentMenu_->clear();
    const QStringList recent = features_->files.recentFiles();
    for (const QString& path : recent) {
        QAction* a = recentMenu_->addAction(QFileInfo(path).fileName());
        a->setToolTip(path);
        a->setData(path);
        connect(a, &QAction::triggered, this, [this, path] { fileControls()->openPath(path); });
    }
    recentMenu_->setEnabled(!recent.isEmpty());
}

void ClockWindow::buildClockMenu()
{
    clockMenu_ = menuBar()->addMenu(QStringLiteral("&Clock"));
    clockMenu_->setObjectName(QStringLiteral("clockMenu"));
    // The commands below capture this reference, so they may run only while features_ exists.
    ClockController& hub = features_->hub;
    struct Command {
        QString text;
        QKeySequence keys;
        std::function<void()> run;
    };
    const Command commands[] = {
        {QStringLiteral("Play/Pause"), QKeySequence(Qt::Key_Space), [&hub] { hub.togglePlayback(true); }},
        {QStringLiteral("Restart at Starting Time"), QKeySequence(Qt::CTRL | Qt::Key_R),
         [&hub] { hub.applyTime(); }},
        {QStringLiteral("Set and Hold"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R),
         [&hub] { hub.holdTime(); }},
        {QStringLiteral("Go Live"), QKeySequence(Qt::CTRL | Qt::Key_L), [&hub] { hub.setMode(true); }},
    };
    QList<QKeySequence> keys;
    for (const Command& c : commands) {
        QAction* a = clockMenu_->addAction(c.text);
        a->setShortcut(c.keys);
        // Wherever the focus is in this window, a button included (Space would otherwise press it).
        a->setShortcutContext(Qt::WindowShortcut);
        // connect() copies the function, so it outlives the local table.
        connect(a, &QAction::triggered, this, c.run);
        keys << c.keys;
    }
    // The filter gets its keys from the same table, so a command added there is kept out of text
    // fields as well. Shortcuts of the File and View menus are not covered.
    new TypingKeys(keys, this);
}

void ClockWindow::refreshTitle()
{
    const QString& file = features_->files.currentFile();
    const QString title = file.isEmpty() ? QStringLiteral("Tarnwick")
                                         : QFileInfo(file).fileName() + QStringLiteral("[*] \u2014 Tarnwick");
    if (windowTitle() != title) setWindowTitle(title);
    // Set after the title, since the mark needs the placeholder to be there. Without a file the
    // title has none, so the flag stays false.
    setWindowModified(!file.isEmpty() && features_->files.modified());
}

void ClockWindow::buildViewMenu()
{
    viewMenu_ = menuBar()->addMenu(QStringLiteral("&View"));
    viewMenu_->setObjectName(QStringLiteral("viewMenu"));
    showOutput_ = viewMenu_->addAction(QStringLiteral("Show Output Window"));
    showOutput_->setCheckable(true);
    showOutput_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    // Connected to triggered, which setChecked() does not emit. With toggled, refreshViewMenu
    // would set off these handlers whenever it brought a check mark up to date.
    connect(showOutput_, &QAction::triggered, this, [this](bool on) {
        // The setting is written first, because sync() reads it to decide whether to open or hide
        // the window.
        features_->output.setWindowVisible(on);
        output_->sync();
        refreshViewMenu();
    });
    screenMenu_ = viewMenu_->addMenu(QStringLiteral("Output Screen"));
    screenMenu_->setObjectName(QStringLiteral("outputScreenMenu"));
    connect(screenMenu_, &QMenu::aboutToShow, this, &ClockWindow::refreshViewMenu);
    showReadout_ = viewMenu_->addAction(QStringLiteral("Show Digital Readout on Output"));
    showReadout_->setCheckable(true);
    connect(showReadout_, &QAction::triggered, this, [this](bool on) {
        features_->output.setShowsDigitalReadout(on);
        output_->sync();
        refreshViewMenu();
    });
    showBadges_ = viewMenu_->addAction(QStringLiteral("Show Clock State on Output"));
    showBadges_->setCheckable(true);
    showBadges_->setToolTip(
        QStringLiteral("Badges on the output window and the web page while the clock is paused, "
                       "stopped, not at 1\u00D7, in reverse or catching up"));
    // No sync() is needed here: the output reads this setting with each frame it shows, so the
    // badges follow at the next tick.
    connect(showBadges_, &QAction::triggered, this, [this](bool on) {
        features_->output.setShowsStateBadges(on);
        refreshViewMenu();
    });
    refreshViewMenu();
}

// Brings the check marks in line with the settings at each call, but rebuilds the screen list only
// when it would differ. It runs on view and placement changes as well as when the submenu opens.
void ClockWindow::refreshViewMenu()
{
    if (!viewMenu_) return;
    showOutput_->setChecked(features_->output.windowVisible());
    showReadout_->setChecked(features_->output.showsDigitalReadout());
    if (showBadges_) showBadges_->setChecked(features_->output.showsStateBadges());

    const QString chosen = features_->output.screen();
    const std::vector<ScreenInfo> screens = ClockOutput::describe(output_->screens());
    // The chosen name followed by the label of each screen identifies the menu's content. An equal
    // key leaves the actions alone, so an open menu is not emptied under the pointer by an
    // unrelated change. Even an empty choice makes one entry, so the key is never an empty list.
    QStringList key{chosen};
    for (const ScreenInfo& s : screens)
        key << screenLabel(s);
    if (key == screenMenuKey_) return;
    screenMenuKey_ = key;

    screenMenu_->clear();
    auto* group = new QActionGroup(screenMenu_);
    // The text is what the operator reads; the name is what gets stored and compared, and is
    // captured by value because the action outlives this call.
    const auto add = [&](const QString& text, const QString& name, bool enabled) {
        QAction* a = screenMenu_->addAction(text);
        a->setCheckable(true);
        a->setChecked(name == chosen);
        a->setEnabled(enabled);
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, name] {
            features_->output.setScreen(name);
            output_->sync();
            refreshViewMenu();
        });
    };
    // Empty follows whichever screen is primary.
    add(QStringLiteral("Primary Screen"), QString(), true);
    screenMenu_->addSeparator();
    // An empty choice is already covered by the Primary Screen entry. If HDMI-1 is chosen but only
    // eDP-1 is connected, this stays false and the menu ends with a checked, disabled "HDMI-1 (not
    // connected)", so the choice remains visible.
    bool listed = chosen.isEmpty();
    for (const ScreenInfo& s : screens) {
        if (isPlaceholder(s)) continue;
        add(screenLabel(s), s.name, true);
        listed = listed || s.name == chosen;
    }
    // The chosen screen while it is unplugged: the output waits on the primary screen for it.
    if (!listed) add(QStringLiteral("%1 (not connected)").arg(chosen), chosen, false);
}

void ClockWindow::checkForUpdates()
{
    // The result is shown in this window, so it comes forward first.
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
    // Without an update checker the window still comes forward, but no check starts.
    if (updates_) updates_->startCheck(true);
}

void ClockWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!appeared_) {
        // Tells closing and destruction that the window was really shown; the destructor keeps no
        // geometry of a window that never appeared. It also limits this block to the first show,
        // as show events can come again.
        appeared_ = true;
        // Keyboard focus starts on the tab picker, not on the divider at the far left.
        if (QWidget* first = content_->sidebar()->tabPicker()->segment(0))
            first->setFocus(Qt::OtherFocusReason);
        // The hub is told before the tick, so the first visible frame is already taken with the
        // view active.
        features_->hub.viewAppeared();
        content_->tick();
        // An output left open at the last exit (or asked for on the command line) opens with the
        // main window.
        output_->sync();
    }
    displayTimer_.start();
}

void ClockWindow::closeEvent(QCloseEvent* event)
{
    // The last changes are compared (and kept) before anything is asked.
    features_->files.flushKeptShow();
    const QString file = features_->files.currentFile();
    if (!file.isEmpty() && features_->files.modified() && unsavedPrompt_) {
        // Nothing has been stopped or hidden yet, so cancelling, or a save that fails, only has to
        // ignore the event and the window carries on as before.
        switch (unsavedPrompt_(this, file)) {
        case UnsavedAnswer::cancel:
            event->ignore();
            return;
        case UnsavedAnswer::save:
            if (!features_->files.saveTo(file)) {
                event->ignore(); // the alert says why; the window stays
                return;
            }
            break;
        case UnsavedAnswer::discard:
            break;
        }
    }
    // From here on the close is certain. The place is stored while the window is still open, and
    // the timer stops before the hub is told, so no tick follows.
    features_->sidebar.setWindowGeometry(saveGeometry());
    displayTimer_.stop();
    if (appeared_ && features_->hub.isViewActive()) features_->hub.viewDisappeared();
    if (AboutTarnwick* about = AboutTarnwick::instance()) about->close();
    // The program ends with the main window; an open output opens again at the next start.
    output_->closeForExit();
    event->accept();
    // Emitted last, when the geometry is stored and the output hidden, so listeners find the
    // shutdown done.
    emit closed();
}

} // namespace tarnwick
