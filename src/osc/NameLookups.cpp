#include "osc/NameLookups.h"

#include <QPointer>
#include <QThreadPool>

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

struct Registry {
    // Made on first use on the main thread and never destroyed: a lookup still blocked when the
    // program ends neither keeps it from ending nor answers into freed memory.
    QThreadPool pool;
    QObject mailbox; // lives on the main thread: answers are delivered there
    std::unordered_map<QString, std::vector<Asker>> running;

    Registry() { pool.setMaxThreadCount(lookupThreads); }
};

Registry& registry()
{
    static Registry* made = new Registry;
    return *made;
}

void deliver(const QString& host, const QHostInfo& info)
{
    auto& running = registry().running;
    const auto found = running.find(host);
    if (found == running.end()) return;
    std::vector<Asker> askers = std::move(found->second);
    running.erase(found);
    for (Asker& asker : askers)
        if (asker.receiver) asker.answer(info);
}

} // namespace

void NameLookups::lookUp(const QString& host, QObject* receiver, Answer answer)
{
    Registry& r = registry();
    auto [entry, fresh] = r.running.try_emplace(host);
    entry->second.push_back({receiver, std::move(answer)});
    if (!fresh) return;
    QObject* mailbox = &r.mailbox;
    r.pool.start([host, mailbox] {
        // QHostInfo::fromName does not answer from Qt's cache of lookups: a changed destination
        // really asks again.
        const QHostInfo info = QHostInfo::fromName(host);
        QMetaObject::invokeMethod(
            mailbox, [host, info] { deliver(host, info); }, Qt::QueuedConnection);
    });
}

int NameLookups::running()
{
    return int(registry().running.size());
}

} // namespace tarnwick
