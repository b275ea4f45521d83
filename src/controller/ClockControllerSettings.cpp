// Settings files: export the live configuration as a document, and apply a validated document
// to the clock, the preferences and the timed messages.
#include "controller/ClockController.h"

#include "clock/TimeSource.h"
#include "controller/EnteredSpeed.h"
#include "face/ColorText.h"
#include "face/DecimalText.h"
#include "face/FaceAppearance.h"
#include "face/FaceStyles.h"
#include "feeds/AtomicWrite.h"
#include "settings/SettingsDocument.h"

#include <QFile>

namespace tarnwick {
namespace {

QString colourText(const SettingsDocument::Components& c)
{
    return QString::fromStdString(colorText(c));
}

} // namespace

bool ClockController::save()
{
    const auto start = startTime_.value();
    const auto stop = stopTime_.value();
    const auto speed = enteredSpeed(speedText_);
    // The stop fields are validated even when the stop time is off: the file carries them.
    timeError_ = !start;
    stopError_ = !stop;
    speedError_ = !speed;
    if (!start || !stop || !speed) {
        selectedTab_ = SettingsTab::time;
        notify();
        return false;
    }
    const FaceAppearance a = appearance();
    SettingsDocument d;
    d.version = 1;
    d.color = tarnwick::colorComponents(a.faceColor).value_or(defaultFaceComponents);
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
    d.secondsHandThreshold =
        std::int64_t(SettingsDocument::secondsHandThresholdRange.clamp(double(a.secondsHandThreshold)));
    d.faceSize = SettingsDocument::faceSizeRange.clamp(a.faceSize);
    // Written even while rounded corners are off.
    d.squareCornerRadius = SettingsDocument::cornerRadiusRange.clamp(a.squareCornerRadius);
    d.isLive = clock_.isLive();
    d.startingTime = *start;
    d.speed = *speed;
    d.direction = clock_.direction;
    d.stopEnabled = stopEnabled_;
    d.stopTime = *stop;
    d.panelColor = tarnwick::colorComponents(a.panelColor);
    d.tickColor = tarnwick::colorComponents(a.tickColor);
    d.handColor = tarnwick::colorComponents(a.handColor);
    d.timedOSCMessages = scheduledMessages_;
    // The output window's settings travel only when they differ from the defaults, so a file made
    // without ever using the output window looks exactly as before.
    if (outputWindowVisible() != Preferences::defaultValue(Pref::outputWindowVisible).toBool())
        d.outputWindowVisible = outputWindowVisible();
    if (outputScreen() != Preferences::defaultValue(Pref::outputScreen).toString())
        d.outputScreen = outputScreen().toStdString();
    if (outputShowsDigitalReadout() != Preferences::defaultValue(Pref::outputShowsDigitalReadout).toBool())
        d.outputShowsDigitalReadout = outputShowsDigitalReadout();
    // The web view's the same way; a stored port that is no TCP port (a hand edit) stays out.
    if (webViewEnabled() != Preferences::defaultValue(Pref::webViewEnabled).toBool())
        d.webViewEnabled = webViewEnabled();
    if (prefs_.integer(Pref::webViewPort) != Preferences::defaultValue(Pref::webViewPort).toLongLong() &&
        SettingsDocument::webViewPortRange.contains(double(prefs_.integer(Pref::webViewPort))))
        d.webViewPort = prefs_.integer(Pref::webViewPort);
    // So do the timecode's.
    if (timecodeEnabled() != Preferences::defaultValue(Pref::timecodeEnabled).toBool())
        d.timecodeEnabled = timecodeEnabled();
    const QString defaultRate = Preferences::defaultValue(Pref::timecodeRate).toString();
    if (timecodeRate() != fromRawText<TimecodeRate>(defaultRate.toStdString()))
        d.timecodeRate = timecodeRate();
    if (timecodeLevel() != Preferences::defaultValue(Pref::timecodeLevel).toDouble())
        d.timecodeLevel = timecodeLevel();
    exportedSettings_ = std::make_unique<SettingsDocument>(std::move(d));
    notify();
    return true;
}

bool ClockController::writeExportedSettings(const QString& path)
{
    if (!exportedSettings_) return false;
    const std::string text = exportedSettings_->encode();
    // A file this program would refuse to load is not written: the reader's limits can be
    // outgrown by adding timed messages by hand (SettingsFiles.SettingsTooLargeToLoadAgainAreNotSaved).
    if (std::holds_alternative<SettingsDocument::SettingsError>(SettingsDocument::decode(text))) {
        showFileError(QStringLiteral("These settings are too large for a settings file."));
        return false;
    }
    if (const auto error = writeFileAtomically(path, QByteArray::fromStdString(text))) {
        showFileError(*error);
        return false;
    }
    return true;
}

namespace {

// The file's document, or the text of the alert that refuses it. Touches nothing else, so it
// runs on any thread.
std::variant<SettingsDocument, QString> readSettingsFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return file.errorString();
    // Refuse a file far larger than any settings file before reading it into memory.
    if (file.size() > qint64(SettingsDocument::maxFileSize))
        return QString::fromUtf8(errorDescription(SettingsDocument::SettingsError::invalidFile).data());
    const QByteArray bytes = file.read(qint64(SettingsDocument::maxFileSize) + 1);
    if (file.error() != QFileDevice::NoError) return file.errorString();
    auto result = SettingsDocument::decode(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())));
    if (const auto* error = std::get_if<SettingsDocument::SettingsError>(&result))
        return QString::fromUtf8(errorDescription(*error).data());
    return std::move(std::get<SettingsDocument>(result));
}

} // namespace

