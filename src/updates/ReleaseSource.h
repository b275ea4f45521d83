#pragma once
// What the update checker asks: "is there a newer release?". ReleaseService answers over
// HTTPS; the checker depends only on this interface.
#include "updates/Release.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

namespace tarnwick {

class ReleaseSource {
public:
    struct Failure {
        enum class Kind {
            transport,       // no connection, TLS failure, connection lost
            timedOut,        // the whole request took longer than the limit
            invalidResponse, // wrong status, address, download page, version or build
            decoding,        // a 200 answer that is not a release object
        };
        Kind kind;
        QString detail; // for diagnostics; the checker shows one text for every failure

        friend bool operator==(const Failure&, const Failure&) = default;
    };

    // A newer release, nothing (the installed version is current), or why there is no answer.
    using Result = std::variant<std::optional<Release>, Failure>;
    using Completion = std::function<void(const Result&)>;

    virtual ~ReleaseSource() = default;

    // Starts one request and returns at once; call it on `context`'s thread. `done` runs later
    // from that thread's event loop, exactly once, unless `context` is destroyed first: then
    // the request is abandoned and `done` never runs, so callers need not outlive requests.
    virtual void availableRelease(QObject& context, Completion done) = 0;
};

} // namespace tarnwick
