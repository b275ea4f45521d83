/*
 * Turns a clock reading into text: refresh has ClockController format the time and, while the
 * clock is stopped or paused, a status word, then asks the ClockSyncWatch for an optional warning.
 * The constructor builds the three labels once, and refresh then writes a text or visibility only
 * where it changed. The watch is held by reference, so it must outlive the widget.
 */
#include "app/TimeReadout.h"

#include "app/AppStyle.h"
#include "app/TimeTab.h"
#include "controller/ClockController.h"
#include "controller/ClockSyncWatch.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tarnwick {

TimeReadout::TimeReadout(const ClockSyncWatch& clockSync, QWidget* parent)
    : QWidget(parent), clockSync_(clockSync)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 10, 0, 10);
    layout->setSpacing(4);
    time_ = new QLabel(this);
    time_->setFont(style::readout());
    time_->setAlignment(Qt::AlignCenter);
    status_ = style::footnoteLabel(this);
    status_->setWordWrap(false);
    status_->setAlignment(Qt::AlignCenter);
    status_->setText(QStringLiteral("Stopped"));
    // sizePolicy() returns a copy, so the changed policy has to be set back on the label.
    QSizePolicy keep = status_->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    status_->setSizePolicy(keep);
    status_->hide();
    // Quiet: the footnote style, and only there while the system clock cannot be trusted.
    warning_ = style::footnoteLabel(this);
    warning_->setAlignment(Qt::AlignCenter);
    warning_->setTextFormat(Qt::PlainText);
    warning_->hide();
    layout->addWidget(time_);
    layout->addWidget(status_);
    layout->addWidget(warning_);
}

void TimeReadout::refresh(const ClockTime::Reading& reading)
{
    const QString text = ClockController::readoutText(reading);
    if (time_->text() != text) {
        time_->setText(text);
        time_->setAccessibleName(QStringLiteral("Clock time ") + text);
    }
    const bool halted = reading.isStopped || reading.isPaused;
    // The text goes in before the label is shown, so an outdated word never appears; a hidden
    // label just keeps its last text.
    if (halted) setLabelText(status_, ClockController::readoutStatus(reading));
    setShown(status_, halted);
    const auto warning = clockSync_.warning();
    if (warning) setLabelText(warning_, *warning);
    setShown(warning_, warning.has_value());
}

} // namespace tarnwick
