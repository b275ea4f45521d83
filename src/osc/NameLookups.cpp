#include "osc/NameLookups.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tarnwick {
namespace {

// Lookups of different names run side by side up to this; more wait their turn.
constexpr int lookupThreads = 4;

struct Asker {
    QPointer<QObject> receiver;
    NameLookups::Answer answer;
};

// Answers reach the main thread as a bare event to this object, which then takes them from the
// shared list under its lock: nothing else crosses between the threads.
class Mailbox final : public QObject {
public:
    bool event(QEvent* e) override;
};

struct Registry {
    // Made on first use on the main thread and never destroyed, its threads never joined: a
    // lookup still blocked when the program ends neither keeps it from ending nor answers into
    // freed memory.
    Mailbox mailbox;
    std::unordered_map<QString, std::vector<Asker>> running; // main thread only

    std::mutex lock; // guards what follows
    std::condition_variable wake;
    std::deque<QString> asked;
    std::vector<std::pair<QString, QHostInfo>> answered;
    int threads = 0, idle = 0;
};

Registry& registry()
{
    static Registry* made = new Registry;
    return *made;
}

void work(Registry& r)
{
    std::unique_lock held(r.lock);
    for (;;) {
        ++r.idle;
        r.wake.wait(held, [&r] { return !r.asked.empty(); });
        --r.idle;
        const QString host = r.asked.front();
        r.asked.pop_front();
        held.unlock();
        // QHostInfo::fromName does not answer from Qt's cache of lookups: a changed destination
        // really asks again.
        QHostInfo info = QHostInfo::fromName(host);
        held.lock();
        const bool first = r.answered.empty();
        r.answered.emplace_back(host, std::move(info));
        if (first) QCoreApplication::postEvent(&r.mailbox, new QEvent(QEvent::User));
    }
}

bool Mailbox::event(QEvent* e)
{
    if (e->type() != QEvent::User) return QObject::event(e);
    Registry& r = registry();
    std::vector<std::pair<QString, QHostInfo>> answers;
    {
        std::lock_guard held(r.lock);
        answers.swap(r.answered);
    }
    for (auto& [host, info] : answers) {
        const auto found = r.running.find(host);
        if (found == r.running.end()) continue;
        std::vector<Asker> askers = std::move(found->second);
        r.running.erase(found);
        for (Asker& asker : askers)
            if (asker.receiver) asker.answer(info);
    }
    return true;
}

} // namespace

void NameLookups::lookUp(const QString& host, QObject* receiver, Answer answer)
{
    Registry& r = registry();
    auto [entry, fresh] = r.running.try_emplace(host);
    entry->second.push_back({receiver, std::move(answer)});
    if (!fresh) return;
    std::lock_guard held(r.lock);
    r.asked.push_back(host);
    if (r.idle > int(r.asked.size()) - 1) {
        r.wake.notify_one();
    } else if (r.threads < lookupThreads) {
        ++r.threads;
        std::thread(work, std::ref(r)).detach();
    }
}

int NameLookups::running()
{
    return int(registry().running.size());
}

} // namespace tarnwick
