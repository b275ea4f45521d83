// The preview repaints when the face visibly changes, and only then.
#include "app/ClockPreview.h"

#include <gtest/gtest.h>

#include <QApplication>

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

} // namespace
} // namespace tarnwick
