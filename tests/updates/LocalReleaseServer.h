#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 for the release client's tests: it answers every request
// with one canned response (or stalls, or trickles), over plain TCP or TLS, and keeps the head
// of every request it read.
#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTcpServer>

namespace tarnwick::test {

class LocalReleaseServer final : public QTcpServer {
public:
    enum class Behaviour {
        answer,  // write the response, then close
        stall,   // read the request and never answer
        trickle, // send a 200 head, then one body byte every 50 ms, forever
    };

    LocalReleaseServer();
    // Serve TLS with this certificate and key instead of plain HTTP.
    LocalReleaseServer(QSslCertificate certificate, QSslKey key);

    // "http://127.0.0.1:<port>" or "https://..."
    QString base() const;

    void setResponse(QByteArray response)
    {
        behaviour_ = Behaviour::answer;
        response_ = std::move(response);
    }
    void setBehaviour(Behaviour behaviour) { behaviour_ = behaviour; }

    // Request line and headers of every request read, in order.
    const QList<QByteArray>& requests() const { return requests_; }
    int openConnections() const { return openConnections_; }

    // A complete response with Content-Length and "Connection: close".
    static QByteArray response(int status, const QByteArray& body, const QByteArray& extraHeaders = {});
    static QByteArray json(const QByteArray& body)
    {
        return response(200, body, "Content-Type: application/json\r\n");
    }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    bool tls_ = false;
    QSslCertificate certificate_;
    QSslKey key_;
    Behaviour behaviour_ = Behaviour::answer;
    QByteArray response_ = response(204, {});
    QList<QByteArray> requests_;
    int openConnections_ = 0;
};

// A self-signed certificate for 127.0.0.1 made with the openssl tool; null on failure.
struct TestCertificate {
    QSslCertificate certificate;
    QSslKey key;
    static TestCertificate generate();
};

} // namespace tarnwick::test
