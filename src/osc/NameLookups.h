#pragma once
// Host names looked up for the OSC transports, on threads of their own.
//
// A lookup is a blocking call that a name server that never answers holds for many seconds. It
// runs on a pool kept for lookups alone (not Qt's global pool, which Qt's own work waits for and
// which the program waits for as it quits): nothing else waits behind a hung lookup, and nothing
// waits for one at exit. A name already being looked up is not asked again; whoever asks for it
// meanwhile gets the answer of the lookup running.
#include <QHostInfo>
#include <QObject>
#include <QString>

#include <functional>

namespace tarnwick {

class NameLookups {
public:
    using Answer = std::function<void(const QHostInfo&)>;

    // Looks `host` up (as given: the caller trims it). `answer` runs on the main thread in a later
    // turn of its event loop, unless `receiver` is gone by then. Main thread only.
    static void lookUp(const QString& host, QObject* receiver, Answer answer);

    // Lookups asked for whose answers have not been delivered yet (for tests).
    static int running();
};

} // namespace tarnwick
