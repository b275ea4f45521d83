#pragma once
// The digital readout feed's frames: drawn into one reused frame only when the text changes (once
// a second at normal speed) and kept as the straight-alpha picture every frame sends.
#include "feeds/FeedFrame.h"

#include <QImage>
#include <QString>

#include <cstdint>

namespace tarnwick {

class DigitalFeedFrame {
public:
    // The readout showing `time` ("HH:MM:SS"). The returned frame points into this object and
    // stays valid until the next call. Allocates nothing after the first frame.
    FeedFrame render(const QString& time);

private:
    QString time_;
    QImage drawn_;    // premultiplied, as the painter draws fastest
    QImage straight_; // what goes out
    std::uint64_t base_ = 0;
};

} // namespace tarnwick
