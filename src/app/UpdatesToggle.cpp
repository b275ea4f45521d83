#include "app/UpdatesToggle.h"

#include "updates/UpdateChecker.h"

namespace tarnwick {

UpdatesToggle::UpdatesToggle(UpdateChecker* updates, QWidget* parent)
    : QCheckBox(QStringLiteral("Automatically check for updates"), parent), updates_(updates)
{
    if (updates) {
        setChecked(updates->automaticChecksEnabled());
        // Setting the value restarts the checker's schedule, so only a real change is passed on.
        connect(this, &QCheckBox::clicked, this, [this](bool on) {
            if (updates_ && updates_->automaticChecksEnabled() != on) updates_->setAutomaticChecksEnabled(on);
        });
        connect(updates, &UpdateChecker::automaticChecksEnabledChanged, this, &UpdatesToggle::follow);
        return;
    }
    setChecked(false);
    setEnabled(false);
    hide();
}

void UpdatesToggle::follow(bool enabled)
{
    // setChecked() does not emit clicked, so following the checker cannot write back to it.
    if (isChecked() != enabled) setChecked(enabled);
}

} // namespace tarnwick
