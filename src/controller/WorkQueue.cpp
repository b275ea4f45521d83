/*
 * Sets up the single-thread pool that keeps pieces in order, and empties it on destruction.
 */
#include "controller/WorkQueue.h"

namespace tarnwick {

WorkQueue::WorkQueue(QObject* context) : context_(context)
{
    pool_.setMaxThreadCount(1);
    pool_.setObjectName(QStringLiteral("Tarnwick work"));
}

WorkQueue::~WorkQueue()
{
    // Clearing first leaves waitForDone() only the running piece to wait for.
    pool_.clear();
    pool_.waitForDone();
}

} // namespace tarnwick
