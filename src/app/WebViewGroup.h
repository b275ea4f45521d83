#pragma once
// The "Web View" group of the Settings tab: the switch that serves the clock's read-only page on the
// network, its TCP port, where it listens (and the one address, when that was chosen), and the
// state line ("Serving the clock at http://HOST:PORT/" or what keeps
// it from serving). Everything it shows comes from the web view; every control only calls an
// operation.
#include <QGroupBox>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace tarnwick {

class ClockController;
class WebView;

class WebViewGroup : public QGroupBox {
    Q_OBJECT

public:
    // `hub` tells it when to look again.
    WebViewGroup(WebView& web, const ClockController& hub, QWidget* parent = nullptr);

    QCheckBox* enabledBox() const { return enabled_; }
    QSpinBox* portBox() const { return port_; }
    QComboBox* listenBox() const { return listen_; }
    QLineEdit* addressField() const { return address_; }
    QLabel* statusLabel() const { return status_; }

    void refresh();

private:
    WebView& web_;
    QCheckBox* enabled_;
    QSpinBox* port_;
    QComboBox* listen_;
    QLineEdit* address_;
    QLabel* status_;
};

} // namespace tarnwick
