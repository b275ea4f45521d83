#include "diagnostics/HeadlessControl.h"

#include "controller/ClockFeatures.h"
#include "feeds/VideoFeed.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarnwick {
namespace {

QString fromRaw(std::string_view raw)
{
    return QString::fromUtf8(raw.data(), qsizetype(raw.size()));
}

constexpr int probeIntervalMs = 10;
// A command line longer than this is not one of ours; it is answered as unknown and dropped.
constexpr qsizetype maxLine = 8192;

// Answers not yet taken by whoever reads standard output; past this the newest are dropped, so a
// reader that stopped costs a bounded amount of memory and never stops the main loop.
constexpr qsizetype maxUnsentOutput = 1 << 20;

// A description of the same pipe, terminal or file as `fd` of our own, non-blocking: the one the
// program was given is shared with the shell and whatever else uses the terminal, and its flags
// are theirs too. -1 where none can be opened (a socket), and the caller makes do with `fd`.
int ownNonBlocking(int fd, int access)
{
    char path[32];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    return ::open(path, access | O_NONBLOCK | O_CLOEXEC);
}

QString errorOr(const std::optional<QString>& error)
{
    return error ? QStringLiteral("error ") + *error : QStringLiteral("ok");
}

} // namespace

HeadlessControl::HeadlessControl(ClockFeatures& features, int inputFd, int outputFd, QObject* parent)
    : QObject(parent), features_(features)
{
    if (inputFd >= 0) {
        inputFd_ = ownNonBlocking(inputFd, O_RDONLY);
        ownsInput_ = inputFd_ >= 0;
        if (!ownsInput_) inputFd_ = inputFd; // a socket: read with MSG_DONTWAIT, its flags untouched
        input_ = new QSocketNotifier(inputFd_, QSocketNotifier::Read, this);
        connect(input_, &QSocketNotifier::activated, this, &HeadlessControl::readInput);
    }
    if (outputFd >= 0) {
        outputFd_ = ownNonBlocking(outputFd, O_WRONLY);
        ownsOutput_ = outputFd_ >= 0;
        if (!ownsOutput_) outputFd_ = outputFd;
        output_ = new QSocketNotifier(outputFd_, QSocketNotifier::Write, this);
        output_->setEnabled(false);
        connect(output_, &QSocketNotifier::activated, this, &HeadlessControl::flushOutput);
    }
    probe_.setTimerType(Qt::PreciseTimer);
    probe_.setInterval(probeIntervalMs);
    connect(&probe_, &QTimer::timeout, this, &HeadlessControl::probe);
    // Measured from the event loop's first turn: the start-up before it (where a settings file
    // named on the command line is read) is not a stall of a running loop.
    QTimer::singleShot(0, this, [this] {
        last_ = account_.now();
        lastCpu_ = ::sched_getcpu();
        sinceTick_.start();
        probe_.start();
    });
    connect(&features_.hub, &ClockController::changed, this, &HeadlessControl::noteShown);
    connect(&features_.feeds, &VideoFeeds::imageWorkDone, this, [this] {
        if (!awaitingWork_ || features_.feeds.imageWorkPending()) return;
        awaitingWork_ = false;
        write(errorOr(features_.feeds.stillImageError()));
        answerLines();
    });
    connect(&features_.files, &SettingsFiles::loadDone, this, [this] {
        if (!awaitingWork_ || features_.files.loadPending()) return;
        awaitingWork_ = false;
        write(errorOr(features_.files.error()));
        answerLines();
    });
    noteShown();
}

HeadlessControl::~HeadlessControl()
{
    if (ownsInput_) ::close(inputFd_);
    if (ownsOutput_) ::close(outputFd_);
}

void HeadlessControl::readInput()
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = ownsInput_ ? ::read(inputFd_, buffer, sizeof buffer)
                                     : ::recv(inputFd_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            pending_.append(buffer, qsizetype(n));
            continue;
        }
        // End of input (or a broken one): stop watching, the program runs on.
        if (n == 0 || (errno != EAGAIN && errno != EINTR)) input_->setEnabled(false);
        break;
    }
    answerLines();
}

void HeadlessControl::answerLines()
{
    // One line at a time; a file or image command's answer comes when its work is done, and the lines
    // after it wait, so the answers keep the order of the commands.
    for (qsizetype end; !awaitingWork_ && (end = pending_.indexOf('\n')) >= 0;) {
        const QString line = QString::fromUtf8(pending_.left(end));
        pending_.remove(0, end + 1);
        if (const auto answer = perform(line))
            write(*answer);
        else
            awaitingWork_ = true;
    }
    if (pending_.size() > maxLine && pending_.indexOf('\n') < 0) pending_.clear();
}

void HeadlessControl::write(const QString& answer)
{
    if (outputFd_ < 0) return;
    const QByteArray bytes = (answer + QLatin1Char('\n')).toUtf8();
    if (unsent_.size() + bytes.size() > maxUnsentOutput) return;
    unsent_ += bytes;
    flushOutput();
}

void HeadlessControl::flushOutput()
{
    while (!unsent_.isEmpty()) {
        const ssize_t w = ownsOutput_ ? ::write(outputFd_, unsent_.constData(), size_t(unsent_.size()))
                                      : ::send(outputFd_, unsent_.constData(), size_t(unsent_.size()),
                                               MSG_DONTWAIT | MSG_NOSIGNAL);
        if (w > 0) {
            unsent_.remove(0, w);
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK) unsent_.clear(); // nobody will read it
        break;
    }
    // The rest goes out when the reader makes room.
    output_->setEnabled(!unsent_.isEmpty());
}

