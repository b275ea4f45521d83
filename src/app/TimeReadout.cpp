#include "app/TimeReadout.h"

#include "app/AppStyle.h"
#include "app/TimeTab.h"
#include "controller/ClockController.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tarnwick {

TimeReadout::TimeReadout(QWidget* parent) : QWidget(parent)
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
    QSizePolicy keep = status_->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    status_->setSizePolicy(keep);
    status_->hide();
    layout->addWidget(time_);
    layout->addWidget(status_);
}

void TimeReadout::refresh(const ClockTime::Reading& reading)
{
    const QString text = ClockController::readoutText(reading);
    if (time_->text() != text) {
        time_->setText(text);
        time_->setAccessibleName(QStringLiteral("Clock time ") + text);
    }
    const bool halted = reading.isStopped || reading.isPaused;
    if (halted) setLabelText(status_, ClockController::readoutStatus(reading));
    setShown(status_, halted);
}

} // namespace tarnwick
