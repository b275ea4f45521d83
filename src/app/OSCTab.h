#pragma once
// The OSC tab: a section picker over Receive, Send and Timed Messages. It shows the OSC link's and
// the timed messages' state and calls their operations; the sockets, the QLab connection and the
// timed-message sampler live there.
#include <QWidget>

#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace tarnwick {

class ClockController;
class OSCLink;
class TimedMessages;
class SegmentedControl;
class TimeInputs;

class OSCTab : public QWidget {
    Q_OBJECT

public:
    // `hub` tells it when to look again.
    OSCTab(OSCLink& osc, TimedMessages& timed, const ClockController& hub, QWidget* parent = nullptr);
    void refresh();

    // The command lines of the "OSC commands" list, in order.
    static QStringList commandLines();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildReceive();
    QWidget* buildSend();
    QWidget* buildTimed();
    QWidget* field(QLineEdit*& edit, const QString& label, QWidget* parent);
    void rebuildTimedRows();

    OSCLink& osc_;
    TimedMessages& timedMessages_;
    SegmentedControl* section_ = nullptr;
    QWidget* receive_ = nullptr;
    QWidget* send_ = nullptr;
    QWidget* timed_ = nullptr;

    QCheckBox* receiveEnabled_ = nullptr;
    QLineEdit* listenPort_ = nullptr;
    QLabel* listenStatus_ = nullptr;
    QLabel* listenAddresses_ = nullptr; // where a desk sends to, while listening
    QLabel* lastReceived_ = nullptr;
    QToolButton* commandsToggle_ = nullptr;
    QWidget* commands_ = nullptr;

    QCheckBox* sendEnabled_ = nullptr;
    SegmentedControl* destinationType_ = nullptr;
    QLineEdit* host_ = nullptr;
    QLineEdit* port_ = nullptr;
    QWidget* workspaceRow_ = nullptr;
    QLineEdit* workspace_ = nullptr;
    QWidget* passcodeRow_ = nullptr;
    QLineEdit* passcode_ = nullptr;
    QLineEdit* message_ = nullptr;
    QPushButton* sendMessage_ = nullptr;
    QLabel* sendStatus_ = nullptr;

    QCheckBox* timedSendEnabled_ = nullptr;
    QWidget* timedEditor_ = nullptr;
    TimeInputs* scheduleTime_ = nullptr;
    QLineEdit* scheduleCommand_ = nullptr;
    QLabel* scheduleError_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    std::vector<std::string> shownRows_; // what the row list was built from
};

} // namespace tarnwick