std::optional<QString> HeadlessControl::perform(const QString& line)
{
    const qsizetype space = line.indexOf(QLatin1Char(' '));
    const QString verb = space < 0 ? line : line.left(space);
    const QString argument = space < 0 ? QString() : line.mid(space + 1);

    if (verb == QLatin1String("status")) {
        const auto ms = [](qint64 ns) { return QString::number(double(ns) / 1e6, 'f', 1); };
        const QString answer =
            QStringLiteral(
                "status stall-ms %1 own-ms %2 stall-max-ms %3 own-max-ms %4 commands %5 ran-ms %6 cpus %7,%8")
                .arg(ms(stallNs_), ms(ownNs_), ms(stallMaxNs_), ms(ownMaxNs_))
                .arg(features_.osc.commandsPerformed())
                .arg(ms(ownRanNs_))
                .arg(ownCpus_.first)
                .arg(ownCpus_.second);
        stallNs_ = ownNs_ = ownRanNs_ = 0;
        ownCpus_ = {-1, -1};
        return answer;
    }
    if (verb == QLatin1String("shown")) {
        QString answer;
        for (const auto& [key, times] : shown_)
            answer += QStringLiteral("shown %1\t%2\t%3\n").arg(key.first).arg(times).arg(key.second);
        if (otherShown_ > 0) answer += QStringLiteral("shown more\t%1\t(not kept)\n").arg(otherShown_);
        return answer + QStringLiteral("end");
    }
    if (verb == QLatin1String("load") && !argument.isEmpty()) {
        features_.files.clearError();
        features_.files.beginLoading(argument);
        return std::nullopt;
    }
    if (verb == QLatin1String("save") && !argument.isEmpty()) {
        features_.files.clearError();
        if (!features_.files.save()) return QStringLiteral("error the time controls hold an invalid value");
        features_.files.writeExported(argument);
        return errorOr(features_.files.error());
    }
    if (verb == QLatin1String("import") && !argument.isEmpty()) {
        features_.feeds.importImage(argument);
        return std::nullopt;
    }
    if (verb == QLatin1String("remove-image") && argument.isEmpty()) {
        features_.feeds.removeStillImage();
        return std::nullopt;
    }
    if (verb == QLatin1String("save-preset") && !argument.isEmpty()) {
        if (!features_.feeds.stillImage()) return QStringLiteral("error there is no still picture");
        features_.feeds.setImagePresetName(argument);
        features_.feeds.saveImagePreset();
        return std::nullopt;
    }
    return QStringLiteral("error unknown command");
}

void HeadlessControl::probe()
{
    const qint64 gap = sinceTick_.nsecsElapsed();
    sinceTick_.start();
    const qint64 stall = std::max<qint64>(0, gap - qint64(probeIntervalMs) * 1'000'000);
    const ThreadAccount::Spent now = account_.now();
    const qint64 own = std::max<qint64>(0, stall - (now.waited - last_.waited));
    const int cpu = ::sched_getcpu();
    if (own > ownNs_) {
        ownRanNs_ = std::min<qint64>(own, now.ran - last_.ran);
        ownCpus_ = {lastCpu_, cpu};
    }
    last_ = now;
    lastCpu_ = cpu;
    stallNs_ = std::max(stallNs_, stall);
    stallMaxNs_ = std::max(stallMaxNs_, stall);
    ownNs_ = std::max(ownNs_, own);
    ownMaxNs_ = std::max(ownMaxNs_, own);
}

void HeadlessControl::record(const char* field, const QString& text, QString& last)
{
    // Counted when it appears, not for every notification that leaves it standing.
    if (text == last) return;
    last = text;
    if (text.isEmpty()) return;
    const auto key = std::make_pair(QString::fromLatin1(field), text);
    if (const auto found = shown_.find(key); found != shown_.end())
        ++found->second;
    else if (shown_.size() < std::size_t(maxShownTexts))
        shown_.emplace(key, 1);
    else
        ++otherShown_;
}

void HeadlessControl::noteShown()
{
    record("listen", features_.osc.listenStatus(), lastListen_);
    // The received line names the command and its arguments; a tally of every argument a flood
    // sends would fill the table, so it is kept by the command's address.
    QString received = features_.osc.lastReceived().value_or(QString());
    if (const qsizetype at = received.indexOf(QLatin1String("Received ")); at >= 0)
        if (const qsizetype end = received.indexOf(QLatin1Char(' '), at + 9); end >= 0) received.truncate(end);
    record("received", received, lastReceived_);
    record("send", features_.osc.sendStatus().value_or(QString()), lastSend_);
    record("file", features_.files.error().value_or(QString()), lastFile_);
    record("image", features_.feeds.stillImageError().value_or(QString()), lastImage_);
    record("timed", features_.timed.scheduleError().value_or(QString()), lastSchedule_);
    record("clock", features_.clockSync.warning().value_or(QString()), lastSync_);
    record("web", features_.web.status(), lastWeb_);
    QString feeds;
    for (const VideoFeed feed : features_.feeds.failures())
        feeds += (feeds.isEmpty() ? QString() : QStringLiteral(", ")) + fromRaw(rawText(feed)) +
                 QStringLiteral(": Could not start this video feed.");
    record("feeds", feeds, lastFeeds_);
}

} // namespace tarnwick
