/*
 * Lets the operator set up the web view and shows its state. The constructor builds the controls
 * and connects each to one operation of WebView; refresh copies the web view's values back at the
 * start and on every viewChanged from the hub. Since some controls also signal when changed by
 * code, refresh blocks those signals, or it would send the values it just read back as new
 * requests. Input still being typed is held back until it is finished.
 */
#include "app/WebViewGroup.h"

#include "app/AppStyle.h"
#include "controller/ClockController.h"
#include "controller/WebView.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tarnwick {

WebViewGroup::WebViewGroup(WebView& web, const ClockController& hub, QWidget* parent)
    : QGroupBox(QStringLiteral("Web View"), parent), web_(web),
      enabled_(new QCheckBox(QStringLiteral("Show the clock in web browsers"), this)),
      port_(new QSpinBox(this)), listen_(new QComboBox(this)), address_(new QLineEdit(this)),
      status_(style::footnoteLabel(this))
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
    // Port 0 is left out: to the system it means "pick any free port", not a port a browser could
    // be pointed at.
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
    auto* where = new QHBoxLayout;
    where->setSpacing(6);
    auto* listenLabel = new QLabel(QStringLiteral("Serve on"), this);
    // Entries are added in the order of allCases, so the index picks the case in the handler
    // below. refresh goes the other way and uses the enumerator's number as the index, so the
    // enumerators must count up from 0 in that same order.
    for (const WebListen choice : allCases<WebListen>())
        listen_->addItem(QString::fromUtf8(rawText(choice).data(), qsizetype(rawText(choice).size())));
    listen_->setAccessibleName(QStringLiteral("Where the web view serves the clock"));
    listenLabel->setBuddy(listen_);
    address_->setPlaceholderText(QStringLiteral("192.168.1.20"));
    address_->setAccessibleName(QStringLiteral("Web view address"));
    address_->setMaxLength(64);
    for (QWidget* w : std::initializer_list<QWidget*>{listenLabel, listen_, address_})
        w->setFont(body);
    where->addWidget(listenLabel);
    where->addWidget(listen_);
    where->addWidget(address_, 1);
    layout->addLayout(where);
    layout->addWidget(status_);
    auto* caption = style::footnoteLabel(this);
    caption->setText(
        QStringLiteral("Phones, tablets and screens open the address below in a browser to see "
                       "the clock. The page only shows the clock; nothing can be changed from it."));
    layout->addWidget(caption);

    // toggled fires for changes made by code as well as by the operator, which is why refresh
    // blocks signals before setting this box.
    connect(enabled_, &QCheckBox::toggled, this, [this](bool on) { web_.setEnabled(on); });
    connect(port_, &QSpinBox::valueChanged, this, [this](int port) { web_.setPort(port); });
    // activated is emitted for the operator's choice only, not when refresh sets the index.
    connect(listen_, &QComboBox::activated, this,
            [this](int index) { web_.setListen(allCases<WebListen>()[std::size_t(index)]); });
    // Applied once typed, as the port is, not at every character.
    connect(address_, &QLineEdit::editingFinished, this, [this] { web_.setAddress(address_->text()); });
    connect(&hub, &ClockController::viewChanged, this, &WebViewGroup::refresh);
    // Runs last, when every control exists, to replace the widgets' initial values with the web
    // view's.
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
    // A port outside 1 to 65535 is ignored and the box keeps its value; 70000, for example, would
    // otherwise be clamped and shown as 65535. Checking the range first also makes the narrowing
    // to int below harmless.
    if (port >= port_->minimum() && port <= port_->maximum() && port_->value() != port) {
        const QSignalBlocker block(port_);
        port_->setValue(int(port));
    }
    const int choice = int(web_.listen());
    if (listen_->currentIndex() != choice) {
        const QSignalBlocker block(listen_);
        listen_->setCurrentIndex(choice);
    }
    // While the field has focus its text may be half typed, so it is left alone; a refresh after
    // the focus has moved on brings it in line. No signal blocker is needed, because setText does
    // not emit editingFinished.
    if (!address_->hasFocus() && address_->text() != web_.address()) address_->setText(web_.address());
    address_->setVisible(web_.asksForAddress());
    const QString& status = web_.status();
    // Counts as an error only when the web view is switched on, has something to say and is not
    // serving. A message that remains while it is off keeps the secondary colour.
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