bool ClockController::applySettingsFile(std::variant<SettingsDocument, QString>& read)
{
    if (const QString* error = std::get_if<QString>(&read)) {
        showFileError(*error);
        return false;
    }
    load(std::get<SettingsDocument>(read));
    return true;
}

bool ClockController::loadFile(const QString& path)
{
    auto read = readSettingsFile(path);
    return applySettingsFile(read);
}

void ClockController::beginLoadingFile(const QString& path)
{
    fileWork_.run([path] { return readSettingsFile(path); },
                  [this](WorkOutcome<std::variant<SettingsDocument, QString>>& outcome) {
                      bool loaded = false;
                      try {
                          loaded = applySettingsFile(outcome.get());
                      } catch (const std::exception& e) {
                          showFileError(QString::fromLocal8Bit(e.what())); // out of memory
                      }
                      emit fileLoadDone(loaded);
                  });
}

void ClockController::load(const SettingsDocument& d)
{
    const Instant instant = time_.now();
    const WallDate date = time_.wallNow();
    const std::optional<double> stop =
        d.stopEnabled ? std::optional<double>(static_cast<double>(d.stopTime)) : std::nullopt;
    const std::optional<double> start =
        d.isLive ? std::nullopt : std::optional<double>(static_cast<double>(d.startingTime));
    ClockTime fresh = ClockTime::fromSettings(d.speed, d.direction, stop, start, instant, date, instant);

    scheduleSample_.previous.reset();
    scheduledMessages_ = d.timedOSCMessages.value_or(std::vector<TimedOSCMessage>{});
    timedListChanged();
    scheduleError_.reset();
    clock_ = fresh;

    prefs_.setText(Pref::faceColor, colourText(d.color));
    prefs_.setText(Pref::panelColor, d.panelColor ? colourText(*d.panelColor) : QString());
    prefs_.setText(Pref::tickColor, d.tickColor ? colourText(*d.tickColor) : QString());
    prefs_.setText(Pref::handColor, d.handColor ? colourText(*d.handColor) : QString());
    prefs_.setEnumeration(Pref::handStyle, d.hands);
    prefs_.setEnumeration(Pref::tickStyle, d.ticks);
    prefs_.setEnumeration(Pref::numeralStyle, d.numerals);
    prefs_.setBoolean(Pref::showSecondsHand, d.showSecondsHand.value_or(true));
    prefs_.setEnumeration(Pref::secondsHandMotion, d.secondsHandMotion.value_or(SecondsHandMotion::smooth));
    prefs_.setBoolean(Pref::hideSecondsAtHighSpeed, d.hideSecondsAtHighSpeed.value_or(false));
    prefs_.setInteger(Pref::secondsHandThreshold, d.secondsHandThreshold.value_or(30));
    prefs_.setEnumeration(Pref::faceShape, d.faceShape.value_or(FaceShape::round));
    prefs_.setReal(Pref::squareFaceSize, d.faceSize.value_or(d.squareFaceSize.value_or(100.0)));
    prefs_.setEnumeration(Pref::squareTickLayout, d.squareTickLayout.value_or(TickLayout::circular));
    prefs_.setBoolean(Pref::squareRoundedCorners, d.squareRoundedCorners.value_or(false));
    prefs_.setReal(Pref::squareCornerRadius, d.squareCornerRadius.value_or(12.0));
    // The output window's settings change only when the file names them.
    if (d.outputWindowVisible) prefs_.setBoolean(Pref::outputWindowVisible, *d.outputWindowVisible);
    if (d.outputScreen) prefs_.setText(Pref::outputScreen, QString::fromStdString(*d.outputScreen));
    if (d.outputShowsDigitalReadout)
        prefs_.setBoolean(Pref::outputShowsDigitalReadout, *d.outputShowsDigitalReadout);
    // The web view's too; a file that names what is already in force leaves the viewers connected.
    if ((d.webViewEnabled && *d.webViewEnabled != webViewEnabled()) ||
        (d.webViewPort && *d.webViewPort != webViewPort())) {
        if (d.webViewEnabled) prefs_.setBoolean(Pref::webViewEnabled, *d.webViewEnabled);
        if (d.webViewPort) prefs_.setInteger(Pref::webViewPort, *d.webViewPort);
        webViewTried_.reset();
        webViewDirty_ = true;
    }
    // So do the timecode's; the output follows them at once.
    if (d.timecodeEnabled) prefs_.setBoolean(Pref::timecodeEnabled, *d.timecodeEnabled);
    if (d.timecodeRate) prefs_.setEnumeration(Pref::timecodeRate, *d.timecodeRate);
    if (d.timecodeLevel) prefs_.setReal(Pref::timecodeLevel, *d.timecodeLevel);
    if (d.timecodeEnabled || d.timecodeRate || d.timecodeLevel) publishTimecode();

    configuredStart_ = d.startingTime;
    startTime_ = TimeFields::fromSeconds(d.startingTime);
    configuredSpeed_ = d.speed;
    stopTime_ = TimeFields::fromSeconds(d.stopTime);
    stopTarget_ = d.stopTime;
    stopEnabled_ = d.stopEnabled;
    speedText_ = QString::fromStdString(shortestDecimal(d.speed));
    timeError_ = stopError_ = speedError_ = false;

    if (!d.isLive) {
        sendEvent(ClockTime::Event::started, static_cast<double>(d.startingTime));
        advancePlayback(instant, date);
    }
    notify();
}

void ClockController::showFileError(const QString& description)
{
    fileError_ = description;
    notify();
}

void ClockController::clearFileError()
{
    fileError_.reset();
    notify();
}

} // namespace tarnwick
