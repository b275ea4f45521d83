#include "app/ClockApplicationDelegate.h"

#include "app/AppIcon.h"

#include <QGuiApplication>

#if TARNWICK_HAVE_UPDATES
#include "updates/MacUpdateChecker.h"
#include "updates/MacUpdateService.h"
#else
namespace tarnwick {
// Without the update library there is no checker; these only complete the owning pointers.
class ReleaseSource {
public:
    virtual ~ReleaseSource() = default;
};
class MacUpdateChecker : public QObject {};
} // namespace tarnwick
#endif

namespace tarnwick {

#if TARNWICK_HAVE_UPDATES
ClockApplicationDelegate::ClockApplicationDelegate(PreferencesStore& defaults, const TimeSource& time,
                                                   QObject* parent)
    : QObject(parent), service_(std::make_unique<MacUpdateService>()),
      updates_(std::make_unique<MacUpdateChecker>(defaults, *service_, time))
{
}
#else
ClockApplicationDelegate::ClockApplicationDelegate(PreferencesStore&, const TimeSource&, QObject* parent)
    : QObject(parent)
{
}
#endif

ClockApplicationDelegate::~ClockApplicationDelegate() = default;

MacUpdateChecker* ClockApplicationDelegate::updates() const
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
