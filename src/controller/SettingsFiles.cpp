#include "controller/SettingsFiles.h"

#include "controller/Appearance.h"
#include "controller/ClockController.h"
#include "controller/OutputSettings.h"
#include "controller/SidebarState.h"
#include "controller/TimecodeChase.h"
#include "controller/TimecodeSender.h"
#include "controller/TimedMessages.h"
#include "controller/WebView.h"
#include "face/ColorText.h"
#include "feeds/AtomicWrite.h"
#include "settings/SettingsDocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace tarnwick {
namespace {

std::optional<SettingsDocument::Components> optionalComponents(const std::string& text)
{
    return colorComponents(text);
}

std::string optionalText(const std::optional<SettingsDocument::Components>& components)
{
    return components ? colorText(*components) : std::string();
}

QString qText(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The file's document, or the text of the alert that refuses it. Touches nothing else, so it
// runs on any thread.
std::variant<SettingsDocument, QString> readSettingsFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return file.errorString();
    // Refuse a file far larger than any settings file before reading it into memory.
    if (file.size() > qint64(SettingsDocument::maxFileSize))
        return qText(errorDescription(SettingsDocument::SettingsError::invalidFile));
    // Up to one byte past the largest file (a file that grew meanwhile, or one that is not a plain
    // file, is refused by the decoder), in pieces: asking QFile for the whole limit at once would
    // set the limit aside for every file, however small, and leave the heap grown after it.
    const qint64 limit = qint64(SettingsDocument::maxFileSize) + 1;
    QByteArray bytes;
    while (bytes.size() < limit) {
        const qsizetype at = bytes.size();
        bytes.resize(at + qsizetype(std::min<qint64>(limit - at, 64 * 1024)));
        const qint64 got = file.read(bytes.data() + at, bytes.size() - at);
        if (got < 0) return file.errorString();
        bytes.resize(at + qsizetype(got));
        if (got == 0) break;
    }
    auto result = SettingsDocument::decode(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())));
    if (const auto* error = std::get_if<SettingsDocument::SettingsError>(&result))
        return qText(errorDescription(*error));
    return std::move(std::get<SettingsDocument>(result));
}

// A file's name as the alert and the status name it.
QString quotedName(const QString& path)
{
    return QStringLiteral("\u201C%1\u201D").arg(QFileInfo(path).fileName());
}

} // namespace

SettingsFiles::SettingsFiles(const Parts& parts, PreferencesStore& store, QObject* parent)
    : QObject(parent), parts_(parts), prefs_(store)
{
    keepTimer_.setSingleShot(true);
    keepTimer_.setInterval(keepDelayMs);
    connect(&keepTimer_, &QTimer::timeout, this, &SettingsFiles::keepNow);
    // Every change of the show passes through the hub; the comparison and the kept copy follow a
    // moment later, once for a burst of changes.
    connect(&parts_.hub, &ClockController::changed, this, &SettingsFiles::showChanged);
}

SettingsFiles::~SettingsFiles()
{
    work_.finish();
    keepWork_.finish();
    // Every way out that runs code keeps the last changes.
    keepBeforeExit();
}

bool SettingsFiles::save()
{
    // The fields are checked as the Save button does, showing what is wrong.
    auto d = parts_.hub.validatedShowTime() ? document() : std::nullopt;
    if (!d) {
        parts_.sidebar.setSelectedTab(SidebarState::Tab::time);
        return false;
    }
    exported_ = std::make_unique<SettingsDocument>(std::move(*d));
    parts_.hub.noteChange();
    return true;
}

