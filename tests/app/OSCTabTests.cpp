// The OSC tab: its fields write their settings, and the listener follows them on a real socket.
#include "AppTestSupport.h"

#include "EventLoop.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolTip>
#include <QUdpSocket>

namespace tarnwick::apptest {
namespace {

class OSCControls : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        open();
        selectTab("OSC");
    }
    void type(const char* field, const QString& text)
    {
        QLineEdit* edit = named<QLineEdit>(root(), QString::fromUtf8(field));
        ASSERT_TRUE(edit);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }
    QStringList shownTexts()
    {
        QStringList texts;
        for (QLabel* label : root()->findChildren<QLabel*>())
            if (label->isVisible()) texts << label->text();
        return texts;
    }
    Preferences stored() { return Preferences(store); }
};

// A port nobody listens on right now.
quint16 freePort()
{
    QUdpSocket probe;
    EXPECT_TRUE(probe.bind(QHostAddress::AnyIPv4, 0));
    return probe.localPort();
}

TEST_F(OSCControls, ListenPortAndReceiveToggleWriteTheirSettingsAndRestartTheListener)
{
    button(root(), QStringLiteral("Receive"))->click();
    frame();
    const QString port = QString::number(freePort());
    type("Listen port", port);
    EXPECT_EQ(stored().get(prefs::oscListenPort), port);
    named<QCheckBox>(root(), QStringLiteral("Receive OSC"))->click();
    EXPECT_TRUE(stored().get(prefs::oscReceiveEnabled));
    const QString listening = QStringLiteral("Listening on UDP port ") + port;
    ASSERT_TRUE(test::waitUntil([&] {
        frame();
        return shownTexts().contains(listening);
    })) << shownTexts().join(QLatin1Char('|')).toStdString();

    // A datagram from outside reaches the controller and the tab shows it.
    QUdpSocket sender;
    const QByteArray toggle("/clock/mode/toggle\0\0,\0\0\0", 24);
    sender.writeDatagram(toggle, QHostAddress::LocalHost, port.toUShort());
    ASSERT_TRUE(test::waitUntil([&] {
        frame();
        return shownTexts().contains(QStringLiteral("Received /clock/mode/toggle"));
    }));
    EXPECT_FALSE(controller().clock().isLive());

    // Switching off closes the socket: the port is free again.
    named<QCheckBox>(root(), QStringLiteral("Receive OSC"))->click();
    frame();
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("Receiving off")));
    QUdpSocket again;
    EXPECT_TRUE(again.bind(QHostAddress::AnyIPv4, port.toUShort()));
}

TEST_F(OSCControls, SendFieldsWriteTheirSettingsAndThePasscodeStaysInMemory)
{
    type("Destination host", QStringLiteral("192.0.2.7"));
    type("Destination port", QStringLiteral("53001"));
    EXPECT_EQ(stored().get(prefs::oscDestinationHost), QStringLiteral("192.0.2.7"));
    EXPECT_EQ(stored().get(prefs::oscDestinationPort), QStringLiteral("53001"));

    EXPECT_FALSE(named(root(), QStringLiteral("QLab workspace ID"))->isVisible());
    button(root(), QStringLiteral("QLab (TCP)"))->click();
    frame();
    EXPECT_EQ(stored().get(prefs::oscDestinationType), QStringLiteral("QLab (TCP)"));
    ASSERT_TRUE(named(root(), QStringLiteral("QLab workspace ID"))->isVisible());
    type("QLab workspace ID", QStringLiteral("ABC-123"));
    type("QLab passcode", QStringLiteral("4321"));
    EXPECT_EQ(stored().get(prefs::qlabOSCWorkspace), QStringLiteral("ABC-123"));
    EXPECT_EQ(features().osc.qlabPasscode(), QStringLiteral("4321"));
    EXPECT_EQ(named<QLineEdit>(root(), QStringLiteral("QLab passcode"))->echoMode(), QLineEdit::Password);
    for (const QVariant& value : store.snapshot())
        EXPECT_NE(value.toString(), QStringLiteral("4321"));
}

