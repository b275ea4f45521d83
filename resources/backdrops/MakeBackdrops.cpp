// Draws the pictures that ship in "Clock Backdrops": all of them are made here from plain
// shapes, so the program carries no outside artwork. Usage: make-backdrops <output folder>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QtMath>

#include <cstdio>
#include <functional>

namespace {

// The size of each picture in pixels. Backgrounds follow these constants, but many shapes have
// fixed coordinates, such as 960 for the middle, so changing W or H alone would leave them off
// centre.
constexpr int W = 1920;
constexpr int H = 1080;

// Scatters dots over the top 70 % of the picture (y below 756), with radii from 0.8 to 3. Every
// star draws its x, y, radius and alpha from one sequence, so reordering those calls changes the
// whole sky. The pen stays off afterwards.
void stars(QPainter& p, int count, quint32 seed)
{
    QRandomGenerator random(seed); // fixed seed: the same pictures on every build
    p.setPen(Qt::NoPen);
    for (int i = 0; i < count; ++i) {
        const double x = random.bounded(W);
        const double y = random.bounded(H * 0.7);
        const double r = 0.8 + random.bounded(2.2);
        p.setBrush(QColor(255, 255, 240, 120 + random.bounded(135)));
        p.drawEllipse(QPointF(x, y), r, r);
    }
}

// Every length is a fraction of the radius, so one routine serves a dial of any size. It leaves
// its own pen and brush set on the painter.
void clockDial(QPainter& p, QPointF centre, double radius, const QColor& rim, const QColor& face)
{
    p.setPen(QPen(rim, radius * 0.08));
    p.setBrush(face);
    p.drawEllipse(centre, radius, radius);
    p.setPen(QPen(rim, radius * 0.04, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 12; ++i) {
        const double a = i * M_PI / 6;
        // Zero is straight up and angles run clockwise, because y grows downwards: i = 0 gives (0,
        // -1), the 12, and i = 3 gives (1, 0), the 3.
        const QPointF dir(std::sin(a), -std::cos(a));
        p.drawLine(centre + dir * radius * 0.78, centre + dir * radius * 0.9);
    }
    p.setPen(QPen(rim, radius * 0.05, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(centre, centre + QPointF(0, -radius * 0.65));
    p.drawLine(centre, centre + QPointF(radius * 0.45, radius * 0.1));
}

void grandfather(QPainter& p)
{
    QLinearGradient wall(0, 0, 0, H);
    wall.setColorAt(0, QColor(58, 36, 22));
    wall.setColorAt(1, QColor(24, 14, 8));
    p.fillRect(0, 0, W, H, wall);
    const QColor wood(110, 62, 30);
    const QColor trim(196, 150, 70);
    p.setPen(QPen(trim, 6));
    p.setBrush(wood);
    QPainterPath hood;
    hood.moveTo(760, 300);
    // The curve only bends towards its control point: at x = 960 it peaks at y = 195, not 90.
    hood.quadTo(960, 90, 1160, 300);
    hood.lineTo(1160, 520);
    hood.lineTo(760, 520);
    hood.closeSubpath();
    p.drawPath(hood);
    p.drawRect(810, 520, 300, 460); // trunk
    p.drawRect(740, 980, 440, 100); // base
    p.setBrush(QColor(40, 24, 12));
    p.drawRect(870, 560, 180, 380); // pendulum window
    p.setPen(QPen(trim, 8));
    p.drawLine(960, 570, 960, 840);
    p.setBrush(trim);
    p.drawEllipse(QPointF(960, 870), 40, 40);
    // Drawn last so that it lies over the hood.
    clockDial(p, QPointF(960, 370), 120, trim, QColor(240, 228, 200));
}

void bigBen(QPainter& p)
{
    QLinearGradient sky(0, 0, 0, H);
    sky.setColorAt(0, QColor(12, 18, 48));
    sky.setColorAt(1, QColor(70, 60, 110));
    p.fillRect(0, 0, W, H, sky);
    // The stars come before the tower and roofs, which then cover those behind them.
    stars(p, 160, 7);
    const QColor stone(36, 32, 44);
    p.setPen(Qt::NoPen);
    p.setBrush(stone);
    QPainterPath tower;
    tower.moveTo(860, H);
    tower.lineTo(860, 420);
    tower.lineTo(840, 400);
    tower.lineTo(840, 200);
    tower.lineTo(960, 40);
    tower.lineTo(1080, 200);
    tower.lineTo(1080, 400);
    tower.lineTo(1060, 420);
    tower.lineTo(1060, H);
    tower.closeSubpath();
    p.drawPath(tower);
    p.drawRect(0, 880, W, 200); // the roofs beside it
    clockDial(p, QPointF(960, 300), 80, QColor(200, 170, 90), QColor(250, 236, 180));
}

void artDeco(QPainter& p)
{
    p.fillRect(0, 0, W, H, QColor(14, 14, 16));
    const QPointF origin(W / 2.0, H + 40);
    const QColor gold(212, 175, 90);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 24; ++i) {
        const double a0 = M_PI + i * M_PI / 24;
        // A ray fills half of its 7.5 degree step, so dark gaps of equal width remain. The angles
        // run from pi to 2 pi, where the sine is negative, which on this canvas means upwards.
        const double a1 = a0 + M_PI / 48;
        QPainterPath ray;
        ray.moveTo(origin);
        ray.lineTo(origin + QPointF(std::cos(a0), std::sin(a0)) * 1400);
        ray.lineTo(origin + QPointF(std::cos(a1), std::sin(a1)) * 1400);
        ray.closeSubpath();
        p.setBrush(i % 2 ? gold : gold.darker(160));
        p.drawPath(ray);
    }
    p.setPen(QPen(gold, 10));
    p.setBrush(QColor(14, 14, 16));
    // Largest first (420, 340, 260, 180): the discs are filled, so the opposite order would hide
    // the smaller ones.
    for (int r = 420; r >= 180; r -= 80)
        p.drawEllipse(origin, r, r);
    p.setPen(QPen(gold, 6));
    // Without this the frame would be filled and cover the picture.
    p.setBrush(Qt::NoBrush);
    p.drawRect(60, 60, W - 120, H - 120);
}

// Paints no background, so that it can go over a sky or onto a transparent picture.
void cinderellaScene(QPainter& p)
{
    // A castle under a crescent moon.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(250, 244, 210));
    QPainterPath moon;
    moon.addEllipse(QPointF(1500, 220), 110, 110);
    QPainterPath bite;
    bite.addEllipse(QPointF(1550, 190), 100, 100);
    // The crescent is cut out as a shape; a second disc painted over the moon would show against a
    // gradient or transparency.
    p.drawPath(moon.subtracted(bite));
    const QColor wall(200, 210, 240);
    p.setBrush(wall);
    const struct {
        double x, w, top;
    } towers[] = {{620, 110, 420}, {760, 90, 520}, {880, 160, 300}, {1070, 90, 520}, {1190, 110, 420}};
    for (const auto& t : towers) {
        p.drawRect(QRectF(t.x, t.top, t.w, 900 - t.top));
        QPainterPath roof;
        roof.moveTo(t.x - 14, t.top);
        // The roof rises 1.4 times the tower's width: the first tower, 110 wide with its top at
        // 420, has its tip at (675, 266).
        roof.lineTo(t.x + t.w / 2, t.top - t.w * 1.4);
        roof.lineTo(t.x + t.w + 14, t.top);
        roof.closeSubpath();
        p.setBrush(QColor(110, 120, 200));
        p.drawPath(roof);
        // The next tower and the long wall after the loop need the wall colour back.
        p.setBrush(wall);
    }
    p.drawRect(QRectF(600, 620, 720, 280));
    p.setBrush(QColor(40, 40, 90));
    QPainterPath gate;
    gate.addRoundedRect(QRectF(905, 760, 110, 140), 50, 50);
    p.drawPath(gate);
    // Squares off the gate's lower corners, which the rounded rectangle also rounds.
    p.drawRect(QRectF(905, 830, 110, 70));
}

void cinderella(QPainter& p)
{
    QLinearGradient sky(0, 0, 0, H);
    sky.setColorAt(0, QColor(20, 16, 70));
    sky.setColorAt(1, QColor(120, 80, 160));
    p.fillRect(0, 0, W, H, sky);
    stars(p, 220, 11);
    p.fillRect(0, 900, W, 180, QColor(30, 24, 60));
    cinderellaScene(p);
}

void snowflakeShape(QPainter& p, QPointF centre, double radius, const QColor& colour)
{
    p.setPen(QPen(colour, radius * 0.045, Qt::SolidLine, Qt::RoundCap));
    for (int arm = 0; arm < 6; ++arm) {
        // Saving and restoring keeps the moves and turns of successive arms from adding up.
        p.save();
        p.translate(centre);
        p.rotate(arm * 60);
        p.drawLine(QPointF(0, 0), QPointF(0, -radius));
        for (int b = 1; b <= 3; ++b) {
            const double y = -radius * b / 4.0;
            // Branches shorten outwards: 0.28, 0.22 and 0.16 of the radius. The outermost starts
            // at 0.75 and ends at 0.91, still short of the arm's tip.
            const double len = radius * (0.34 - b * 0.06);
            p.drawLine(QPointF(0, y), QPointF(-len, y - len));
            p.drawLine(QPointF(0, y), QPointF(len, y - len));
        }
        p.restore();
    }
    p.setBrush(colour);
    p.drawEllipse(centre, radius * 0.06, radius * 0.06);
}

void snowflake(QPainter& p)
{
    // The gradient's radius is 1,344 and the corners are about 1,101 from the centre, so even they
    // stop short of the darkest blue.
    QRadialGradient sky(QPointF(W / 2.0, H / 2.0), W * 0.7);
    sky.setColorAt(0, QColor(60, 120, 190));
    sky.setColorAt(1, QColor(10, 30, 70));
    p.fillRect(0, 0, W, H, sky);
    QRandomGenerator random(5);
    for (int i = 0; i < 30; ++i)
        snowflakeShape(p, QPointF(random.bounded(W), random.bounded(H)), 12 + random.bounded(30),
                       QColor(255, 255, 255, 110));
    snowflakeShape(p, QPointF(W / 2.0, H / 2.0), 420, Qt::white);
}

// Runs `draw` on a fresh canvas and writes the result as a PNG named `name` in `folder`, which
// must exist. Returns false, after a message, if writing fails.
bool save(const QString& folder, const QString& name, bool transparent,
          const std::function<void(QPainter&)>& draw)
{
    QImage image(W, H, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it is filled even when the drawing covers all of
    // it.
    image.fill(transparent ? QColor(Qt::transparent) : QColor(Qt::black));
    {
        // The block ends the painter before the image is converted and saved.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p);
    }
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!image.convertToFormat(QImage::Format_ARGB32).save(path, "png")) {
        std::fprintf(stderr, "make-backdrops: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-backdrops <output folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "make-backdrops: cannot create %s\n", argv[1]);
        return 1;
    }
    bool ok = true;
    // `&=` still calls save after a failure, so one unwritable picture doesn't stop the others;
    // the exit code reports it at the end.
    ok &= save(folder, QStringLiteral("Grandfather Clock"), false, grandfather);
    ok &= save(folder, QStringLiteral("Big Ben"), false, bigBen);
    ok &= save(folder, QStringLiteral("Art Deco"), false, artDeco);
    ok &= save(folder, QStringLiteral("Cinderella"), false, cinderella);
    ok &= save(folder, QStringLiteral("Cinderella (Transparent)"), true, [](QPainter& p) {
        // The same count and seed as in cinderella(), hence the same stars, without sky or ground.
        stars(p, 220, 11);
        cinderellaScene(p);
    });
    ok &= save(folder, QStringLiteral("Snowflake"), false, snowflake);
    ok &= save(folder, QStringLiteral("Snowflake (Transparent)"), true,
               [](QPainter& p) { snowflakeShape(p, QPointF(W / 2.0, H / 2.0), 420, Qt::white); });
    return ok ? 0 : 1;
}