std::optional<SettingsDocument> SettingsFiles::document() const
{
    const auto show = parts_.hub.showTime();
    if (!show) return std::nullopt;
    const FaceAppearance a = parts_.appearance.appearance();
    SettingsDocument d;
    d.version = 1;
    d.color = faceComponents(a);
    d.hands = a.hands;
    d.ticks = a.ticks;
    d.numerals = a.numerals;
    d.showSecondsHand = a.showSecondsHand;
    d.faceShape = a.faceShape;
    d.squareRoundedCorners = a.squareRoundedCorners;
    d.squareTickLayout = a.squareTickLayout;
    d.secondsHandMotion = a.secondsHandMotion;
    d.hideSecondsAtHighSpeed = a.hideSecondsAtHighSpeed;
    // Stored numbers outside the file's ranges are brought into them: a saved file always loads
    // (SettingsFiles.EverySavedFileLoadsWhateverThePreferencesHold).
    d.secondsHandThreshold = secondsHandThresholdRange.clamp(a.secondsHandThreshold);
    d.faceSize = faceSizeRange.clamp(a.faceSize);
    // Written even while rounded corners are off.
    d.squareCornerRadius = cornerRadiusRange.clamp(a.squareCornerRadius);
    d.panelColor = optionalComponents(a.panelColor);
    d.tickColor = optionalComponents(a.tickColor);
    d.handColor = optionalComponents(a.handColor);
    d.isLive = show->live;
    d.startingTime = show->start;
    d.speed = show->speed;
    d.direction = show->direction;
    d.stopEnabled = show->stopEnabled;
    d.stopTime = show->stop;
    d.timedOSCMessages = parts_.timed.messages();
    // The output window's, the web view's and the timecode's settings travel only when they differ
    // from the defaults, so a file made without ever using them looks exactly as before.
    const OutputSettings& output = parts_.output;
    if (output.windowVisible() != prefs::outputWindowVisible.fallback)
        d.outputWindowVisible = output.windowVisible();
    if (output.screen() != qText(prefs::outputScreen.fallback))
        d.outputScreen = output.screen().toStdString();
    if (output.showsDigitalReadout() != prefs::outputShowsDigitalReadout.fallback)
        d.outputShowsDigitalReadout = output.showsDigitalReadout();
    // A stored port that is no TCP port (a hand edit) stays out.
    const WebView& web = parts_.web;
    if (web.enabled() != prefs::webViewEnabled.fallback) d.webViewEnabled = web.enabled();
    if (web.port() != prefs::webViewPort.fallback && portRange.contains(web.port()))
        d.webViewPort = web.port();
    const TimecodeSender& timecode = parts_.timecode;
    if (timecode.enabled() != prefs::timecodeEnabled.fallback) d.timecodeEnabled = timecode.enabled();
    if (timecode.rate() != prefs::timecodeRate.fallback) d.timecodeRate = timecode.rate();
    if (timecode.level() != prefs::timecodeLevel.fallback) d.timecodeLevel = timecode.level();
    const TimecodeChase& chase = parts_.chase;
    if (chase.enabled() != prefs::chaseEnabled.fallback) d.timecodeChaseEnabled = chase.enabled();
    if (!chase.source().isEmpty()) d.timecodeChaseSource = chase.source().toStdString();
    if (chase.freewheel() != prefs::chaseFreewheel.fallback) d.timecodeChaseFreewheel = chase.freewheel();
    return d;
}

bool SettingsFiles::writeExported(const QString& path)
{
    if (!exported_) return false;
    const std::string text = exported_->encode();
    // A file this program would refuse to load is not written: the reader's limits can be
    // outgrown by adding timed messages by hand (SettingsFiles.SettingsTooLargeToLoadAgainAreNotSaved).
    if (std::holds_alternative<SettingsDocument::SettingsError>(SettingsDocument::decode(text))) {
        failWith(Action::save, path, QStringLiteral("These settings are too large for a settings file."));
        return false;
    }
    if (const auto error = writeFileAtomically(path, QByteArray::fromStdString(text))) {
        failWith(Action::save, path, *error);
        return false;
    }
    return true;
}

bool SettingsFiles::saveTo(const QString& path)
{
    if (!save() || !writeExported(path)) return false;
    becomeCurrent(path);
    status_ = QStringLiteral("Saved %1.").arg(quotedName(path));
    parts_.hub.noteChange();
    return true;
}

bool SettingsFiles::apply(std::variant<SettingsDocument, QString>& read, const QString& path)
{
    if (const QString* error = std::get_if<QString>(&read)) {
        failWith(Action::open, path, *error);
        return false;
    }
    load(std::get<SettingsDocument>(read));
    becomeCurrent(path);
    status_.clear();
    return true;
}

