#pragma once
// Tests that need a machine set up otherwise run themselves again in private namespaces: a mount
// namespace whose /etc/hosts or /etc/resolv.conf is a file of the test's own, or a network
// namespace with links (and name servers) of the test's own. The child finds the variable set
// and runs the test's body.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

namespace tarnwick::test {

inline constexpr const char* namespaceChildVariable = "TARNWICK_TEST_NAMESPACE_CHILD";

inline bool inChild()
{
    return qEnvironmentVariableIsSet(namespaceChildVariable);
}

// How to make namespaces of these kinds here: as an ordinary user through a user namespace, or as
// root directly. Nothing when neither is allowed.
inline std::optional<QStringList> privateNamespaces(const QStringList& kinds)
{
    for (const QStringList& prefix : {QStringList{"-U", "-r"} + kinds, kinds})
        if (QProcess::execute(QStringLiteral("unshare"), prefix + QStringList{"true"}) == 0) return prefix;
    return std::nullopt;
}

// Runs the current test again in a child in new namespaces of `kinds`, after the shell command
// `setup` (given `argument` as $1); false when that cannot be done here (the caller skips).
inline bool runInNamespaces(const QStringList& kinds, const QString& setup, const QString& argument = {})
{
    const auto unshare = privateNamespaces(kinds);
    if (!unshare) return false;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString filter = QStringLiteral("--gtest_filter=%1.%2").arg(info->test_suite_name(), info->name());
    QProcess child;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromUtf8(namespaceChildVariable), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("unshare"),
                *unshare + QStringList{"sh", "-c", setup + " && exec \"$2\" \"$3\"", "sh", argument,
                                       QCoreApplication::applicationFilePath(), filter});
    EXPECT_TRUE(child.waitForFinished(30'000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
    return true;
}

// Runs the current test again in private network and mount namespaces whose resolv.conf names
// 127.0.0.1 as the only name server, with the resolver's usual timeouts; the child binds that
// server's port itself (and never answers, or answers as it likes). False without iproute2's ip
// or where the namespaces cannot be made (the caller skips).
inline bool runWithOwnNameServer()
{
    if (QStandardPaths::findExecutable(QStringLiteral("ip")).isEmpty()) return false;
    QTemporaryDir dir;
    QFile conf(dir.filePath(QStringLiteral("resolv.conf")));
    EXPECT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write("nameserver 127.0.0.1\noptions timeout:5 attempts:2\n");
    conf.close();
    return runInNamespaces({"-m", "-n"},
                           QStringLiteral("ip link set lo up && mount --bind \"$1\" /etc/resolv.conf"),
                           conf.fileName());
}

} // namespace tarnwick::test
