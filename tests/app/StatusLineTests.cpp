// What an operator meets in the first minutes with the sidebar: every status line readable in a
// light and a dark theme, a line that recovers showing its present state, failures that say what
// to do, and a wheel that scrolls the tab instead of changing the control under the pointer.
#include "AppTestSupport.h"

#include "EventLoop.h"
#include "Loopback.h"
#include "app/AppStyle.h"
#include "app/SettingsSidebar.h"
#include "app/WebViewGroup.h"
#include "controller/OSCLink.h"
#include "controller/WebView.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGroupBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTcpServer>
#include <QUdpSocket>
#include <QWheelEvent>

namespace tarnwick::apptest {
namespace {

QPalette darkPalette()
{
    QPalette p;
    const QColor window(0x2d, 0x2d, 0x2d), text(0xe6, 0xe6, 0xe6), base(0x1e, 0x1e, 0x1e);
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, base);
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::Button, window);
        p.setColor(group, QPalette::ButtonText, text);
    }
    return p;
}

quint16 freeTcpPort()
{
    QTcpServer probe;
    EXPECT_TRUE(probe.listen(QHostAddress::Any, 0));
    return probe.serverPort();
}

class StatusLines : public AppTest {
protected:
    void TearDown() override
    {
        window.reset();
        QApplication::setPalette(QPalette());
        AppTest::TearDown();
    }

    QLabel* shownLabel(const QString& prefix)
    {
        QLabel* found = nullptr;
        for (QLabel* label : root()->findChildren<QLabel*>())
            if (label->isVisible() && label->text().startsWith(prefix)) found = label;
        return found;
    }
    QLabel* waitForLabel(const QString& prefix)
    {
        QLabel* label = nullptr;
        test::waitUntil([&] {
            frame();
            return (label = shownLabel(prefix)) != nullptr;
        });
        return label;
    }
    static QColor textOf(QLabel* label) { return label->palette().color(QPalette::WindowText); }
    // A footnote of the same group that is never an error: the colour a healthy line has.
    static QColor captionColour(QWidget* near) { return style::secondaryText(near); }

    void listenOn(const QString& port)
    {
        features().osc.setListenPort(port);
        frame();
    }
};

TEST_F(StatusLines, EveryShownLineReadsAsNormalTextInLightAndDarkThemes)
{
    const QPalette themes[] = {QPalette(), darkPalette()};
    for (const QPalette& theme : themes) {
        QApplication::setPalette(theme);
        SCOPED_TRACE(style::isDark(nullptr) ? "dark" : "light");
        open();
        features().web.setPort(freeTcpPort());
        features().web.setEnabled(true);
        features().osc.setReceiveEnabled(true);
        features().osc.setSection(OSCLink::Section::receive);
        listenOn(QStringLiteral("0"));
        selectTab("OSC");
        ASSERT_TRUE(waitForLabel(QStringLiteral("Enter a port from 1 to 65535.")));
        // Many refreshes: a line's colour must not drift with the number of times it is shown.
        for (int i = 0; i < 30; ++i) {
            controller().noteChange();
            frame();
        }
        int checked = 0;
        for (const char* tab : {"Time", "Appearance", "Settings", "OSC"}) {
            selectTab(tab);
            for (QLabel* label : window->content()->sidebar()->findChildren<QLabel*>()) {
                if (!label->isVisible() || label->text().isEmpty() || label->pixmap().cacheKey()) continue;
                const double ratio =
                    style::contrastRatio(textOf(label), label->palette().color(QPalette::Window));
                EXPECT_GE(ratio, style::minimumContrast) << tab << ": " << label->text().toStdString();
                ++checked;
            }
        }
        EXPECT_GT(checked, 20);
        selectTab("Settings");
        QLabel* serving = shownLabel(QStringLiteral("Serving the clock at http://"));
        ASSERT_TRUE(serving);
        EXPECT_GE(style::contrastRatio(textOf(serving), serving->palette().color(QPalette::Window)), 4.5);
        window.reset();
    }
}

