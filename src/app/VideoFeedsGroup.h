#pragma once
// The "Video Feeds" group of the Settings tab: one column per video feed (its switch, its flip switch
// and what it sends), then the image feed's still picture with the preset menu, the file chooser
// and the preset-name prompt, and a caption saying how the feeds reach other programs here.
// Everything it shows comes from the video feeds; every control only calls one of their operations.
#include <QGroupBox>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

class QCheckBox;
class QDialog;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

namespace tarnwick {

class ClockController;
class VideoFeeds;
enum class VideoFeed;

class VideoFeedsGroup : public QGroupBox {
    Q_OBJECT

public:
    // Asks the operator for a picture file; an empty text means the chooser was cancelled.
    using ImageChooser = std::function<QString(QWidget* parent)>;

    // `hub` tells it when to look again.
    VideoFeedsGroup(VideoFeeds& feeds, const ClockController& hub, QWidget* parent = nullptr);

    // Replaces the file dialog (tests hand in a path).
    void setImageChooser(ImageChooser chooser) { chooser_ = std::move(chooser); }

    // The line under a feed's switches: the failure, the frame size, or nothing (an image feed
    // without a picture).
    static QString statusText(VideoFeed feed, bool failed, std::optional<QSize> imageSize);

    QPushButton* presetButton() const { return presets_; }
    QDialog* presetPrompt() const { return prompt_; }

    // Brings every control in line with the controller; unchanged values are left alone.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct FeedRow {
        VideoFeed feed;
        QCheckBox* enabled = nullptr;
        QCheckBox* flipped = nullptr;
        QLabel* status = nullptr;
        bool statusIsError = false;
    };

    QWidget* buildFeedRow(FeedRow& row);
    QWidget* buildImageControls();
    QDialog* buildPrompt();
    void rebuildPresetMenu();
    void refreshFeeds();
    void refreshImage();
    void refreshPrompt();
    void chooseImage();

    VideoFeeds& feeds_;
    ImageChooser chooser_;
    FeedRow rows_[3];

    QLabel* imageHint_ = nullptr;
    QWidget* pictureRow_ = nullptr;
    QLabel* thumbnail_ = nullptr;
    QLabel* filename_ = nullptr;
    std::optional<QUuid> shownPicture_;
    QPushButton* presets_ = nullptr;
    QMenu* presetMenu_ = nullptr;
    std::optional<QStringList> menuPresets_; // the saved names the menu was built with
    QPushButton* remove_ = nullptr;
    QPushButton* saveAsPreset_ = nullptr;
    QLabel* imageError_ = nullptr;

    QDialog* prompt_ = nullptr;
    QLineEdit* presetName_ = nullptr;
};

} // namespace tarnwick
