#pragma once
// Turns SIGINT, SIGTERM, SIGHUP and SIGQUIT into a clean quit of the event loop: the handler only writes a byte to
// a pipe, and the main thread reads it and quits, so the controller stops its tasks normally.
#include <QObject>

class QSocketNotifier;

namespace tarnwick {

class SignalQuit : public QObject {
    Q_OBJECT

public:
    explicit SignalQuit(QObject* parent = nullptr);
    ~SignalQuit() override;
    bool isActive() const { return notifier_ != nullptr; }

signals:
    void received(int signal);

private:
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace tarnwick
