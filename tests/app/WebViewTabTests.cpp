// The Settings tab's "Web View" group through its widgets: the switch serves the clock and the state
// line says where, or what keeps it from serving.
#include "AppTestSupport.h"

#include "app/AppStyle.h"
#include "app/WebViewGroup.h"
#include "controller/WebView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTcpServer>

namespace tarnwick::apptest {
namespace {

// Fixture for tests that drive the group through its real widgets. SetUp finds a port that is free
// at that moment and puts it in the settings before the window opens, so each test starts with the
// switch off and a known port in the box.
class WebViewTab : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        QTcpServer free;
        // Listening on port 0 makes the system pick a free port, and closing again leaves that
        // port for the clock's own server to take.
        free.listen(QHostAddress::Any, 0);
        port = free.serverPort();
        free.close();
        store.setValue(QStringLiteral("webViewPort"), qint64(port));
        open();
        selectTab("Settings");
    }

    // Searches the open window on each call and gives null when it holds no such group, which is
    // why tests assert it before using it.
    WebViewGroup* group() { return window->findChild<WebViewGroup*>(); }
    quint16 port = 0;
};

TEST_F(WebViewTab, TheSwitchServesTheClockAndTheStateLineSaysWhereOrWhyNot)
{
    ASSERT_TRUE(group());
    QCheckBox* serve = named<QCheckBox>(root(), QStringLiteral("Show the clock in web browsers"));
    ASSERT_TRUE(serve);
    EXPECT_FALSE(serve->isChecked());
    EXPECT_FALSE(group()->statusLabel()->isVisibleTo(group()));
    EXPECT_EQ(group()->portBox()->value(), port);

    serve->click();
    frame();
    EXPECT_TRUE(features().web.serving());
    const QString line = group()->statusLabel()->text();
    EXPECT_TRUE(line.startsWith(QStringLiteral("Serving the clock at http://"))) << line.toStdString();
    EXPECT_TRUE(line.endsWith(QStringLiteral(":%1/").arg(port))) << line.toStdString();
    EXPECT_TRUE(group()->statusLabel()->isVisibleTo(group()));
    EXPECT_NE(group()->statusLabel()->palette().color(QPalette::WindowText), style::errorText(group()));

    // Holds its port until the test ends, so moving the box to that port makes the clock's server
    // fail to listen.
    QTcpServer occupant;
    ASSERT_TRUE(occupant.listen(QHostAddress::Any, 0));
    group()->portBox()->setValue(occupant.serverPort());
    frame();
    // The chosen port is kept although it could not be opened; the state line carries the failure.
    EXPECT_EQ(features().web.port(), occupant.serverPort());
    EXPECT_EQ(group()->statusLabel()->text(),
              QStringLiteral("Port %1 is in use by another program; choose another port.")
                  .arg(occupant.serverPort()));
    EXPECT_EQ(group()->statusLabel()->palette().color(QPalette::WindowText), style::errorText(group()));

    // Switching off hides the line even while it shows an error.
    serve->click();
    frame();
    EXPECT_FALSE(features().web.serving());
    EXPECT_FALSE(group()->statusLabel()->isVisibleTo(group()));
}

TEST_F(WebViewTab, TheTitleIsAHeadingLikeTheOtherGroups)
{
    const QFont heading = style::subheadline();
    EXPECT_EQ(group()->font().weight(), heading.weight());
    QCheckBox* serve = named<QCheckBox>(root(), QStringLiteral("Show the clock in web browsers"));
    ASSERT_TRUE(serve);
    // Child widgets inherit a parent's font in Qt, so a heading weight set on the group could
    // spread to its controls.
    EXPECT_LT(serve->font().weight(), heading.weight()) << "the controls keep the body weight";
}

TEST_F(WebViewTab, TheAddressIsAskedForOnlyWhenOneAddressIsChosen)
{
    ASSERT_TRUE(group());
    named<QCheckBox>(root(), QStringLiteral("Show the clock in web browsers"))->click();
    frame();
    QComboBox* where = group()->listenBox();
    EXPECT_EQ(where->currentText(), QStringLiteral("Every network"));
    EXPECT_FALSE(group()->addressField()->isVisibleTo(group()));

    where->setCurrentIndex(where->findText(QStringLiteral("One address")));
    // setCurrentIndex does not emit activated, which Qt keeps for a user's choice, so the test
    // emits it by hand.
    emit where->activated(where->currentIndex());
    frame();
    EXPECT_EQ(features().web.listen(), WebListen::oneAddress);
    ASSERT_TRUE(group()->addressField()->isVisibleTo(group()));
    group()->addressField()->setText(QStringLiteral("127.0.0.1"));
    // Likewise, setText does not emit editingFinished; without this the typed address would not be
    // reported as finished.
    emit group()->addressField()->editingFinished();
    frame();
    EXPECT_EQ(features().web.address(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(group()->statusLabel()->text(),
              QStringLiteral("Serving the clock at http://127.0.0.1:%1/").arg(port));
}

} // namespace
} // namespace tarnwick::apptest
