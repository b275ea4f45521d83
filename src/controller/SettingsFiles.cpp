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

#include <QFile>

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
    const QByteArray bytes = file.read(qint64(SettingsDocument::maxFileSize) + 1);
    if (file.error() != QFileDevice::NoError) return file.errorString();
    auto result = SettingsDocument::decode(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())));
    if (const auto* error = std::get_if<SettingsDocument::SettingsError>(&result))
        return qText(errorDescription(*error));
    return std::move(std::get<SettingsDocument>(result));
}

} // namespace

SettingsFiles::SettingsFiles(const Parts& parts, QObject* parent) : QObject(parent), parts_(parts) {}

SettingsFiles::~SettingsFiles()
{
    work_.finish();
}

bool SettingsFiles::save()
{
    const auto show = parts_.hub.validatedShowTime();
    if (!show) {
        parts_.sidebar.setSelectedTab(SidebarState::Tab::time);
        return false;
    }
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
    exported_ = std::make_unique<SettingsDocument>(std::move(d));
    parts_.hub.noteChange();
    return true;
}

bool SettingsFiles::writeExported(const QString& path)
{
    if (!exported_) return false;
    const std::string text = exported_->encode();
    // A file this program would refuse to load is not written: the reader's limits can be
    // outgrown by adding timed messages by hand (SettingsFiles.SettingsTooLargeToLoadAgainAreNotSaved).
    if (std::holds_alternative<SettingsDocument::SettingsError>(SettingsDocument::decode(text))) {
        showError(QStringLiteral("These settings are too large for a settings file."));
        return false;
    }
    if (const auto error = writeFileAtomically(path, QByteArray::fromStdString(text))) {
        showError(*error);
        return false;
    }
    return true;
}

bool SettingsFiles::apply(std::variant<SettingsDocument, QString>& read)
{
    if (const QString* error = std::get_if<QString>(&read)) {
        showError(*error);
        return false;
    }
    load(std::get<SettingsDocument>(read));
    return true;
}

bool SettingsFiles::loadFile(const QString& path)
{
    auto read = readSettingsFile(path);
    return apply(read);
}

void SettingsFiles::beginLoading(const QString& path)
{
    work_.run(
        this, [path] { return readSettingsFile(path); },
        [this](auto result) {
            bool loaded = false;
            try {
                auto read = result();
                loaded = apply(read);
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
    parts_.hub.noteChange();
}

void SettingsFiles::clearError()
{
    error_.reset();
    parts_.hub.noteChange();
}

} // namespace tarnwick
