// The preview repaints when the face visibly changes, and only then; the display tick repaints
// nothing else that did not change; the face is left out for assistive technology.
#include "AppTestSupport.h"

#include "app/ClockPreview.h"
#include "app/HiddenFromAccessibility.h"
#include "app/SettingsSidebar.h"
#include "app/TimeReadout.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>

#include <map>

namespace tarnwick {
namespace {

TEST(ClockPreview, RepaintsOnlyWhenTheFaceVisiblyChanged)
{
    ClockPreview preview;
    preview.resize(600, 600);
    preview.setFaceDiameter(532);
    ClockFace face;
    face.seconds = 9 * 3600;
    preview.setFace(face);
    preview.show();
    QApplication::processEvents();
    preview.repaint();
    const quint64 first = preview.paintedFrames();
    ASSERT_GT(first, 0u);

    struct Step {
        const char* what;
        double seconds;
        bool secondsHand;
        bool repainted;
    };
    // The seconds hand of a 532 face is about 200 long: 1/60 s moves its tip about 0.35 px.
    const Step steps[] = {
        {"a sixtieth of a second", 9 * 3600 + 1 / 60.0, true, false},
        {"a tenth of a second more", 9 * 3600 + 0.1, true, true},
        {"the same again", 9 * 3600 + 0.1, true, false},
        {"seconds hand switched off", 9 * 3600 + 0.1, false, true},
        {"without it, a whole second moves nothing visibly", 9 * 3600 + 1.1, false, false},
        {"a minute moves the minute hand", 9 * 3600 + 61.1, false, true},
    };
    quint64 before = preview.paintedFrames();
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        face.seconds = s.seconds;
        face.showSecondsHand = s.secondsHand;
        preview.setFace(face);
        QApplication::processEvents();
        EXPECT_EQ(preview.paintedFrames() > before, s.repainted);
        before = preview.paintedFrames();
    }
}

// Counts paint events per widget while it lives.
class PaintCounter : public QObject {
public:
    PaintCounter() { qApp->installEventFilter(this); }
    ~PaintCounter() override { qApp->removeEventFilter(this); }
    std::map<QString, int> painted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType())
            ++painted[QString::fromUtf8(watched->metaObject()->className()) + QLatin1Char(' ') +
                      watched->objectName()];
        return false;
    }
};

class DisplayTick : public apptest::AppTest {};

TEST_F(DisplayTick, RepaintsOnlyWhatChanged)
{
    open(14 * 3600 + 0.05); // live, just after 14:00:00
    // At most 60 frames a second: 16 ms would be 62.5.
    EXPECT_GE(window->displayTimer().interval() * 60, 1000);
    QLabel* readout = window->content()->sidebar()->readout()->timeLabel();
    readout->setObjectName(QStringLiteral("readout"));
    for (int i = 0; i < 3; ++i)
        frame(); // settle: layouts, first paints

    PaintCounter counter;
    // 50 frames at 60 a second within the same second: only the face has anything new to show,
    // and only every other frame or so (its seconds hand moves about 0.37 px a frame).
    for (int i = 0; i < 50; ++i) {
        time->advance(1.0 / 60);
        frame();
    }
    const std::map<QString, int> sameSecond = counter.painted;
    const int preview =
        sameSecond.count("tarnwick::ClockPreview ") ? sameSecond.at("tarnwick::ClockPreview ") : 0;
    EXPECT_GT(preview, 10);
    EXPECT_LT(preview, 40);
    EXPECT_EQ(sameSecond.size(), 1u) << testing::PrintToString(sameSecond);

    // Into the next second: the readout's text changes, once.
    counter.painted.clear();
    time->advance(0.25);
    frame();
    frame();
    EXPECT_EQ(readout->text(), QStringLiteral("14:00:01"));
    EXPECT_EQ(counter.painted["QLabel readout"], 1) << testing::PrintToString(counter.painted);
}

TEST(ClockPreview, IsHiddenFromAssistiveTechnology)
{
    ClockPreview preview;
    EXPECT_TRUE(isHiddenFromAccessibility(&preview));
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&preview);
    ASSERT_TRUE(face);
    EXPECT_TRUE(face->state().invisible);
    EXPECT_TRUE(face->text(QAccessible::Name).isEmpty());
}

} // namespace
} // namespace tarnwick
