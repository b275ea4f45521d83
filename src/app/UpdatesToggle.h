#pragma once
// "Automatically check for updates": the update checker's own setting, shown in the Settings
// tab. Without a checker (no update support in this program) the toggle stays hidden.
#include <QCheckBox>
#include <QPointer>

namespace tarnwick {

class UpdateChecker;

class UpdatesToggle : public QCheckBox {
    Q_OBJECT

public:
    explicit UpdatesToggle(UpdateChecker* updates, QWidget* parent = nullptr);

private:
    void follow(bool enabled);

    QPointer<UpdateChecker> updates_;
};

} // namespace tarnwick
