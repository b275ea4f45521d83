#include "updates/ReleaseService.h"

#include "updates/VersionOrder.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>

namespace tarnwick {

namespace {

using Failure = ReleaseSource::Failure;

Failure failure(Failure::Kind kind, QString detail)
{
    return Failure{kind, std::move(detail)};
}

// Network-layer and proxy errors (Qt numbers them below 200); content, protocol and server
// errors above that are answers with an HTTP status and are judged by that status instead.
bool isTransportError(QNetworkReply::NetworkError error)
{
    return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

// One request in flight. A child of the caller's context object, so it dies with it: the
// manager and its reply go too, and the completion never runs for a caller that is gone.
// Each request has its own manager, so no connection, cookie or TLS state is shared with
// another request.
class ReleaseRequest final : public QObject {
public:
    ReleaseRequest(const ReleaseService& service, QObject& context, ReleaseSource::Completion done)
        : QObject(&context), service_(service), context_(&context), done_(std::move(done))
    {
    }

    void start()
    {
        manager_ = new QNetworkAccessManager(this);
        manager_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);

        QNetworkRequest request(service_.endpoint());
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setRawHeader("Accept", "application/json");
        if (!service_.settings().extraCaCertificates.isEmpty()) {
            QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
            tls.setCaCertificates(QSslConfiguration::systemCaCertificates() +
                                  service_.settings().extraCaCertificates);
            request.setSslConfiguration(tls);
        }

        // Qt's transfer timeout only fires after a silence; a server that trickles bytes
        // would keep it from ever firing. This limit covers the whole exchange
        // (ReleaseService.FailsWhenTheServerIsSlowOrAbsent).
        limit_.setSingleShot(true);
        connect(&limit_, &QTimer::timeout, this, [this] {
            finish(failure(Failure::Kind::timedOut,
                           QStringLiteral("the release endpoint did not answer in time")));
        });
        limit_.start(service_.settings().limit);

        reply_ = manager_->get(request);
        connect(reply_, &QNetworkReply::readyRead, this, &ReleaseRequest::readBody);
        connect(reply_, &QNetworkReply::finished, this, &ReleaseRequest::answered);
    }

private:
    void readBody()
    {
        body_ += reply_->readAll();
        if (static_cast<std::size_t>(body_.size()) > Release::maxEncodedSize)
            finish(
                failure(Failure::Kind::invalidResponse, QStringLiteral("the release answer is too large")));
    }

    void answered()
    {
        const auto error = reply_->error();
        if (isTransportError(error)) return finish(failure(Failure::Kind::transport, reply_->errorString()));
        const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            return finish(failure(Failure::Kind::invalidResponse, QStringLiteral("not an HTTP answer")));
        if (reply_->url() != service_.endpoint())
            return finish(
                failure(Failure::Kind::invalidResponse, QStringLiteral("answered from another address")));
        const int code = status.toInt();
        if (code == 204) return finish(std::optional<Release>());
        if (code != 200)
            return finish(
                failure(Failure::Kind::invalidResponse, QStringLiteral("HTTP status %1").arg(code)));
        if (error != QNetworkReply::NoError)
            return finish(failure(Failure::Kind::transport, reply_->errorString()));

        readBody();
        if (finished_) return;
        const auto decoded = Release::decode(std::string_view(body_.constData(), body_.size()));
        if (const auto* problem = std::get_if<Release::DecodeError>(&decoded))
            return finish(failure(Failure::Kind::decoding, QString::fromUtf8(describe(*problem))));
        const Release& release = std::get<Release>(decoded);
        // A release can only ever send the user to our own download page.
        if (QString::fromStdString(release.downloadUrl) != service_.downloadPage())
            return finish(
                failure(Failure::Kind::invalidResponse, QStringLiteral("unexpected download address")));
        const auto newer = service_.isNewer(release);
        if (!newer)
            return finish(
                failure(Failure::Kind::invalidResponse, QStringLiteral("unreadable version or build")));
        finish(*newer ? std::optional<Release>(release) : std::optional<Release>());
    }

    void finish(const ReleaseSource::Result& result)
    {
        if (finished_) return;
        finished_ = true;
        limit_.stop();
        if (reply_) {
            reply_->disconnect(this);
            reply_->abort();
        }
        // Delivered from the event loop, not from inside the reply's signal: the caller may
        // well destroy itself (and so this request) when it hears the answer.
        QMetaObject::invokeMethod(
            context_, [done = std::move(done_), result] { done(result); }, Qt::QueuedConnection);
        deleteLater();
    }

    const ReleaseService service_;
    QObject* context_;
    ReleaseSource::Completion done_;
    QNetworkAccessManager* manager_ = nullptr;
    QPointer<QNetworkReply> reply_;
    QTimer limit_;
    QByteArray body_;
    bool finished_ = false;
};

} // namespace

ReleaseService::ReleaseService(Settings settings) : settings_(std::move(settings)) {}

QUrl ReleaseService::endpoint() const
{
    return QUrl(settings_.base + QStringLiteral("/api/releases/latest"));
}

QString ReleaseService::downloadPage() const
{
    return settings_.base + QStringLiteral("/download");
}

std::optional<bool> ReleaseService::isNewer(const Release& release) const
{
    return tarnwick::isNewer(release, settings_.installedVersion.toStdString(),
                             settings_.installedBuild.toStdString());
}

void ReleaseService::availableRelease(QObject& context, Completion done)
{
    auto* request = new ReleaseRequest(*this, context, std::move(done));
    request->start();
}

} // namespace tarnwick
