/*
 * Builds the web view's settings box and keeps it level with the controller. An edit goes from a
 * control's signal to a controller setter, and each viewChanged runs refresh(), which copies the
 * controller's state back into the widgets. Signals are blocked during that copy, so the two
 * directions don't feed each other.
 */
#include "app/WebViewGroup.h"

#include "app/AppStyle.h"
#include "controller/ClockController.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tarnwick {

WebViewGroup::WebViewGroup(ClockController& controller, QWidget* parent)
    : QGroupBox(QStringLiteral("Web View"), parent), controller_(controller),
      enabled_(new QCheckBox(QStringLiteral("Show the clock in web browsers"), this)),
      port_(new QSpinBox(this)), status_(style::footnoteLabel(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    layout->addWidget(enabled_);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    auto* portLabel = new QLabel(QStringLiteral("Port"), this);
    // Must be set before the first refresh(), which checks the controller's port against these
    // bounds.
    port_->setRange(1, 65535);
    port_->setAccelerated(true);
    // The port is applied when the operator has finished typing it, not at every digit.
    port_->setKeyboardTracking(false);
    port_->setGroupSeparatorShown(false);
    port_->setAccessibleName(QStringLiteral("Web view port"));
    portLabel->setBuddy(port_);
    row->addWidget(portLabel);
    row->addWidget(port_);
    row->addStretch(1);
    layout->addLayout(row);
    layout->addWidget(status_);
    auto* caption = style::footnoteLabel(this);
    caption->setText(
        QStringLiteral("Phones, tablets and screens open the address below in a browser to see "
                       "the clock. The page only shows the clock; nothing can be changed from it."));
    layout->addWidget(caption);

    connect(enabled_, &QCheckBox::toggled, this, [this](bool on) { controller_.setWebViewEnabled(on); });
    connect(port_, &QSpinBox::valueChanged, this, [this](int port) { controller_.setWebViewPort(port); });
    connect(&controller_, &ClockController::viewChanged, this, &WebViewGroup::refresh);
    // Loads the controller's values at once instead of showing Qt's defaults until the first
    // viewChanged.
    refresh();
}

void WebViewGroup::refresh()
{
    const bool on = controller_.webViewEnabled();
    if (enabled_->isChecked() != on) {
        // Unblocked, setChecked() would emit toggled and send the controller's own value back as
        // an operator's click.
        const QSignalBlocker block(enabled_);
        enabled_->setChecked(on);
    }
    const qint64 port = controller_.webViewPort();
    // A port outside the range is skipped because setValue() would clamp it: 70000 would show as
    // 65535. Comparing as qint64 also keeps the later cast to int lossless.
    if (port >= port_->minimum() && port <= port_->maximum() && port_->value() != port) {
        const QSignalBlocker block(port_);
        port_->setValue(int(port));
    }
    const QString& status = controller_.webViewStatus();
    // While the switch is off, a status text keeps the secondary style, even though nothing is
    // being served.
    const bool failed = on && !status.isEmpty() && !controller_.webViewServing();
    if (status_->text() != status) status_->setText(status);
    if (failed)
        style::setError(status_);
    else
        style::setSecondary(status_);
    status_->setVisible(!status.isEmpty());
    // Selectable, so the address can be copied into a message to the crew.
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
}

} // namespace tarnwick