TEST_F(StatusLines, ARecoveredLineLosesItsErrorColourAndFailuresSayWhatToDo)
{
    open();
    // The web view: a busy port, then a free one.
    QTcpServer occupant;
    ASSERT_TRUE(occupant.listen(QHostAddress::Any, 0));
    features().web.setPort(occupant.serverPort());
    features().web.setEnabled(true);
    selectTab("Settings");
    QLabel* web = waitForLabel(QStringLiteral("Port "));
    ASSERT_TRUE(web);
    EXPECT_EQ(textOf(web), style::errorText(web));
    features().web.setPort(freeTcpPort());
    frame();
    ASSERT_TRUE(web->text().startsWith(QStringLiteral("Serving the clock at"))) << web->text().toStdString();
    EXPECT_EQ(textOf(web), captionColour(web->parentWidget()));

    // The OSC listener: a port that is not one, a busy one, then a free one.
    selectTab("OSC");
    QUdpSocket busy;
    ASSERT_TRUE(busy.bind(QHostAddress::AnyIPv4, 0));
    features().osc.setReceiveEnabled(true);
    features().osc.setSection(OSCLink::Section::receive);
    struct Step {
        QString port;
        QString status;
        bool error;
    };
    const QString free = QString::number(test::freeUdpPort());
    const Step steps[] = {
        {QStringLiteral("0"), QStringLiteral("Enter a port from 1 to 65535."), true},
        {QString::number(busy.localPort()),
         QStringLiteral("UDP port %1 is in use by another program; choose another port.")
             .arg(busy.localPort()),
         true},
        {free, QStringLiteral("Listening on UDP port ") + free, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.port.toStdString());
        listenOn(step.port);
        QLabel* line = waitForLabel(step.status);
        ASSERT_TRUE(line);
        EXPECT_EQ(textOf(line), step.error ? style::errorText(line) : captionColour(line->parentWidget()));
    }
    // While listening, the tab says where a desk sends to.
    EXPECT_TRUE(shownLabel(QStringLiteral("Send to ")) ||
                shownLabel(QStringLiteral("Only programs on this")));
    EXPECT_EQ(features().osc.listenAddresses().isEmpty(), false);
    listenOn(QStringLiteral("x"));
    EXPECT_TRUE(features().osc.listenAddresses().isEmpty());
}

// Values of the controls that a wheel could change, in a fixed order.
QStringList controlValues(QWidget* root)
{
    QStringList values;
    for (QComboBox* box : root->findChildren<QComboBox*>())
        values << box->currentText();
    for (QAbstractSpinBox* box : root->findChildren<QAbstractSpinBox*>())
        values << box->text();
    for (QAbstractSlider* slider : root->findChildren<QAbstractSlider*>())
        if (!qobject_cast<QScrollBar*>(slider)) values << QString::number(slider->value());
    return values;
}

void wheel(QWidget* widget, int notches)
{
    const QPointF local = QRectF(widget->rect()).center();
    QWheelEvent event(local, widget->mapToGlobal(local), QPoint(), QPoint(0, -120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

TEST_F(StatusLines, TheWheelScrollsTheTabAndChangesOnlyAFocusedControl)
{
    open();
    QScrollArea* area = window->content()->sidebar()->scrollArea();
    // The Time tab has only text fields; these two hold pop-ups, spin boxes and sliders.
    for (const char* tab : {"Appearance", "Settings"}) {
        SCOPED_TRACE(tab);
        selectTab(tab);
        QWidget* page = area->widget();
        const QStringList before = controlValues(page);
        std::vector<QWidget*> controls;
        for (QWidget* w : page->findChildren<QWidget*>())
            if (w->isVisible() && (qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
                                   (qobject_cast<QAbstractSlider*>(w) && !qobject_cast<QScrollBar*>(w))))
                controls.push_back(w);
        ASSERT_FALSE(controls.empty());
        area->verticalScrollBar()->setValue(0);
        for (QWidget* control : controls) {
            EXPECT_NE(control->focusPolicy(), Qt::WheelFocus) << control->metaObject()->className();
            wheel(control, 1);
        }
        frame();
        EXPECT_EQ(controlValues(page), before);
        if (area->verticalScrollBar()->maximum() > 0) {
            EXPECT_GT(area->verticalScrollBar()->value(), 0);
        }
    }
    // Once focused, a control takes the wheel as usual.
    selectTab("Settings");
    auto* port = window->findChild<WebViewGroup*>()->portBox();
    port->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return port->hasFocus(); }));
    const int was = port->value();
    wheel(port, -1);
    EXPECT_NE(port->value(), was);
}

} // namespace
} // namespace tarnwick::apptest
