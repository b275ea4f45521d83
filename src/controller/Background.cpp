/*
 * Limits the pool to one thread; finishing empties the queue before it waits.
 */
#include "controller/Background.h"

namespace tarnwick {

Background::Background()
{
    pool_.setMaxThreadCount(1);
    pool_.setObjectName(QStringLiteral("Tarnwick work"));
}

void Background::finish()
{
    pool_.clear();
    pool_.waitForDone();
}

} // namespace tarnwick
