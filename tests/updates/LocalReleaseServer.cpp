/*
 * Accepts loopback connections, collects one request head per connection and then plays back the
 * chosen behaviour. incomingConnection wraps each descriptor in a plain or TLS socket, and the
 * readyRead handler does the rest from the event loop, so a test must keep its loop running.
 * Behaviour and response are looked up when a head is complete, so a test sets them before it
 * sends the request.
 */
#include "LocalReleaseServer.h"

#include <QFile>
#include <QProcess>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTimer>

namespace tarnwick::test {

LocalReleaseServer::LocalReleaseServer()
{
    // No port is given, so the system picks a free one, which base() reports; servers running side
    // by side do not collide.
    listen(QHostAddress::LocalHost);
}

LocalReleaseServer::LocalReleaseServer(QSslCertificate certificate, QSslKey key)
    : tls_(true), certificate_(std::move(certificate)), key_(std::move(key))
{
    listen(QHostAddress::LocalHost);
}

QString LocalReleaseServer::base() const
{
    return QStringLiteral("%1://127.0.0.1:%2").arg(tls_ ? "https" : "http").arg(serverPort());
}

QByteArray LocalReleaseServer::response(int status, const QByteArray& body, const QByteArray& extraHeaders)
{
    // Each header in extraHeaders must end with CRLF, because the blank line that closes the head
    // follows directly.
    return "HTTP/1.1 " + QByteArray::number(status) +
           " Status\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n" +
           extraHeaders + "\r\n" + body;
}

void LocalReleaseServer::incomingConnection(qintptr descriptor)
{
    QTcpSocket* socket = nullptr;
    if (tls_) {
        auto* secure = new QSslSocket(this);
        secure->setSocketDescriptor(descriptor);
        // The certificate and key must be in place before startServerEncryption begins the
        // handshake.
        secure->setLocalCertificate(certificate_);
        secure->setPrivateKey(key_);
        secure->startServerEncryption();
        socket = secure;
    } else {
        socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
    }
    ++openConnections_;
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        --openConnections_;
        socket->deleteLater();
    });
    auto* head = new QByteArray;
    connect(socket, &QObject::destroyed, [head] { delete head; });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, head] {
        if (head->endsWith("\r\n\r\n")) return; // one request per connection
        *head += socket->readAll();
        if (!head->contains("\r\n\r\n")) return;
        *head = head->left(head->indexOf("\r\n\r\n") + 4);
        requests_.append(*head);
        switch (behaviour_) {
        case Behaviour::answer:
            socket->write(response_);
            socket->disconnectFromHost();
            break;
        case Behaviour::stall:
            break;
        case Behaviour::trickle: {
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\nConnection: close\r\n\r\n");
            // Owned by the socket, so the drip ends with the connection. At 20 bytes a second the
            // promised 1000000 bytes would take almost 14 hours.
            auto* drip = new QTimer(socket);
            connect(drip, &QTimer::timeout, socket, [socket] { socket->write(" "); });
            drip->start(50);
            break;
        }
        }
    });
}

TestCertificate TestCertificate::generate()
{
    QTemporaryDir dir;
    const QString key = dir.filePath(QStringLiteral("key.pem"));
    const QString certificate = dir.filePath(QStringLiteral("cert.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                   "-keyout", key, "-out", certificate, "-days", "2", "-subj", "/CN=Tarnwick test server",
                   "-addext", "subjectAltName=IP:127.0.0.1"});
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0)
        return TestCertificate();
    QFile keyFile(key);
    QFile certificateFile(certificate);
    if (!keyFile.open(QIODevice::ReadOnly) || !certificateFile.open(QIODevice::ReadOnly))
        return TestCertificate();
    // Both files are read into memory here, before dir deletes them on return. QSsl::Ec has to
    // match the key type asked of openssl.
    return TestCertificate{QSslCertificate(certificateFile.readAll(), QSsl::Pem),
                           QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem)};
}

} // namespace tarnwick::test
