/*
 * Builds the controls for mode, start time, stop time, speed and direction, and ties them to a
 * ClockController. A user action hands the typed values to the controller, calls the matching
 * operation and then refreshes, so the widgets show what the controller made of it. Typing alone
 * only passes the fields or speed text on, without a refresh. The same refresh also takes a
 * reading from outside, and it reads all other state back from the controller. It relies on every
 * group having been built.
 */
#include "app/TimeTab.h"

#include "app/AppStyle.h"
#include "app/Buttons.h"
#include "app/LengthLimit.h"
#include "app/SegmentedControl.h"
#include "app/TimeInputs.h"
#include "controller/ClockController.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarnwick {
namespace {

const QString timeMessage = QStringLiteral("Enter hours from 0 to 23 and minutes and seconds from 0 to 59.");
const QString speedMessage = QStringLiteral("Enter a multiplier from 0.01× to 1000×.");

QLabel* groupTitle(const QString& text, QWidget* parent)
{
    auto* title = new QLabel(text, parent);
    title->setFont(style::subheadline());
    return title;
}

QVBoxLayout* column(QWidget* widget, int spacing)
{
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// The layout is made without a parent, so each caller must install it with setLayout or addLayout,
// which also hands over its ownership.
QHBoxLayout* row(int spacing)
{
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

// isVisibleTo tells whether the widget would show once its parent does. Plain isVisible is false
// for everything on a tab that is not on screen, so it would misjudge widgets that are already set
// to show.
void setShown(QWidget* widget, bool shown)
{
    if (widget->isVisibleTo(widget->parentWidget()) != shown) widget->setVisible(shown);
}

void setLabelText(QLabel* label, const QString& text)
{
    if (label->text() != text) label->setText(text);
}

TimeTab::TimeTab(ClockController& controller, QWidget* parent) : QWidget(parent), controller_(controller)
{
    // The order of these calls is the order down the tab. The refresh must stay last, because it
    // uses widgets from all five builders.
    auto* layout = column(this, 14);
    layout->addWidget(buildModeRow());
    layout->addWidget(buildStartGroup());
    layout->addWidget(buildStopGroup());
    layout->addWidget(buildSpeedGroup());
    layout->addWidget(buildDirectionRow());
    layout->addStretch(1);
    refreshNow();
}

QWidget* TimeTab::buildModeRow()
{
    auto* box = new QWidget(this);
    auto* line = row(8);
    box->setLayout(line);
    mode_ = new SegmentedControl(QStringLiteral("Mode"), {QStringLiteral("Live"), QStringLiteral("Playback")},
                                 box);
    connect(mode_, &SegmentedControl::activated, this, [this](int index) {
        // Index 0 is Live and 1 is Playback; refresh uses the same mapping in the other direction.
        controller_.setMode(index == 0);
        refreshNow();
    });
    playPause_ = borderedButton(QString(), box);
    playPause_->setIconSize(QSize(18, 18));
    playPause_->setMinimumWidth(0);
    // The height is taken from the mode picker, so the picker has to exist before the button is
    // sized.
    playPause_->setFixedSize(40, mode_->sizeHint().height());
    // In live mode the button is hidden but keeps its place, so the mode picker does not move.
    QSizePolicy keep = playPause_->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    playPause_->setSizePolicy(keep);
    connect(playPause_, &QPushButton::clicked, this, [this] {
        controller_.togglePlayback(true);
        refreshNow();
    });
    line->addWidget(mode_, 1);
    line->addWidget(playPause_, 0, Qt::AlignVCenter);
    modeRow_ = box;
    return box;
}

// The casts hold because the mode row is laid out by row() and the tab by column(), both box
// layouts; another layout type there would make them invalid. The mode row sits at index 0, so
// `under` goes in at index 1, above the start group. A second call would also insert at 1, placing
// its widget above the earlier one.
void TimeTab::addBesideMode(QWidget* control, QWidget* under)
{
    static_cast<QBoxLayout*>(modeRow_->layout())->addWidget(control, 0, Qt::AlignVCenter);
    auto* tab = static_cast<QBoxLayout*>(layout());
    tab->insertWidget(tab->indexOf(modeRow_) + 1, under);
}

QWidget* TimeTab::buildStartGroup()
{
    auto* box = new QWidget(this);
    auto* layout = column(box, 8);
    layout->addWidget(groupTitle(QStringLiteral("Starting time"), box));
    auto* line = row(6);
    start_ = new TimeInputs(QStringLiteral("Start"), box);
    auto* set = prominentButton(QStringLiteral("Set Time"), box);
    // Set Time starts at once; Set and Hold waits, paused at that time, for the next play.
    auto* hold = borderedButton(QStringLiteral("Set and Hold"), box);
    line->addWidget(start_);
    line->addWidget(set);
    line->addWidget(hold);
    line->addStretch(1);
    layout->addLayout(line);
    timeError_ = style::footnoteLabel(box, true);
    timeError_->setText(timeMessage);
    timeError_->hide();
    layout->addWidget(timeError_);

    // Each edit is handed over at once because refresh writes the controller's start time back
    // into these fields. Without this, the next refresh could replace half-typed text with the old
    // value.
    connect(start_, &TimeInputs::edited, this,
            [this](const TimeFields& fields) { controller_.setStartTime(fields); });
    // Shared by return in a field and the Set Time button. The fields are passed on again first,
    // so the time applied is the one on display, and the closing refresh shows or hides the error
    // line.
    auto apply = [this] {
        controller_.setStartTime(start_->fields());
        controller_.applyTime();
        refreshNow();
    };
    connect(start_, &TimeInputs::submitted, this, apply);
    connect(set, &QPushButton::clicked, this, apply);
    connect(hold, &QPushButton::clicked, this, [this] {
        controller_.setStartTime(start_->fields());
        controller_.holdTime();
        refreshNow();
    });
    return box;
}

QWidget* TimeTab::buildStopGroup()
{
    auto* box = new QWidget(this);
    auto* layout = column(box, 8);
    stopEnabled_ = new QCheckBox(QStringLiteral("Stop at Time"), box);
    layout->addWidget(stopEnabled_);
    auto* line = row(6);
    stop_ = new TimeInputs(QStringLiteral("Stop"), box);
    auto* set = borderedButton(QStringLiteral("Set Stop Time"), box);
    line->addWidget(stop_);
    line->addWidget(set);
    line->addStretch(1);
    layout->addLayout(line);
    stopError_ = style::footnoteLabel(box, true);
    stopError_->setText(timeMessage);
    stopError_->hide();
    layout->addWidget(stopError_);
    activeStop_ = style::footnoteLabel(box);
    activeStop_->hide();
    layout->addWidget(activeStop_);

    // The box shows the controller's state, not the click: ticking it with invalid stop fields
    // leaves it unticked.
    connect(stopEnabled_, &QCheckBox::clicked, this, [this](bool on) {
        // The stop fields go over before the switch, so the controller decides on the time now
        // shown. The handler listens to clicked, which setChecked does not emit, so refresh can
        // correct the box without coming back here.
        controller_.setStopTime(stop_->fields());
        controller_.setStopEnabled(on);
        refreshNow();
    });
    connect(stop_, &TimeInputs::edited, this,
            [this](const TimeFields& fields) { controller_.setStopTime(fields); });
    // Works like the start row: hand over the fields, apply, then refresh so the error line and
    // the active stop note follow the result.
    auto apply = [this] {
        controller_.setStopTime(stop_->fields());
        controller_.applyStopTime();
        refreshNow();
    };
    connect(stop_, &TimeInputs::submitted, this, apply);
    connect(set, &QPushButton::clicked, this, apply);
    return box;
}

QWidget* TimeTab::buildSpeedGroup()
{
    auto* box = new QWidget(this);
    auto* layout = column(box, 8);
    layout->addWidget(groupTitle(QStringLiteral("Speed multiplier"), box));
    catchup_ = style::footnoteLabel(box);
    catchup_->hide();
    layout->addWidget(catchup_);
    auto* line = row(6);
    speed_ = new QLineEdit(box);
    speed_->setPlaceholderText(QStringLiteral("Speed multiplier"));
    speed_->setAccessibleName(QStringLiteral("Speed multiplier"));
    speed_->setFont(style::monospacedDigits());
    speed_->setFixedWidth(92);
    limitLength(speed_, 64);
    auto* times = new QLabel(QStringLiteral("×"), box);
    style::setSecondary(times);
    auto* apply = borderedButton(QStringLiteral("Apply"), box);
    apply->setAccessibleName(QStringLiteral("Apply speed multiplier"));
    line->addWidget(speed_);
    line->addWidget(times);
    line->addWidget(apply);
    line->addStretch(1);
    layout->addLayout(line);
    speedError_ = style::footnoteLabel(box, true);
    speedError_->setText(speedMessage);
    speedError_->hide();
    layout->addWidget(speedError_);

    // textEdited fires for typing but not for setText, so refresh can rewrite the field without
    // the text being sent back to the controller.
    connect(speed_, &QLineEdit::textEdited, this,
            [this](const QString& text) { controller_.setSpeedText(text); });
    // The text goes over as typed; whether it is a valid multiplier is known only after
    // applySpeed, and refresh then shows the outcome through speedError.
    auto applySpeed = [this] {
        controller_.setSpeedText(speed_->text());
        controller_.applySpeed();
        refreshNow();
    };
    connect(speed_, &QLineEdit::returnPressed, this, applySpeed);
    connect(apply, &QPushButton::clicked, this, applySpeed);
    return box;
}

QWidget* TimeTab::buildDirectionRow()
{
    auto* box = new QWidget(this);
    auto* line = row(8);
    box->setLayout(line);
    auto* title = new QLabel(QStringLiteral("Direction"), box);
    // The labels follow the order of EnumCases, while a chosen segment is looked up by index in
    // allCases. The two orders must agree, or a segment would set a direction other than the one
    // it names.
    QStringList labels;
    for (const auto& [direction, text] : EnumCases<Direction>::list)
        labels << QString::fromUtf8(text.data(), qsizetype(text.size()));
    direction_ = new SegmentedControl(QStringLiteral("Direction"), labels, box);
    title->setBuddy(direction_);
    connect(direction_, &SegmentedControl::activated, this, [this](int index) {
        controller_.setDirection(allCases<Direction>()[std::size_t(index)]);
        refreshNow();
    });
    line->addWidget(title);
    line->addWidget(direction_, 1);
    return box;
}

// Used after a user action, so its effect shows at once instead of with the next reading passed to
// refresh.
void TimeTab::refreshNow()
{
    refresh(controller_.currentReading());
}

// Each part compares before it writes, which keeps frequent calls cheap. The setters used here
// must not set off the handlers above, or a refresh would turn into a user action.
void TimeTab::refresh(const ClockTime::Reading& reading)
{
    const ClockTime& clock = controller_.clock();
    const bool live = clock.isLive();
    mode_->setCurrent(live ? 0 : 1);

    const bool halted = reading.isStopped || reading.isPaused;
    setShown(playPause_, !live);
    // Equal values mean a mismatch here: enabled while live, or disabled during playback.
    // Disabling comes on top of hiding, as the hidden button still holds its place in the row.
    if (playPause_->isEnabled() == live) playPause_->setEnabled(!live);
    // The icon names what a click will do, so a halted clock gives 0 (play) and a running one 1
    // (pause). The field starts at -1, which matches neither, so the first refresh always sets
    // icon, tooltip and accessible name.
    const int shows = halted ? 0 : 1;
    if (shows != playPauseShows_) {
        playPauseShows_ = shows;
        const QString label = halted ? QStringLiteral("Resume Playback") : QStringLiteral("Pause Playback");
        playPause_->setIcon(
            symbolIcon(halted ? Symbol::play : Symbol::pause, palette().color(QPalette::ButtonText)));
        playPause_->setToolTip(label);
        playPause_->setAccessibleName(label);
    }

    start_->setFields(controller_.startTime());
    setShown(timeError_, controller_.timeError());

    if (stopEnabled_->isChecked() != controller_.stopEnabled())
        stopEnabled_->setChecked(controller_.stopEnabled());
    stop_->setFields(controller_.stopTime());
    setShown(stopError_, controller_.stopError());
    // The note is optional: with no value the label is hidden and its old text stays until the
    // next note replaces it. The catch-up note below works the same way, with an empty string for
    // none.
    const std::optional<QString> active = controller_.activeStopNote();
    if (active) setLabelText(activeStop_, *active);
    setShown(activeStop_, active.has_value());

    const QString note = controller_.catchupNote();
    if (!note.isEmpty()) setLabelText(catchup_, note);
    setShown(catchup_, !note.isEmpty());
    setTextIfChanged(speed_, controller_.speedText());
    setShown(speedError_, controller_.speedError());

    // Assumes that forward is the first entry in the direction list; any other direction selects
    // the second segment.
    direction_->setCurrent(clock.direction == Direction::forward ? 0 : 1);
}

} // namespace tarnwick
