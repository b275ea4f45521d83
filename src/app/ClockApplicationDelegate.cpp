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
    : QObject(parent), service_(std::make_unique<ReleaseService>()),
      updates_(std::make_unique<UpdateChecker>(defaults, *service_, time))
{
}
#else
ClockApplicationDelegate::ClockApplicationDelegate(PreferencesStore&, const TimeSource&, QObject* parent)
    : QObject(parent)
{
}
#endif

ClockApplicationDelegate::~ClockApplicationDelegate() = default;

UpdateChecker* ClockApplicationDelegate::updates() const
{
    return updates_.get();
}

void ClockApplicationDelegate::applicationDidFinishLaunching()
{
#if TARNWICK_HAVE_UPDATES
    updates_->updateSchedule();
#endif
    const QIcon icon = applicationIcon();
    if (!icon.isNull() && !icon.availableSizes().isEmpty()) QGuiApplication::setWindowIcon(icon);
}

} // namespace tarnwick
