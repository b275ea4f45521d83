#include "face/FaceAppearance.h"
#include "face/FacePainter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <vector>

namespace tarnwick {
namespace {

constexpr FaceColor white{1, 1, 1, 1};
constexpr FaceColor red{1, 0, 0, 1};
constexpr FaceColor blue{0, 0, 1, 1};

// A bare face: white, no marks or numerals, red hands, so a probe sees one thing at a time.
ClockFace bareFace(double seconds)
{
    ClockFace face;
    face.seconds = seconds;
    face.faceColor = white;
    face.ink = {0, 0, 0, 1};
    face.tickColor = blue;
    face.handColor = red;
    face.ticks = TickStyle::none;
    face.numerals = NumeralStyle::none;
    face.showSecondsHand = false;
    return face;
}

QColor pixel(const QImage& image, double x, double y)
{
    return image.pixelColor(int(x), int(y));
}

bool isColour(QColor actual, int r, int g, int b, int tolerance = 8)
{
    return std::abs(actual.red() - r) <= tolerance && std::abs(actual.green() - g) <= tolerance &&
           std::abs(actual.blue() - b) <= tolerance && actual.alpha() == 255;
}

MATCHER_P3(IsRgb, r, g, b, "")
{
    *result_listener << "is " << arg.red() << "," << arg.green() << "," << arg.blue() << " alpha "
                     << arg.alpha();
    return isColour(arg, r, g, b);
}

TEST(FaceRender, HourHandPointsRightAtThree)
{
    FaceRenderer renderer;
    const QImage& image = renderer.render(bareFace(10800), {400, 400});    // R = 200, centre 200
    EXPECT_THAT(pixel(image, 200 + 0.3 * 200, 200), IsRgb(255, 0, 0));     // hour hand
    EXPECT_THAT(pixel(image, 200, 200 - 0.5 * 200), IsRgb(255, 0, 0));     // minute hand, up
    EXPECT_THAT(pixel(image, 200 - 0.3 * 200, 200), IsRgb(255, 255, 255)); // nothing points left
    EXPECT_THAT(pixel(image, 200, 200 + 0.3 * 200), IsRgb(255, 255, 255)); // nor down
}

TEST(FaceRender, OutsideTheFaceStaysTransparent)
{
    ClockFace face = bareFace(0);
    face.faceSize = 50; // R = 100 on a 400 surface
    FaceRenderer renderer;
    QImage image = renderer.render(face, {400, 400});
    EXPECT_EQ(pixel(image, 2, 2).alpha(), 0);
    EXPECT_EQ(pixel(image, 200 + 110, 200).alpha(), 0);
    EXPECT_EQ(pixel(image, 200 + 0.75 * 100, 200 + 0.75 * 100).alpha(), 0); // outside the circle's diagonal
    EXPECT_THAT(pixel(image, 200 + 0.9 * 100, 200 + 20), IsRgb(255, 255, 255));

    face.shape = FaceShape::square; // the same diagonal point is inside a square
    image = renderer.render(face, {400, 400});
    EXPECT_THAT(pixel(image, 200 + 0.75 * 100, 200 + 0.75 * 100), IsRgb(255, 255, 255));
    EXPECT_EQ(pixel(image, 200 + 0.75 * 100, 200 + 1.05 * 100).alpha(), 0);
}

TEST(FaceRender, SquareEdgeMarksReachBeyondTheCircle)
{
    ClockFace face = bareFace(0);
    face.shape = FaceShape::square;
    face.ticks = TickStyle::all;
    face.tickLayout = TickLayout::squareEdge;
    // The major mark at one o'clock on its middle: 0.895 of the way to the square's top side,
    // which lies outside the inscribed circle.
    const double rho = 200 / std::cos(M_PI / 6);
    const FacePoint probe = pointAlong({200, 200}, 5.0 / 60, 0.895 * rho);
    ASSERT_GT(std::hypot(probe.x - 200, probe.y - 200), 200);
    FaceRenderer renderer;
    EXPECT_THAT(pixel(renderer.render(face, {400, 400}), probe.x, probe.y), IsRgb(0, 0, 255));
    face.tickLayout = TickLayout::circular;
    EXPECT_THAT(pixel(renderer.render(face, {400, 400}), probe.x, probe.y), IsRgb(255, 255, 255));
}

TEST(FaceRender, SecondsHandHidesAboveTheThreshold)
{
    FaceAppearance a;
    a.faceColor = "1.0,1.0,1.0";
    a.handColor = "1.0,0.0,0.0";
    a.ticks = TickStyle::none;
    a.numerals = NumeralStyle::none;
    a.showSecondsHand = true;
    a.hideSecondsAtHighSpeed = true;
    a.secondsHandThreshold = 10;
    a.faceSize = 100;
    FaceRenderer renderer;
    // 00:00:15: the seconds hand alone points right; drawn at opacity 0.8 over white.
    EXPECT_THAT(pixel(renderer.render(clockFace(a, 15, 10), {400, 400}), 200 + 0.6 * 200, 200),
                IsRgb(255, 51, 51));
    EXPECT_THAT(pixel(renderer.render(clockFace(a, 15, 10.5), {400, 400}), 200 + 0.6 * 200, 200),
                IsRgb(255, 255, 255));
}

TEST(FaceRender, ClearSurfaceDrawsTheSamePixelsAsBlending)
{
    // The renderer draws the outline with opaque fills on its cleared image; drawing onto a shared
    // surface blends a translucent stroke. Both must give the same picture. Antialiased edge pixels
    // may differ a little (each way lays partial coverages over each other differently), so exact
    // agreement is checked inside the two halves of the stroke and inside the face.
    struct Case {
        FaceShape shape;
        TickLayout layout;
        double corner;
        int edgeTolerance;
    } cases[] = {
        {FaceShape::round, TickLayout::circular, 0, 16},
        {FaceShape::square, TickLayout::squareEdge, 0, 16},
        {FaceShape::square, TickLayout::squareEdge, 12, 16},
        // The inner edge of a continuous corner is the same curve at a smaller radius, close to but
        // not exactly the curve moved inwards.
        {FaceShape::square, TickLayout::circular, 20, 24},
    };
    for (const Case& c : cases) {
        ClockFace face = bareFace(1234);
        face.faceColor = {0.95, 0.88, 0.71, 1};
        face.shape = c.shape;
        face.tickLayout = c.layout;
        face.squareCornerRadius = c.corner;
        face.faceSize = 90; // R = 450: the top edge at y = 50, the stroke 4.5 wide
        FaceRenderer renderer;
        const QImage clear = renderer.render(face, {1000, 1000});
        QImage shared(1000, 1000, QImage::Format_ARGB32_Premultiplied);
        shared.fill(Qt::transparent);
        {
            QPainter painter(&shared);
            drawClockFace(painter, face, QSizeF(1000, 1000), FaceSurface::shared);
        }
        const auto difference = [&](int x, int y) {
            const QRgb a = clear.pixel(x, y), b = shared.pixel(x, y);
            return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                             std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
        };
        int worst = 0;
        for (int y = 0; y < 1000; ++y)
            for (int x = 0; x < 1000; ++x)
                worst = std::max(worst, difference(x, y));
        const std::string name = std::string(rawText(c.shape)) + " " + std::string(rawText(c.layout));
        EXPECT_LE(worst, c.edgeTolerance) << name;
        EXPECT_LE(difference(500, 48), 2) << name << ": outer half of the stroke";
        EXPECT_LE(difference(500, 51), 2) << name << ": inner half of the stroke";
        EXPECT_LE(difference(500, 200), 2) << name << ": the face";
        EXPECT_GT(qAlpha(clear.pixel(500, 48)), 0) << name; // the probes do lie on the stroke
        EXPECT_LT(qAlpha(clear.pixel(500, 48)), 255) << name;
        EXPECT_NE(clear.pixel(500, 51), clear.pixel(500, 200)) << name;
    }
}

TEST(FaceRender, ReusedRendererFollowsEveryChange)
{
    // One renderer carried through a sequence of frames must give exactly what a fresh one gives
    // for each frame: time, hands and every dial setting can change between frames.
    ClockFace face = bareFace(100);
    face.ticks = TickStyle::all;
    face.numerals = NumeralStyle::arabic;
    face.showSecondsHand = true;
    std::vector<ClockFace> frames;
    const auto next = [&](auto change) {
        change(face);
        frames.push_back(face);
    };
    next([](ClockFace&) {});
    next([](ClockFace& f) { f.seconds = 4000.5; });
    next([](ClockFace& f) { f.hands = HandStyle::baton; });
    next([](ClockFace& f) { f.tickColor = red; });
    next([](ClockFace& f) { f.numerals = NumeralStyle::roman; });
    next([](ClockFace& f) { f.ink = {1, 1, 1, 1}; });
    next([](ClockFace& f) { f.shape = FaceShape::square; });
    next([](ClockFace& f) { f.squareCornerRadius = 10; });
    next([](ClockFace& f) { f.faceSize = 0; }); // nothing at all
    next([](ClockFace& f) { f.faceSize = 60; });
    FaceRenderer reused;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        FaceRenderer fresh;
        EXPECT_EQ(reused.render(frames[i], {200, 200}), fresh.render(frames[i], {200, 200})) << "frame " << i;
    }
    // A new size starts afresh too.
    FaceRenderer fresh;
    EXPECT_EQ(reused.render(frames.back(), {240, 180}), fresh.render(frames.back(), {240, 180}));
}

int inkPixelsAround(const QImage& image, FacePoint centre, int half)
{
    int count = 0;
    for (int y = int(centre.y) - half; y <= int(centre.y) + half; ++y)
        for (int x = int(centre.x) - half; x <= int(centre.x) + half; ++x)
            count += image.pixelColor(x, y).red() < 100;
    return count;
}

TEST(FaceRender, NumeralsAreDrawnWhereTheyBelong)
{
    ClockFace face = bareFace(0);
    face.numerals = NumeralStyle::cardinal;
    FaceRenderer renderer;
    const QImage& image = renderer.render(face, {400, 400});
    const FaceDrawing d = layoutFace(face, 400, 400);
    const int half = int(d.numerals[0].pixelSize);
    // "3" is drawn around its point; nothing is drawn where "2" would be.
    EXPECT_GT(inkPixelsAround(image, d.numerals[0].centre, half), 20);
    EXPECT_EQ(inkPixelsAround(image, pointAlong(d.centre, 2.0 / 12, 0.71 * 200), half), 0);
}

// How many pixels in the square of half-side `half` around `at` differ clearly from `colour`.
int differing(const QImage& image, FacePoint at, int half, QColor colour)
{
    int count = 0;
    for (int y = int(at.y) - half; y <= int(at.y) + half; ++y)
        for (int x = int(at.x) - half; x <= int(at.x) + half; ++x) {
            const QColor p = image.pixelColor(x, y);
            count += std::max({std::abs(p.red() - colour.red()), std::abs(p.green() - colour.green()),
                               std::abs(p.blue() - colour.blue())}) > 40;
        }
    return count;
}

// The horizontal extent of the pixels that differ from `colour` in a band `halfHeight` high and
// `halfWidth` wide around `at`.
int inkWidth(const QImage& image, FacePoint at, int halfWidth, int halfHeight, QColor colour)
{
    int left = 1 << 30, right = -1;
    for (int y = int(at.y) - halfHeight; y <= int(at.y) + halfHeight; ++y)
        for (int x = int(at.x) - halfWidth; x <= int(at.x) + halfWidth; ++x)
            if (differing(image, {double(x), double(y)}, 0, colour) > 0) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    return right < 0 ? 0 : right - left + 1;
}

// Every combination of shape, marks, numerals and hands, drawn into a gallery for a person to look
// at, and each picture checked where the style decides what is there: marks at twelve and at one
// minute past, the numerals 12 and 1 (Roman figures wider than Arabic ones), the hands at 10:08:36.6,
// nothing outside the face.
TEST(FaceRender, EveryStyleDrawsWhatItShouldWhereItShould)
{
    const QDir dir(QStringLiteral(FACE_GALLERY_DIR));
    ASSERT_TRUE(dir.mkpath(QStringLiteral(".")));
    // reach6 and reach30: the distance to the edge at one minute past and at one o'clock, in radii
    // (worked by hand: 1 / cos 6° and 1 / cos 30° on a flat side; the corner arc of a 45 % corner
    // at one o'clock gives 0.1366 + √0.80866 = 1.03586).
    struct Shape {
        const char* name;
        FaceShape shape;
        TickLayout layout;
        double corner;
        double reach6;
        double reach30;
    } shapes[] = {
        {"round", FaceShape::round, TickLayout::squareEdge, 0, 1, 1},
        {"square-sharp", FaceShape::square, TickLayout::circular, 0, 1, 1},
        {"square-smooth20", FaceShape::square, TickLayout::circular, 20, 1, 1},
        {"square-edge", FaceShape::square, TickLayout::squareEdge, 0, 1.00551, 1.15470},
        {"square-edge12", FaceShape::square, TickLayout::squareEdge, 12, 1.00551, 1.15470},
        {"square-edge45", FaceShape::square, TickLayout::squareEdge, 45, 1.00549, 1.03586},
    };
    FaceAppearance a;
    a.showSecondsHand = true;
    a.faceSize = 90; // R = 180 on a 480 × 400 surface, centre (240, 200)
    a.squareRoundedCorners = true;
    const FacePoint centre{240, 200};
    const double R = 180;
    const double seconds = 10 * 3600 + 8 * 60 + 36.6;
    FaceRenderer renderer;
    int drawn = 0;
    for (const Shape& s : shapes) {
        for (const TickStyle ticks : allCases<TickStyle>()) {
            for (const NumeralStyle numerals : allCases<NumeralStyle>()) {
                a.faceShape = s.shape;
                a.squareTickLayout = s.layout;
                a.squareCornerRadius = s.corner;
                a.ticks = ticks;
                a.numerals = numerals;
                a.hands = allCases<HandStyle>()[drawn % 3];
                const bool dark = drawn % 5 == 4;
                a.faceColor = dark ? "0.1,0.15,0.3" : "0.95,0.88,0.71";
                const QColor face = dark ? QColor(26, 38, 77) : QColor(242, 224, 181);
                const QColor ink = dark ? Qt::white : Qt::black;
                const QImage& image = renderer.render(clockFace(a, seconds, 1), {480, 400});
                const QString name = QStringLiteral("%1-%2-%3-%4")
                                         .arg(QLatin1String(s.name), QString::fromUtf8(rawText(ticks).data()),
                                              QString::fromUtf8(rawText(numerals).data()),
                                              QString::fromUtf8(rawText(a.hands).data()))
                                         .replace(QLatin1Char(' '), QLatin1Char('_'));
                SCOPED_TRACE(name.toStdString());
                ASSERT_TRUE(image.save(dir.filePath(name + QStringLiteral(".png"))));
                ++drawn;

                EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0) << "outside the face";
                EXPECT_EQ(qAlpha(image.pixel(478, 398)), 0) << "outside the face";

                const bool majors = ticks != TickStyle::none;
                const bool minors = ticks == TickStyle::all || ticks == TickStyle::dots;
                const double minorAt = (ticks == TickStyle::dots ? 0.9 : 0.92) * s.reach6 * R;
                EXPECT_EQ(differing(image, pointAlong(centre, 0, 0.9 * R), 1, face) > 0, majors)
                    << "mark at 12";
                EXPECT_EQ(differing(image, pointAlong(centre, 1.0 / 60, minorAt), 1, face) > 0, minors)
                    << "mark at one minute past";

                const FacePoint twelve = pointAlong(centre, 0, 0.71 * R);
                const FacePoint one = pointAlong(centre, 1.0 / 12, 0.71 * s.reach30 * R);
                EXPECT_EQ(differing(image, twelve, 11, face) > 20, numerals != NumeralStyle::none) << "12";
                EXPECT_EQ(differing(image, one, 11, face) > 20,
                          numerals == NumeralStyle::arabic || numerals == NumeralStyle::roman)
                    << "1";
                // "XII" is three figures wide, "12" two: about 47 and 31 pixels at this size.
                if (numerals != NumeralStyle::none) {
                    const int width = inkWidth(image, twelve, int(0.25 * R), int(0.04 * R), face);
                    EXPECT_EQ(width > 0.2 * R, numerals == NumeralStyle::roman)
                        << "12 is " << width << " wide";
                }

                // 10:08:36.6: the hour hand towards ten past ten, the minute hand just past eight
                // minutes, the seconds hand (ink at 0.8 over the face) at 36.6 seconds; nothing
                // where the minute hand would be if it pointed the other way.
                const auto near = [](QColor p, QColor q) {
                    return std::max({std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                                     std::abs(p.blue() - q.blue())}) <= 12;
                };
                const double minute = (8 * 60 + 36.6) / 3600;
                EXPECT_TRUE(near(image.pixelColor(int(pointAlong(centre, minute, 0.3 * R).x),
                                                  int(pointAlong(centre, minute, 0.3 * R).y)),
                                 ink))
                    << "minute hand";
                const FacePoint hour = pointAlong(centre, seconds / 43200, 0.2 * R);
                EXPECT_TRUE(near(image.pixelColor(int(hour.x), int(hour.y)), ink)) << "hour hand";
                const FacePoint second = pointAlong(centre, 36.6 / 60, 0.5 * R);
                EXPECT_GT(differing(image, second, 0, face), 0) << "seconds hand";
                const FacePoint opposite = pointAlong(centre, minute + 0.5, 0.3 * R);
                EXPECT_TRUE(near(image.pixelColor(int(opposite.x), int(opposite.y)), face)) << "bare face";
            }
        }
    }
    EXPECT_EQ(drawn, 6 * 4 * 4);
}

} // namespace
} // namespace tarnwick
