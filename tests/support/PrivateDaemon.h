#pragma once
// A PipeWire daemon of a test's own, in its own runtime folder, so that the test can stop it (the
// daemon going away) and start it again, or pause it (a daemon alive that does not answer).
#include "EventLoop.h"
#include "pipewire/PipeWireConnection.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <csignal>

namespace tarnwick::test {

class PrivateDaemon {
public:
    explicit PrivateDaemon(const QString& runtime) : runtime_(runtime) {}
    ~PrivateDaemon() { stop(); }
    PrivateDaemon(const PrivateDaemon&) = delete;
    PrivateDaemon& operator=(const PrivateDaemon&) = delete;

    bool start()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_);
        env.remove(QStringLiteral("PIPEWIRE_REMOTE"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        process_.setProcessEnvironment(env);
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.setStandardErrorFile(QProcess::nullDevice()); // its harmless session-bus noise
        process_.start(QStringLiteral("pipewire"), {});
        if (!process_.waitForStarted(5000)) return false;
        // Ready once a client gets an answer, as scripts/with-pipewire waits too.
        return waitUntil(
            [&] {
                QProcess cli;
                cli.setProcessEnvironment(process_.processEnvironment());
                cli.setStandardOutputFile(QProcess::nullDevice());
                cli.setStandardErrorFile(QProcess::nullDevice());
                cli.start(QStringLiteral("pw-cli"), {QStringLiteral("info"), QStringLiteral("0")});
                return cli.waitForFinished(5000) && cli.exitStatus() == QProcess::NormalExit &&
                       cli.exitCode() == 0;
            },
            15000);
    }

    // SIGSTOP and SIGCONT: its socket still takes connections and messages, but nothing answers.
    void pause() { signal(SIGSTOP); }
    void resume() { signal(SIGCONT); }

    void stop()
    {
        if (process_.state() == QProcess::NotRunning) return;
        resume();
        process_.terminate();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished(5000);
        QFile::remove(runtime_ + QStringLiteral("/pipewire-0"));
        QFile::remove(runtime_ + QStringLiteral("/pipewire-0.lock"));
    }

private:
    void signal(int number)
    {
        if (process_.state() != QProcess::NotRunning) ::kill(pid_t(process_.processId()), number);
    }

    QString runtime_;
    QProcess process_;
};

// A PipeWire daemon of the test's own with the program's connection pointed at it for as long as
// this lives: XDG_RUNTIME_DIR names the daemon's folder and the current connection is forgotten;
// at the end the daemon stops and both are put back.
class PrivateSession {
public:
    PrivateSession() : saved_(qgetenv("XDG_RUNTIME_DIR")), daemon_(runtime_.path())
    {
        qputenv("XDG_RUNTIME_DIR", runtime_.path().toUtf8());
        PipeWireConnection::forget();
    }
    ~PrivateSession()
    {
        daemon_.stop();
        qputenv("XDG_RUNTIME_DIR", saved_);
        PipeWireConnection::forget();
    }
    PrivateSession(const PrivateSession&) = delete;
    PrivateSession& operator=(const PrivateSession&) = delete;

    bool start() { return runtime_.isValid() && daemon_.start(); }
    PrivateDaemon& daemon() { return daemon_; }

private:
    QTemporaryDir runtime_;
    QByteArray saved_;
    PrivateDaemon daemon_;
};

} // namespace tarnwick::test
