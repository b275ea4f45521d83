#pragma once
// The Appearance tab: face shape and size, corners, the four colours, hands, ticks, numerals and
// the seconds-hand options. Every control changes the appearance at once; the preview picks the
// change up on its next frame.
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSlider;
class QToolButton;

namespace tarnwick {

class Appearance;
class ColorWell;
class ClockController;
struct FaceAppearance;
class SegmentedControl;

class AppearanceTab : public QWidget {
    Q_OBJECT

public:
    // `hub` tells it when to look again.
    AppearanceTab(Appearance& appearance, const ClockController& hub, QWidget* parent = nullptr);

    // Re-reads every setting; touches only the widgets whose value changed.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* labelledRow(const QString& label, QWidget* control, bool stretchControl = false);
    QComboBox* picker(const QString& name, const QStringList& options);
    // Changes the stored appearance as `edit` does, and shows it.
    void change(const std::function<void(FaceAppearance&)>& edit);
    // A colour well bound to one colour of the appearance: the face follows the chooser while it is
    // open, Cancel puts back what was there, and `automatic` (when given) returns the colour to
    // the one the face works out itself.
    QWidget* colourRow(const QString& label, ColorWell* well, std::string FaceAppearance::*colour,
                       QToolButton** automatic);
    void commitThreshold();

    Appearance& appearance_;
    int labelWidth_ = 0;

    SegmentedControl* shape_ = nullptr;
    QSlider* size_ = nullptr;
    QLabel* sizeCaption_ = nullptr;
    QWidget* tickLayoutRow_ = nullptr;
    SegmentedControl* tickLayout_ = nullptr;
    QCheckBox* rounded_ = nullptr;
    QWidget* radiusRow_ = nullptr;
    QSlider* radius_ = nullptr;
    QLabel* radiusCaption_ = nullptr;
    ColorWell* faceWell_ = nullptr;
    ColorWell* panelWell_ = nullptr;
    QComboBox* hands_ = nullptr;
    QComboBox* ticks_ = nullptr;
    ColorWell* tickWell_ = nullptr;
    QCheckBox* showSeconds_ = nullptr;
    QWidget* motionRow_ = nullptr;
    QComboBox* motion_ = nullptr;
    QCheckBox* hideAtSpeed_ = nullptr;
    QWidget* thresholdRow_ = nullptr;
    QLineEdit* threshold_ = nullptr;
    ColorWell* handWell_ = nullptr;
    QToolButton* panelAutomatic_ = nullptr;
    QToolButton* tickAutomatic_ = nullptr;
    QToolButton* handAutomatic_ = nullptr;
    std::optional<std::string> beforeChooser_; // the colour when the open chooser was opened
    QComboBox* numerals_ = nullptr;
};

} // namespace tarnwick
