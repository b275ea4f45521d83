/*
 * Lets the user switch LTC output on, choose its frame rate and level, and read its status. Each
 * control passes a change straight to the TimecodeSender, and refresh copies the sender's state
 * back into the controls. A refresh runs at construction, when the group is shown, and on the
 * controller's viewChanged signal while it is visible. Programmatic updates must not reach the
 * sender as if the user had made them, which decides the signals and blockers used here.
 */
#include "app/TimecodeGroup.h"

#include "app/AppStyle.h"
#include "controller/ClockController.h"
#include "controller/TimecodeSender.h"
#include "timecode/FrameRate.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace tarnwick {
namespace {

// A string_view need not end in a zero byte, so the length is passed along with the pointer.
QString text(std::string_view raw)
{
    return QString::fromUtf8(raw.data(), qsizetype(raw.size()));
}

} // namespace

TimecodeGroup::TimecodeGroup(TimecodeSender& timecode, const ClockController& hub, QWidget* parent)
    : QGroupBox(QStringLiteral("Timecode"), parent), timecode_(timecode)
{
    // Styled as the "Video Feeds" group beside it: a heading title over body-weight content.
    setFont(style::subheadline());
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(12, 10, 12, 12);
    auto* content = new QWidget(this);
    QFont body = QApplication::font();
    body.setWeight(QFont::Normal);
    content->setFont(body);
    frame->addWidget(content);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    enabled_ = new QCheckBox(QStringLiteral("Send LTC timecode"), content);
    connect(enabled_, &QCheckBox::clicked, this, [this](bool on) { timecode_.setEnabled(on); });
    layout->addWidget(enabled_);

    auto* form = new QFormLayout;
    form->setContentsMargins(0, 0, 0, 0);
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    rate_ = new QComboBox(content);
    rate_->setAccessibleName(QStringLiteral("Frame rate"));
    // Each entry carries the rate's raw text as its data. Both directions go through that text and
    // not the row number, so the order of the list can change freely.
    for (const TimecodeRate rate : allCases<TimecodeRate>())
        rate_->addItem(text(rateLabel(rate)), text(rawText(rate)));
    connect(rate_, &QComboBox::activated, this, [this](int index) {
        if (const auto rate = fromRawText<TimecodeRate>(rate_->itemData(index).toString().toStdString()))
            timecode_.setRate(*rate);
    });
    form->addRow(QStringLiteral("Frame rate"), rate_);

    level_ = new QDoubleSpinBox(content);
    level_->setAccessibleName(QStringLiteral("Level"));
    level_->setRange(timecodeLevelRange.low, timecodeLevelRange.high);
    level_->setDecimals(1);
    level_->setSingleStep(1);
    level_->setSuffix(QStringLiteral(" dBFS"));
    level_->setKeyboardTracking(false); // stored when a value is complete, not at every keystroke
    connect(level_, &QDoubleSpinBox::valueChanged, this, [this](double value) { timecode_.setLevel(value); });
    form->addRow(QStringLiteral("Level"), level_);
    layout->addLayout(form);

    status_ = style::footnoteLabel(content);
    status_->setTextFormat(Qt::PlainText);
    layout->addWidget(status_);

    auto* caption = style::footnoteLabel(content);
    caption->setText(
        QStringLiteral("The show time goes out as linear timecode on the PipeWire audio source "
                       "\u201cTarnwick LTC\u201d, for recorders and desks to chase. It is silent "
                       "while the clock is paused or stopped."));
    layout->addWidget(caption);

    // Hidden groups skip the work; showEvent makes up for the changes missed meanwhile.
    connect(&hub, &ClockController::viewChanged, this, [this] {
        if (isVisible()) refresh();
    });
    refresh();
}

void TimecodeGroup::showEvent(QShowEvent* event)
{
    refresh();
    QGroupBox::showEvent(event);
}

void TimecodeGroup::refresh()
{
    const bool on = timecode_.enabled();
    if (enabled_->isChecked() != on) enabled_->setChecked(on);
    const int index = rate_->findData(text(rawText(timecode_.rate())));
    // findData gives -1 for a rate that is not in the list, and the selection is then left as it
    // is.
    if (index >= 0 && rate_->currentIndex() != index) {
        const QSignalBlocker quiet(rate_);
        rate_->setCurrentIndex(index);
    }
    const double level = timecode_.level();
    // A focused field is left alone so that a number being typed is not replaced. The blocker is
    // needed because setValue emits valueChanged: a level stored with two decimals is shown
    // rounded to one, and the rounded number would otherwise be written back to the sender.
    if (!level_->hasFocus() && level_->value() != level) {
        const QSignalBlocker quiet(level_);
        level_->setValue(level);
    }
    const QString status = timecode_.status();
    // The style depends on the wording: "Sending 25 fps LTC" and an empty status are normal, any
    // other text is styled as an error. A change to that first word in the sender must be made
    // here too.
    const bool error = !status.isEmpty() && !status.startsWith(QStringLiteral("Sending"));
    if (status_->text() != status) status_->setText(status);
    if (error != statusIsError_) {
        statusIsError_ = error;
        error ? style::setError(status_) : style::setSecondary(status_);
    }
    // Equal values mean a mismatch: shown though empty, or hidden though there is text.
    if (status_->isVisibleTo(this) == status.isEmpty()) status_->setVisible(!status.isEmpty());
}

} // namespace tarnwick
