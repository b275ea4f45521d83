#include "controller/ClockFeatures.h"

namespace tarnwick {

// The order of the members is the order in which the view's start reaches them: the system clock's
// health first, then the OSC listener, the video feeds and the timecode.
ClockFeatures::ClockFeatures(PreferencesStore& store, const TimeSource& time)
    : hub(time), clockSync(hub), appearance(hub, store), osc(hub, appearance, store), timed(hub, osc),
      feeds(hub, appearance, store), timecode(hub, store), chase(hub, store), output(hub, store),
      web(hub, appearance, output, store), sidebar(hub, store),
      files({hub, appearance, timed, output, web, timecode, chase, sidebar}, store)
{
    QObject::connect(&osc, &OSCLink::chaseRequested, &chase, &TimecodeChase::setEnabled);
}

} // namespace tarnwick
