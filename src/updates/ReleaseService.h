#pragma once
// Asks the product website's release endpoint for the latest release and tells whether it is
// newer than the running program. Holds no state between requests and never retries.
#include "updates/ReleaseSource.h"

#include <tarnwick/BuildSettings.h>

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <chrono>

namespace tarnwick {

class ReleaseService final : public ReleaseSource {
public:
    struct Settings {
        // The website's base address, without a trailing slash.
        QString base = QString::fromUtf8(build::website);
        QString installedVersion = QString::fromUtf8(build::version);
        QString installedBuild = QString::fromUtf8(build::buildNumber);
        // Limit on the whole request, from sending to the last byte of the answer.
        std::chrono::milliseconds limit = std::chrono::seconds(15);
        // Certificate authorities trusted in addition to the system's (a local test server).
        // Verification itself is always on.
        QList<QSslCertificate> extraCaCertificates;
    };

    ReleaseService() : ReleaseService(Settings{}) {}
    explicit ReleaseService(Settings settings);

    // base + "/api/releases/latest"
    QUrl endpoint() const;
    // base + "/download": the only download address a release may name.
    QString downloadPage() const;
    const Settings& settings() const { return settings_; }

    // See tarnwick::isNewer; nothing means the answer is invalid.
    std::optional<bool> isNewer(const Release& release) const;

    // One GET of the endpoint: fresh from the server (no cache), no cookies, "Accept:
    // application/json", redirects not followed. 200 gives a release when it is newer, 204
    // gives nothing; anything else fails. Must be called on `context`'s thread.
    void availableRelease(QObject& context, Completion done) override;

private:
    Settings settings_;
};

} // namespace tarnwick
