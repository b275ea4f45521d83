#pragma once
// Helpers for tests that talk to real sockets and outside OSC tools on this machine.
#include <gtest/gtest.h>

#include <QHostAddress>
#include <QStandardPaths>
#include <QString>
#include <QUdpSocket>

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

} // namespace tarnwick::test