bool SettingsFiles::loadFile(const QString& path)
{
    auto read = readSettingsFile(path);
    return apply(read, path);
}

void SettingsFiles::becomeCurrent(const QString& path)
{
    currentFile_ = QFileInfo(path).absoluteFilePath();
    auto d = document();
    currentDocument_ = d ? std::make_unique<SettingsDocument>(comparable(std::move(*d))) : nullptr;
    modified_ = false;
    QStringList recent = recentFiles();
    recent.removeAll(currentFile_);
    recent.prepend(currentFile_);
    prefs_.change(prefs::recentSettingsFiles, recent.mid(0, recentLimit).join(QLatin1Char('\n')));
    parts_.hub.noteChange();
}

QStringList SettingsFiles::recentFiles() const
{
    QStringList recent = prefs_.get(prefs::recentSettingsFiles).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return recent.mid(0, recentLimit);
}

SettingsDocument SettingsFiles::comparable(SettingsDocument document)
{
    document.isLive = true;
    return document;
}

void SettingsFiles::showChanged()
{
    // Not restarted by later changes: a steady stream of them (commands from a desk) must not hold
    // the kept copy back for ever.
    if ((!currentFile_.isEmpty() || !keptPath_.isEmpty()) && !keepTimer_.isActive()) keepTimer_.start();
}

void SettingsFiles::keepNow()
{
    keepTimer_.stop();
    const auto d = document();
    if (!d) return; // a field being typed: the last whole show stays kept
    if (!currentFile_.isEmpty()) {
        const bool modified = !currentDocument_ || comparable(*d) != *currentDocument_;
        if (modified != modified_) {
            modified_ = modified;
            if (modified) status_.clear();
            parts_.hub.noteChange();
        }
    }
    if (keptPath_.isEmpty() || (keptDocument_ && *keptDocument_ == *d)) return;
    keptDocument_ = std::make_unique<SettingsDocument>(*d);
    auto document = std::make_shared<SettingsDocument>(std::move(*d));
    keepWork_.run(
        this,
        [path = keptPath_, document]() -> bool {
            QDir().mkpath(QFileInfo(path).absolutePath());
            return !writeFileAtomically(path, QByteArray::fromStdString(document->encode()));
        },
        [this, document](auto result) {
            bool written = false;
            try {
                written = result();
            } catch (const std::exception&) {
                // Out of memory while encoding: as a failed write.
            }
            if (written) {
                writtenDocument_ = std::make_unique<SettingsDocument>(*document);
            } else if (keptDocument_ && *keptDocument_ == *document) {
                // Tried again at the next change; the show on screen is unaffected.
                keptDocument_.reset();
            }
        });
}

void SettingsFiles::keepBeforeExit()
{
    keepTimer_.stop();
    if (keptPath_.isEmpty()) return;
    const auto d = document();
    if (!d || (writtenDocument_ && *writtenDocument_ == *d)) return;
    QDir().mkpath(QFileInfo(keptPath_).absolutePath());
    if (!writeFileAtomically(keptPath_, QByteArray::fromStdString(d->encode())))
        writtenDocument_ = std::make_unique<SettingsDocument>(*d);
}

void SettingsFiles::keepShowIn(const QString& path)
{
    keptPath_ = path;
    keptDocument_.reset();
    writtenDocument_.reset();
}

bool SettingsFiles::restoreKeptShow()
{
    if (keptPath_.isEmpty() || !QFileInfo::exists(keptPath_)) return false;
    auto read = readSettingsFile(keptPath_);
    auto* d = std::get_if<SettingsDocument>(&read);
    // A kept copy that does not read is left for the next write to replace; nothing is shown.
    if (!d) return false;
    d->isLive = true;
    load(*d);
    return true;
}

void SettingsFiles::flushKeptShow()
{
    if (keepTimer_.isActive() || (!keptPath_.isEmpty() && !keptDocument_)) keepNow();
}

QString SettingsFiles::defaultKeptShowPath()
{
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME counts as unset, as for the desktop's other programs.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/Tarnwick/Current Show.json");
}

