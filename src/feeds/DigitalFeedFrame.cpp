/*
 * Redraws the readout only when its text changes, otherwise handing out the stored picture again.
 */
#include "feeds/DigitalFeedFrame.h"

#include "feeds/DigitalReadout.h"
#include "feeds/FrameCopy.h"

namespace tarnwick {

FeedFrame DigitalFeedFrame::render(const QString& time)
{
    // Base 0 means nothing is drawn yet, so even an empty first text renders.
    if (base_ == 0 || time != time_) {
        DigitalReadout{time}.renderInto(drawn_);
        if (straight_.size() != drawn_.size()) straight_ = QImage(drawn_.size(), QImage::Format_ARGB32);
        const QRect whole = drawn_.rect();
        unpremultiplyRects(drawn_, {&whole, 1}, straight_);
        time_ = time;
        base_ = newFrameBase();
    }
    return FeedFrame{&straight_, base_, {}};
}

} // namespace tarnwick
