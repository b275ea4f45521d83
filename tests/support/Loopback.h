#pragma once
// Helpers for tests that talk to real sockets and outside OSC tools on this machine.
#include "EventLoop.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QUdpSocket>

#include <functional>
#include <optional>

namespace tarnwick::test {

// A UDP port that was free a moment ago (bound and released on all IPv4 interfaces).
inline int freeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::AnyIPv4, 0);
    return probe.localPort();
}

// The path of an outside tool such as liblo's oscsend and oscdump; a missing one fails the test.
inline QString outsideTool(const char* name)
{
    const QString path = QStandardPaths::findExecutable(QString::fromUtf8(name));
    EXPECT_FALSE(path.isEmpty()) << name << " is missing (package liblo-tools)";
    return path;
}

// Runs liblo's oscdump on a loopback port and returns the first line it prints. oscdump gives no
// sign of being ready, so `poke` (which makes something send to the port) runs every 100 ms
// until a line comes back; nothing after five seconds.
inline std::optional<QByteArray> firstOscdumpLine(int port, const std::function<void()>& poke)
{
    const QString oscdump = outsideTool("oscdump");
    if (oscdump.isEmpty()) return std::nullopt;
    QProcess dump;
    dump.start(oscdump, {"-L", QString::number(port)});
    if (!dump.waitForStarted()) return std::nullopt;
    QByteArray output;
    const bool printed = waitUntil([&] {
        output += dump.readAllStandardOutput();
        if (output.contains('\n')) return true;
        poke();
        spin(100);
        return false;
    });
    dump.kill();
    dump.waitForFinished();
    if (!printed) return std::nullopt;
    return output.left(output.indexOf('\n'));
}

} // namespace tarnwick::test
