/*
 * Owns the release source and the update checker that uses it, and on launch starts update
 * scheduling for windowed runs and sets the window icon.
 */
#include "app/ClockApplicationDelegate.h"

#include "app/AppIcon.h"

#include <QGuiApplication>

#include "updates/ReleaseService.h"
#include "updates/UpdateChecker.h"

namespace tarnwick {

ClockApplicationDelegate::ClockApplicationDelegate(PreferencesStore& defaults, const TimeSource& time,
                                                   QObject* parent)
    : ClockApplicationDelegate(defaults, time, std::make_unique<ReleaseService>(), parent)
{
}

// `service` must not be null, as it is dereferenced here. service_ has to stay declared before
// updates_: it is then built first and destroyed last, so the checker's reference stays valid.
ClockApplicationDelegate::ClockApplicationDelegate(PreferencesStore& defaults, const TimeSource& time,
                                                   std::unique_ptr<ReleaseSource> service, QObject* parent)
    : QObject(parent), service_(std::move(service)),
      updates_(std::make_unique<UpdateChecker>(defaults, *service_, time))
{
}

// Defined here because destroying the unique_ptr members needs the complete types, which the
// header only forward-declares.
ClockApplicationDelegate::~ClockApplicationDelegate() = default;

UpdateChecker* ClockApplicationDelegate::updates() const
{
    return updates_.get();
}

void ClockApplicationDelegate::applicationDidFinishLaunching(Launch launch)
{
    if (launch == Launch::window) updates_->updateSchedule();
    const QIcon icon = applicationIcon();
    // An icon can be non-null and still hold no image, so its sizes are checked too.
    if (!icon.isNull() && !icon.availableSizes().isEmpty()) QGuiApplication::setWindowIcon(icon);
}

} // namespace tarnwick