TEST_F(OSCControls, SendingOffDisablesTheSendButtonAndReducesTheTimedSection)
{
    QPushButton* send = named<QPushButton>(root(), QStringLiteral("Send Message"));
    ASSERT_TRUE(send);
    EXPECT_FALSE(send->isEnabled());
    button(root(), QStringLiteral("Timed Messages"))->click();
    frame();
    EXPECT_FALSE(named(root(), QStringLiteral("Timed OSC command"))->isVisible());
    QCheckBox* toggle = qobject_cast<QCheckBox*>(button(root(), QStringLiteral("Send OSC")));
    ASSERT_TRUE(toggle);
    toggle->click();
    frame();
    EXPECT_TRUE(stored().get(prefs::oscSendEnabled));
    EXPECT_FALSE(toggle->isVisible()); // the section's full editor replaces it
    ASSERT_TRUE(named(root(), QStringLiteral("Timed OSC command"))->isVisible());

    // Adding through the fields, and an invalid time refused with its message.
    type("OSC send Hours", QStringLiteral("9"));
    type("OSC send Minutes", QStringLiteral("15"));
    type("Timed OSC command", QStringLiteral("  /cue/12/start "));
    QTest::keyClick(named<QLineEdit>(root(), QStringLiteral("Timed OSC command")), Qt::Key_Return);
    frame();
    ASSERT_EQ(features().timed.messages().size(), 1u);
    EXPECT_EQ(features().timed.messages()[0].command, "/cue/12/start");
    EXPECT_EQ(features().timed.messages()[0].seconds, 33300);
    auto* removeButton = named<QAbstractButton>(root(), QStringLiteral("Remove message at 09:15:00"));
    ASSERT_TRUE(removeButton);
    type("OSC send Hours", QStringLiteral("24"));
    button(root(), QStringLiteral("Add Message"))->click();
    frame();
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("Enter a valid 24-hour time.")));
    removeButton->click();
    frame();
    EXPECT_TRUE(features().timed.messages().empty());
    EXPECT_TRUE(send->isEnabled());
}

// Addresses, host names and error texts come from outside (a shared settings file, the operator,
// the network): whatever they hold is shown as it is, never read as markup. An address such as
// "/<b>cue</b>/go" is valid OSC.
TEST_F(OSCControls, OutsideTextIsShownAsItIsNeverAsMarkup)
{
    QUdpSocket receiver;
    ASSERT_TRUE(receiver.bind(QHostAddress::LocalHost, 0));
    features().osc.setSendEnabled(true);
    features().osc.setDestinationHost(QStringLiteral("127.0.0.1"));
    features().osc.setDestinationPort(QString::number(receiver.localPort()));
    frame();
    type("Custom OSC message", QStringLiteral("/<b>cue</b>/go"));
    button(root(), QStringLiteral("Send Message"))->click();
    const QString sent = QStringLiteral("Sent /<b>cue</b>/go");
    ASSERT_TRUE(test::waitUntil([&] {
        frame();
        return shownTexts().contains(sent);
    })) << shownTexts().join(QLatin1Char('|')).toStdString();

    // A timed message quoting markup, and the listener's status for a port text that is markup.
    button(root(), QStringLiteral("Timed Messages"))->click();
    type("Timed OSC command", QStringLiteral("/<i>x</i> \"<u>y</u>\""));
    button(root(), QStringLiteral("Add Message"))->click();
    frame();
    ASSERT_EQ(features().timed.messages().size(), 1u);

    int checked = 0;
    for (const char* section : {"Send", "Timed Messages"}) {
        button(root(), QString::fromUtf8(section))->click();
        frame();
        for (QLabel* label : root()->findChildren<QLabel*>()) {
            if (!label->isVisible() || !label->text().contains(u'<')) continue;
            EXPECT_EQ(renderedText(label), label->text());
            ++checked;
        }
    }
    EXPECT_EQ(checked, 2) << "the send status and the timed message's command";
}

// Text longer than a field takes is refused whole, with a note at the field; it is never cut to
// the field's length without a word (a pasted "000…0005" kept to 32 characters would read as 0).
TEST_F(OSCControls, OverLongPastesAreRefusedVisiblyNeverCut)
{
    features().osc.setSendEnabled(true);
    features().osc.setDestinationType(OSCDestinationType::qlab);
    frame();
    struct Case {
        const char* section;
        const char* field;
        int limit;
    };
    const Case cases[] = {
        {"Timed Messages", "OSC send Seconds", 32},
        {"Timed Messages", "Timed OSC command", 8192},
        {"Send", "Destination host", 1024},
        {"Send", "Destination port", 16},
        {"Send", "QLab passcode", 1024},
        {"Send", "Custom OSC message", 8192},
        {"Receive", "Listen port", 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        button(root(), QString::fromUtf8(c.section))->click();
        frame();
        QLineEdit* field = named<QLineEdit>(root(), QString::fromUtf8(c.field));
        ASSERT_TRUE(field && field->isVisible());
        type(c.field, QStringLiteral("7"));
        QToolTip::hideText();

        QApplication::clipboard()->setText(QString(c.limit, u'0') + u'5');
        field->selectAll();
        field->paste();
        EXPECT_EQ(field->text(), QStringLiteral("7")) << "refused whole, the old text kept";
        EXPECT_TRUE(QToolTip::isVisible());
        EXPECT_EQ(QToolTip::text(), QStringLiteral("Too long: at most %1 characters fit here.").arg(c.limit));

        // As long as the field takes: accepted as it is.
        QApplication::clipboard()->setText(QString(c.limit - 1, u'0') + u'5');
        field->selectAll();
        field->paste();
        EXPECT_EQ(field->text().size(), c.limit);
    }
    // The time field's 32 characters read as 5 seconds.
    EXPECT_EQ(features().timed.scheduleTime().seconds.size(), 32);
    EXPECT_EQ(TimeFields({"0", "0", features().timed.scheduleTime().seconds}).value(), 5);
}

} // namespace
} // namespace tarnwick::apptest
