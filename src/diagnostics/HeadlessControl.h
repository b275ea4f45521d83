#pragma once
// For driving and measuring the program without its window (scripts/soak, scripts/kill-loop):
// with TARNWICK_TRACE_CONTROL=1 and --headless, one command a line on standard input, one answer
// a line on standard output. Nothing of it exists otherwise.
//
//   load PATH         load a settings file            -> "ok" or "error <the alert's text>"
//   save PATH         save the settings to PATH       -> "ok" or "error <text>"
//   import PATH       import a still picture          -> "ok" or "error <text>"
//   remove-image      forget the still picture        -> "ok" or "error <text>"
//   save-preset NAME  save the picture as a preset    -> "ok" or "error <text>"
//                     (these three and load answer once their work is done; the lines after
//                     them wait for it)
//   status            -> "status stall-ms <longest main-loop stall since the last status>
//                       own-ms <the longest, less the time the thread waited for a CPU>
//                       stall-max-ms <since start> own-max-ms <since start>
//                       commands <OSC commands performed>
//                       ran-ms <of the longest own-ms, the time on a CPU; the rest was blocked,
//                       as in a disk sync>
//                       cpus <the CPU the main thread was on before the longest own-ms and the
//                       one after it, as "0,1"; -1 where not known>"
//   shown             -> one line "shown <field>\t<times>\t<text>" per distinct text the user was
//                        shown in a status or error field, then "end"
//
// The stall probe is a 10 ms timer on the main thread, from the event loop's first turn: a gap
// longer than that between two of its ticks is time the loop could not serve anything else. The thread's
// scheduler account tells how much of a gap it was runnable but waiting for a CPU that other programs held
// (the machine's share); the rest is the program's own work or a wait of its own (a disk sync), or
// time its CPU was taken from the whole machine, as a virtual machine's host does: the CPUs tell a
// measurer which ones to watch for that.
#include "diagnostics/ThreadAccount.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <map>
#include <optional>
#include <utility>

class QSocketNotifier;

namespace tarnwick {

struct ClockFeatures;

class HeadlessControl : public QObject {
    Q_OBJECT

public:
    // Reads commands from `inputFd` and answers on `outputFd` (both left open at the end, their
    // flags as they were: both are used through descriptions of our own).
    HeadlessControl(ClockFeatures& features, int inputFd, int outputFd, QObject* parent = nullptr);
    ~HeadlessControl() override;

    // One command line without its line break; returns the answer without its line break, or
    // nothing when the answer waits for file or picture work (it is written when that ends).
    std::optional<QString> perform(const QString& line);

    // Distinct texts each field showed, with how many times each appeared. Bounded: past
    // `maxShownTexts` distinct texts only the count of the others grows.
    static constexpr int maxShownTexts = 512;
    const std::map<std::pair<QString, QString>, long long>& shown() const { return shown_; }

private:
    void readInput();
    void answerLines();
    void write(const QString& answer);
    void flushOutput();
    void probe();
    void noteShown();
    void record(const char* field, const QString& text, QString& last);

    ClockFeatures& features_;
    int inputFd_ = -1;
    int outputFd_ = -1;
    bool ownsInput_ = false;
    bool ownsOutput_ = false;
    QSocketNotifier* input_ = nullptr;
    QSocketNotifier* output_ = nullptr;
    QByteArray unsent_; // answers the reader has not taken yet
    QByteArray pending_;
    bool awaitingWork_ = false; // a file or image command's answer waits for its work

    QTimer probe_;
    QElapsedTimer sinceTick_;
    ThreadAccount account_;     // the main thread's (it is made there)
    ThreadAccount::Spent last_; // at the last tick
    int lastCpu_ = -1;          // where the last tick ran
    qint64 stallNs_ = 0, ownNs_ = 0, ownRanNs_ = 0;
    std::pair<int, int> ownCpus_{-1, -1}; // before and after the longest own stall since the last status
    qint64 stallMaxNs_ = 0, ownMaxNs_ = 0;

    std::map<std::pair<QString, QString>, long long> shown_;
    long long otherShown_ = 0;
    QString lastListen_, lastReceived_, lastSend_, lastFile_, lastImage_, lastSchedule_, lastSync_,
        lastFeeds_, lastWeb_;
};

} // namespace tarnwick
