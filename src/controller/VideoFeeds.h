#pragma once
// The video feeds and the still image: the feed loop (a pass every 33 ms after a short start delay,
// while the view is shown), the feeds' on and flip settings, the current still picture and the
// image presets. The image actions decode, encode and write on a worker thread, in the order asked
// for; each result (the new picture, or the image error) is applied when it arrives, and a failure
// leaves the current picture as it was.
#include "controller/Background.h"
#include "feeds/VideoFeed.h"
#include "preferences/PrefKey.h"
#include "preferences/Preferences.h"

#include <QObject>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <map>
#include <memory>
#include <optional>
#include <set>

namespace tarnwick {

class Appearance;
class ClockController;
class FeedLoop;
struct StillImage;
enum class BuiltInImage;

namespace prefs {
// The names stored files already use.
inline constexpr PrefKey<bool> faceFeedEnabled{u"syphonEnabled", false};
inline constexpr PrefKey<bool> flipFaceFeed{u"flipSyphonVertically", false};
inline constexpr PrefKey<bool> digitalFeedEnabled{u"syphonDigitalEnabled", false};
inline constexpr PrefKey<bool> flipDigitalFeed{u"flipSyphonDigital", false};
inline constexpr PrefKey<bool> imageFeedEnabled{u"syphonImageEnabled", false};
inline constexpr PrefKey<bool> flipImageFeed{u"flipSyphonImage", false};
} // namespace prefs

class VideoFeeds : public QObject {
    Q_OBJECT

public:
    static constexpr int startDelayMs = 350;
    static constexpr int passMs = 33;

    VideoFeeds(ClockController& hub, Appearance& appearance, PreferencesStore& store,
               QObject* parent = nullptr);
    ~VideoFeeds() override;

    bool enabled(VideoFeed feed) const;
    bool flipped(VideoFeed feed) const;
    void setEnabled(VideoFeed feed, bool on);
    void setFlipped(VideoFeed feed, bool on);
    // The sizes the enabled feeds ask for (an image feed without a picture asks for nothing), and
    // the feeds that could not be started.
    std::map<VideoFeed, QSizeF> requestedSizes() const;
    const std::set<VideoFeed>& failures() const;
    // What a failed feed's status line says: that it could not start and why, or that it stopped
    // with its daemon and is being tried again; nothing while it has not failed.
    std::optional<QString> failureLine(VideoFeed feed) const;
    // The single-shot delay after which the loop makes its first pass.
    const QTimer& startDelay() const { return startDelay_; }
    // One pass of the loop (its timer calls it every 33 ms).
    void publishPass();

    // --- The still image ---------------------------------------------------------------------
    const StillImage* stillImage() const { return stillImage_.get(); }
    const std::optional<QString>& stillImageError() const { return stillImageError_; }
    const QStringList& customImagePresets() const { return customImagePresets_; }
    void loadBuiltInImage(BuiltInImage image);
    void loadPresetImage(const QString& name);
    void importImage(const QString& path);
    void removeStillImage();
    // "Save Image as Preset…": the prompt's name, prefilled from the picture's file name.
    const QString& imagePresetName() const { return imagePresetName_; }
    bool showingImagePresetName() const { return showingImagePresetName_; }
    void setImagePresetName(const QString& name);
    void beginSaveImagePreset();
    void cancelSaveImagePreset();
    void saveImagePreset(); // the picture shown when asked
    // Image actions asked for whose results have not arrived yet.
    bool imageWorkPending() const { return work_.pending() > 0; }

signals:
    // An image action's result has been applied (after the hub heard of the change).
    void imageWorkDone();

private:
    void start();
    void stop();
    void pass(bool prepareOnly);
    template <class Work, class Apply> void imageAction(Work work, Apply apply);

    ClockController& hub_;
    Appearance& appearance_;
    Preferences prefs_;
    std::unique_ptr<FeedLoop> loop_;
    QTimer timer_;
    QTimer startDelay_;
    std::unique_ptr<StillImage> stillImage_;
    std::optional<QString> stillImageError_;
    QStringList customImagePresets_;
    QString imagePresetName_;
    bool showingImagePresetName_ = false;
    Background work_;
};

} // namespace tarnwick
