/*
 * Builds the About window from the build settings and keeps at most one reachable through a shared
 * guarded pointer. Opening it reads those settings into an Info, and the constructor turns that
 * into a column of icon, title, optional version line, credit and links. The window deletes itself
 * on close, which clears the pointer, so the next request builds a fresh one.
 */
#include "app/AboutTarnwick.h"

#include "app/AppIcon.h"
#include "app/AppStyle.h"
#include "app/HeadingLabel.h"

#include <tarnwick/BuildSettings.h>

#include <QDesktopServices>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QShortcut>
#include <QUrl>
#include <QVBoxLayout>

namespace tarnwick {
namespace {

// Returned by reference so that present() can store the new window in it. It must stay a QPointer:
// the window frees itself, and a raw pointer would be left dangling.
QPointer<AboutTarnwick>& theWindow()
{
    static QPointer<AboutTarnwick> window;
    return window;
}

// A null pointer and an empty string both count as absent, which makes versionLine() give no line.
std::optional<QString> nonEmpty(const char* text)
{
    if (!text || !*text) return std::nullopt;
    return QString::fromUtf8(text);
}

// The icon at 80 × 80 clipped to a rounded square of radius 18.
QPixmap roundedIcon(qreal ratio)
{
    // The side is in device pixels: at a ratio of 1.5 the picture is 120 pixels wide and its
    // corner radius 27.
    const int side = int(80 * ratio);
    QImage source = QImage(QStringLiteral(":/icons/tarnwick-256.png"));
    if (source.isNull()) source = renderAppIcon(256);
    QPixmap out(side, side);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, side, side), 18 * ratio, 18 * ratio);
    painter.setClipPath(clip);
    painter.drawImage(QRectF(0, 0, side, side), source);
    painter.end();
    // Set only after painting, so the painter above works in raw pixels; the label then shows the
    // 120-pixel picture at 80.
    out.setDevicePixelRatio(ratio);
    return out;
}

} // namespace

AboutTarnwick::Info AboutTarnwick::buildInfo()
{
    Info info;
    info.version = nonEmpty(build::version);
    info.build = nonEmpty(build::buildNumber);
    info.credit = QString::fromUtf8(build::credit);
    info.website = QString::fromUtf8(build::website);
    info.developer = QString::fromUtf8(build::developerSite);
    info.support = QString::fromUtf8(build::supportSite);
    return info;
}

std::optional<QString> AboutTarnwick::versionLine(const Info& info)
{
    // An Info filled in by a caller may hold an empty string, which nonEmpty() never produces, so
    // both cases are tested.
    if (!info.version || !info.build || info.version->isEmpty() || info.build->isEmpty()) return std::nullopt;
    return QStringLiteral("Version %1 (build %2)").arg(*info.version, *info.build);
}

QString AboutTarnwick::linkText(const QString& address, bool support)
{
    // Text without a host, such as a bare word, is shown whole. Two addresses on one host give the
    // same text, whatever their paths.
    const QString host = QUrl(address).host();
    const QString shown = host.isEmpty() ? address : host;
    return support ? QStringLiteral("Support at ") + shown : shown;
}

AboutTarnwick::AboutTarnwick(const Info& info, QWidget* parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("About Tarnwick"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->setSpacing(16);
    layout->setAlignment(Qt::AlignHCenter);

    auto* icon = new QLabel(this);
    icon->setPixmap(roundedIcon(devicePixelRatioF()));
    icon->setFixedSize(80, 80);
    icon->setAccessibleName(QString());
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(icon, 0, Qt::AlignHCenter);

    auto* title = new HeadingLabel(QStringLiteral("Tarnwick"), this);
    title->setFont(style::aboutTitle());
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title, 0, Qt::AlignHCenter);

    if (const auto version = versionLine(info)) {
        auto* line = new QLabel(*version, this);
        line->setObjectName(QStringLiteral("versionLine"));
        style::setSecondary(line);
        line->setAlignment(Qt::AlignCenter);
        line->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(line, 0, Qt::AlignHCenter);
    }

    auto* credit = new QLabel(info.credit, this);
    credit->setAlignment(Qt::AlignCenter);
    layout->addWidget(credit, 0, Qt::AlignHCenter);

    auto* links = new QVBoxLayout;
    links->setSpacing(12);
    links->setAlignment(Qt::AlignHCenter);
    const std::pair<QString, bool> addresses[] = {
        {info.website, false}, {info.developer, false}, {info.support, true}};
    QStringList shown;
    for (const auto& [address, support] : addresses) {
        // The same site twice (the product's and the developer's are often one) is one link.
        if (!support && shown.contains(linkText(address, false))) continue;
        shown << linkText(address, support);
        // Strict parsing leaves a malformed address invalid, so it falls through to plain text.
        const QUrl url(address, QUrl::StrictMode);
        // Only web addresses become links; anything else in a build setting is shown as text.
        const bool web = url.isValid() &&
                         (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
        auto* link = new QLabel(this);
        link->setTextFormat(Qt::RichText);
        const QString text = linkText(address, support).toHtmlEscaped();
        // Both values go into one arg() call because an encoded address may contain "%2F", whose
        // "%2" a second, chained call would take for a place marker. The label is rich text, so
        // the text is escaped in either case.
        link->setText(web ? QStringLiteral("<a href=\"%1\">%2</a>")
                                .arg(url.toString(QUrl::FullyEncoded).toHtmlEscaped(), text)
                          : text);
        link->setAccessibleName(linkText(address, support));
        link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        // QLabel emits linkActivated only while it does not open links itself, and the handler
        // below depends on that signal.
        link->setOpenExternalLinks(false);
        connect(link, &QLabel::linkActivated, this,
                [](const QString& href) { QDesktopServices::openUrl(QUrl(href)); });
        link->setAlignment(Qt::AlignCenter);
        links->addWidget(link, 0, Qt::AlignHCenter);
    }
    layout->addLayout(links);
    // Escape and Ctrl+W close it, as they close other small windows of the desktop.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &QWidget::close);
    }
    // The window takes its size from its content, and is never narrower than 320.
    const QSize hint = sizeHint();
    // Comes last, since the size hint counts only what is already in the layout.
    setFixedSize(std::max(320, hint.width()), hint.height());
}

AboutTarnwick* AboutTarnwick::instance()
{
    return theWindow();
}

AboutTarnwick* AboutTarnwick::present(QWidget* near)
{
    QPointer<AboutTarnwick>& window = theWindow();
    if (!window) {
        window = new AboutTarnwick(buildInfo(), nullptr);
        // Only a new window is placed; one already open stays where the user moved it. The
        // constructor has fixed the size, so the centre is known: a 320 by 400 window over a
        // centre of (500, 400) goes to (341, 201).
        if (near) window->move(near->geometry().center() - window->rect().center());
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

} // namespace tarnwick
