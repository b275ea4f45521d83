// The output window of the real program on a real X display (the virtual one scripts/test starts),
// read back from a screenshot taken with ImageMagick's `import`: the face centred and as large as
// the screen allows on black, the hands at the clock's reading, the readout under the face only
// when asked for.
#include "EventLoop.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>
#include <optional>

namespace {

struct Shot {
    QImage image;
    QString error;
};

Shot screenshot(const QString& path, const QProcessEnvironment& env)
{
    QProcess import;
    import.setProcessEnvironment(env);
    import.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path});
    if (!import.waitForFinished(20000) || import.exitCode() != 0)
        return {{}, QString::fromUtf8(import.readAllStandardError())};
    return {QImage(path), {}};
}

bool near(QRgb pixel, int r, int g, int b, int tolerance = 24)
{
    return std::abs(qRed(pixel) - r) <= tolerance && std::abs(qGreen(pixel) - g) <= tolerance &&
           std::abs(qBlue(pixel) - b) <= tolerance;
}

// The default face colour, 0.95, 0.88, 0.71.
bool isFace(QRgb p)
{
    return near(p, 242, 224, 181);
}

bool isHand(QRgb p)
{
    return near(p, 255, 0, 0);
}

// The seconds hand: red at 0.8 over the face.
bool isSecondsHand(QRgb p)
{
    return near(p, 255, 45, 36);
}

struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    double centreX() const { return (left + right) / 2.0; }
    double centreY() const { return (top + bottom) / 2.0; }
};

Box faceBox(const QImage& image)
{
    Box box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (isFace(image.pixel(x, y))) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
    return box;
}

int handPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += isHand(image.pixel(x, y));
    return count;
}

int brightPixels(const QImage& image, int fromRow)
{
    int count = 0;
    for (int y = std::max(0, fromRow); y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += near(image.pixel(x, y), 255, 255, 255, 40);
    return count;
}

void checkOutput(bool readout)
{

    QTemporaryDir home;
    QDir().mkpath(home.filePath("config/Tarnwick"));
    {
        QFile conf(home.filePath("config/Tarnwick/Tarnwick.conf"));
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        conf.write("[General]\nautomaticallyCheckForMacUpdates=false\n");
    }
    // 03:00:00 in playback at a hundredth of the speed: the hands stand still for the test. Red
    // hands on the default face.
    const QString settings = home.filePath("show.json");
    {
        QFile file(settings);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral(
                       R"({"version": 1, "color": [0.95, 0.88, 0.71], "handColor": [1, 0, 0],
            "hands": "Classic", "ticks": "None", "numerals": "None", "isLive": false,
            "startingTime": 10800, "speed": 0.01, "direction": "Forward", "stopEnabled": false,
            "stopTime": 0, "outputShowsDigitalReadout": %1})")
                       .arg(readout ? "true" : "false")
                       .toUtf8());
    }
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("XDG_STATE_HOME", home.filePath("state"));
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.remove("TARNWICK_TRACE_STARTUP");

    QProcess program;
    program.setProcessEnvironment(env);
    program.start(TARNWICK_PROGRAM, {"--output", settings});
    ASSERT_TRUE(program.waitForStarted(10000));

    // Wait until the output covers the screen: its corners black, the face in the middle.
    const QString path = home.filePath("shot.png");
    QImage image;
    QString error;
    const bool drawn = tarnwick::test::waitUntil(
        [&] {
            Shot shot = screenshot(path, env);
            image = shot.image;
            error = shot.error;
            if (image.isNull()) return false;
            const int w = image.width(), h = image.height();
            // The settings file is read off the main loop and may take over after the first
            // frames of the default face: wait for its red hands too.
            return near(image.pixel(2, 2), 0, 0, 0, 4) && near(image.pixel(w - 3, h - 3), 0, 0, 0, 4) &&
                   isFace(image.pixel(w / 2 - w / 20, h / 2 - h / 20 + (readout ? -h / 10 : 0))) &&
                   handPixels(image) > 1000;
        },
        30000);
    program.terminate();
    program.waitForFinished(10000);
    ASSERT_TRUE(drawn) << error.toStdString() << program.readAllStandardError().toStdString();
    image.save(QStringLiteral(TARNWICK_SCREENSHOT_DIR "/output-%1.png").arg(readout ? "readout" : "plain"));

    const int w = image.width(), h = image.height();
    // Face and readout keep 3 % of the smaller side clear at every edge. The face colour shows
    // inside the outline's stroke, whose inner half takes 0.005 of the radius off each side.
    const double room = std::min(w, h) * 0.94;
    const Box face = faceBox(image);
    const double side = (face.right - face.left + 1) / (1 - 0.005);
    EXPECT_NEAR(face.centreX(), w / 2.0, 2);
    if (!readout) {
        // Alone, the face is as large as the room and centred both ways.
        EXPECT_NEAR(face.centreY(), h / 2.0, 2);
        EXPECT_NEAR(side, room, 4);
        EXPECT_EQ(brightPixels(image, 0), 0) << "no readout";
    } else {
        // With the readout the face is smaller and higher, and the white figures stand under it.
        EXPECT_LT(side, room - 100);
        EXPECT_LT(face.centreY(), h / 2.0 - 50);
        EXPECT_NEAR(face.top, std::min(w, h) * 0.03, 3);
        EXPECT_GT(brightPixels(image, face.bottom + 1), 2000);
        EXPECT_EQ(brightPixels(image, 0), brightPixels(image, face.bottom + 1)) << "text only under the face";
    }

    // 03:00:00: the hour hand points right, the minute and seconds hands up; nothing points left
    // or down beyond the short tails.
    const double R = side / 2;
    const double cx = face.centreX(), cy = face.centreY();
    const auto at = [&](double dx, double dy) { return image.pixel(int(cx + dx * R), int(cy + dy * R)); };
    EXPECT_TRUE(isHand(at(0.3, 0))) << "hour hand";
    EXPECT_TRUE(isHand(at(0, -0.5))) << "minute hand";
    EXPECT_TRUE(isSecondsHand(at(0, -0.75))) << "seconds hand, beyond the minute hand's tip";
    EXPECT_TRUE(isFace(at(-0.3, 0)));
    EXPECT_TRUE(isFace(at(0, 0.3)));
    EXPECT_TRUE(isFace(at(0.3, 0.3)));
}

// One test for both, so the two programs never share the display at the same time.
TEST(OutputScreenshot, TheFaceFillsTheScreenWithTheHandsAtTheReading)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display: scripts/test runs this under xvfb-run";
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("import")).isEmpty())
        << "ImageMagick's import is missing: run scripts/setup";
    for (const bool readout : {false, true}) {
        SCOPED_TRACE(readout ? "with the readout" : "without the readout");
        checkOutput(readout);
    }
}

} // namespace
