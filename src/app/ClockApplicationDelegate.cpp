/*
 * Ties the update checker to the life of the application object and does the work due once
 * launching has finished. With the update library built in, the shorter constructor creates the
 * real release service and delegates to the longer one, which builds the checker on it. Without
 * the library the checker stays null, so callers of updates() must test the pointer.
 */
#include "app/ClockApplicationDelegate.h"

#include "app/AppIcon.h"

#include <QGuiApplication>

#if TARNWICK_HAVE_UPDATES
#include "updates/ReleaseService.h"
#include "updates/UpdateChecker.h"
#else
namespace tarnwick {
// Without the update library there is no checker; these only complete the owning pointers.
class ReleaseSource {
public:
    virtual ~ReleaseSource() = default;
};
class UpdateChecker : public QObject {};
} // namespace tarnwick
#endif

namespace tarnwick {

#if TARNWICK_HAVE_UPDATES
ClockApplicationDelegate::ClockApplicationDelegate(PreferencesStore& defaults, const TimeSource& time,
                                                   QObject* parent)
    : ClockApplicationDelegate(defaults, time, std::make_unique<ReleaseService>(), parent)
{
}

// The checker is built on *service_, not on the parameter, which is null after the move. This
// relies on service_ being declared before updates_: it is constructed first and destroyed last.
ClockApplicationDelegate::ClockApplicationDelegate(PreferencesStore& defaults, const TimeSource& time,
                                                   std::unique_ptr<ReleaseSource> service, QObject* parent)
    : QObject(parent), service_(std::move(service)),
      updates_(std::make_unique<UpdateChecker>(defaults, *service_, time))
{
}
#else
ClockApplicationDelegate::ClockApplicationDelegate(PreferencesStore&, const TimeSource&, QObject* parent)
    : QObject(parent)
{
}

ClockApplicationDelegate::ClockApplicationDelegate(PreferencesStore&, const TimeSource&,
                                                   std::unique_ptr<ReleaseSource> service, QObject* parent)
    : QObject(parent), service_(std::move(service))
{
}
#endif

ClockApplicationDelegate::~ClockApplicationDelegate() = default;

UpdateChecker* ClockApplicationDelegate::updates() const
{
    return updates_.get();
}

void ClockApplicationDelegate::applicationDidFinishLaunching(Launch launch)
{
#if TARNWICK_HAVE_UPDATES
    if (launch == Launch::window) updates_->updateSchedule();
#else
    (void)launch;
#endif
    const QIcon icon = applicationIcon();
    // An icon can be non-null and still offer no sizes, for instance when its file is missing, so
    // both are tested.
    if (!icon.isNull() && !icon.availableSizes().isEmpty()) QGuiApplication::setWindowIcon(icon);
}

} // namespace tarnwick