void SettingsFiles::beginLoading(const QString& path)
{
    work_.run(
        this, [path] { return readSettingsFile(path); },
        [this, path](auto result) {
            bool loaded = false;
            try {
                auto read = result();
                loaded = apply(read, path);
            } catch (const std::exception& e) {
                showError(QString::fromLocal8Bit(e.what())); // out of memory
            }
            emit loadDone(loaded);
        });
}

void SettingsFiles::load(const SettingsDocument& d)
{
    parts_.timed.replace(d.timedOSCMessages.value_or(std::vector<TimedOSCMessage>{}));

    // What the file leaves out of the appearance takes its default.
    const FaceAppearance defaults = Appearance::defaults();
    FaceAppearance a;
    a.faceColor = colorText(d.color);
    a.panelColor = optionalText(d.panelColor);
    a.tickColor = optionalText(d.tickColor);
    a.handColor = optionalText(d.handColor);
    a.hands = d.hands;
    a.ticks = d.ticks;
    a.numerals = d.numerals;
    a.showSecondsHand = d.showSecondsHand.value_or(defaults.showSecondsHand);
    a.secondsHandMotion = d.secondsHandMotion.value_or(defaults.secondsHandMotion);
    a.hideSecondsAtHighSpeed = d.hideSecondsAtHighSpeed.value_or(defaults.hideSecondsAtHighSpeed);
    a.secondsHandThreshold = d.secondsHandThreshold.value_or(defaults.secondsHandThreshold);
    a.faceShape = d.faceShape.value_or(defaults.faceShape);
    a.faceSize = d.faceSize.value_or(d.squareFaceSize.value_or(defaults.faceSize));
    a.squareTickLayout = d.squareTickLayout.value_or(defaults.squareTickLayout);
    a.squareRoundedCorners = d.squareRoundedCorners.value_or(defaults.squareRoundedCorners);
    a.squareCornerRadius = d.squareCornerRadius.value_or(defaults.squareCornerRadius);
    parts_.appearance.replace(a);

    // The output window's, the web view's and the timecode's settings change only when the file
    // names them; a file that names the web view's settings in force leaves its viewers connected.
    if (d.outputWindowVisible) parts_.output.setWindowVisible(*d.outputWindowVisible);
    if (d.outputScreen) parts_.output.setScreen(QString::fromStdString(*d.outputScreen));
    if (d.outputShowsDigitalReadout) parts_.output.setShowsDigitalReadout(*d.outputShowsDigitalReadout);
    if (d.webViewEnabled) parts_.web.setEnabled(*d.webViewEnabled);
    if (d.webViewPort) parts_.web.setPort(*d.webViewPort);
    if (d.timecodeEnabled) parts_.timecode.setEnabled(*d.timecodeEnabled);
    if (d.timecodeRate) parts_.timecode.setRate(*d.timecodeRate);
    if (d.timecodeLevel) parts_.timecode.setLevel(*d.timecodeLevel);
    // The source first: switched on, the chase opens it at once.
    if (d.timecodeChaseSource) parts_.chase.setSource(QString::fromStdString(*d.timecodeChaseSource));
    if (d.timecodeChaseFreewheel) parts_.chase.setFreewheel(*d.timecodeChaseFreewheel);
    if (d.timecodeChaseEnabled) parts_.chase.setEnabled(*d.timecodeChaseEnabled);

    parts_.hub.load({d.isLive, d.startingTime, d.speed, d.direction, d.stopEnabled, d.stopTime});
}

void SettingsFiles::showError(const QString& description)
{
    error_ = description;
    errorHeading_ = QStringLiteral("Settings File");
    parts_.hub.noteChange();
}

void SettingsFiles::failWith(Action action, const QString& path, const QString& description)
{
    error_ = description;
    errorHeading_ =
        (action == Action::open ? QStringLiteral("Could not open %1.") : QStringLiteral("Could not save %1."))
            .arg(quotedName(path));
    parts_.hub.noteChange();
}

void SettingsFiles::clearError()
{
    error_.reset();
    parts_.hub.noteChange();
}

} // namespace tarnwick
