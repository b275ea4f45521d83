#include "app/WebViewGroup.h"

#include "app/AppStyle.h"
#include "controller/ClockController.h"
#include "controller/WebView.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tarnwick {

WebViewGroup::WebViewGroup(WebView& web, const ClockController& hub, QWidget* parent)
    : QGroupBox(QStringLiteral("Web View"), parent), web_(web),
      enabled_(new QCheckBox(QStringLiteral("Show the clock in web browsers"), this)),
      port_(new QSpinBox(this)), status_(style::footnoteLabel(this))
{
    // A heading title as the groups beside it have; the controls keep the body weight.
    setFont(style::subheadline());
    QFont body = QApplication::font();
    body.setWeight(QFont::Normal);
    enabled_->setFont(body);
    port_->setFont(body);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    layout->addWidget(enabled_);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    auto* portLabel = new QLabel(QStringLiteral("Port"), this);
    portLabel->setFont(body);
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

    connect(enabled_, &QCheckBox::toggled, this, [this](bool on) { web_.setEnabled(on); });
    connect(port_, &QSpinBox::valueChanged, this, [this](int port) { web_.setPort(port); });
    connect(&hub, &ClockController::viewChanged, this, &WebViewGroup::refresh);
    refresh();
}

void WebViewGroup::refresh()
{
    const bool on = web_.enabled();
    if (enabled_->isChecked() != on) {
        const QSignalBlocker block(enabled_);
        enabled_->setChecked(on);
    }
    const qint64 port = web_.port();
    if (port >= port_->minimum() && port <= port_->maximum() && port_->value() != port) {
        const QSignalBlocker block(port_);
        port_->setValue(int(port));
    }
    const QString& status = web_.status();
    const bool failed = on && !status.isEmpty() && !web_.serving();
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
