#pragma once
// Where the output window puts the face and the digital readout on its screen: the face as large as
// the screen allows, centred, and when the readout is shown, the face and the line of text under it
// centred together. A small margin keeps both clear of a projector's cropped edges.
#include <QRectF>
#include <QSizeF>

namespace tarnwick::output {

inline constexpr double margin = 0.03;     // of the screen's smaller side, on every side
inline constexpr double readoutEm = 0.16;  // the readout's em size, as a share of the face's side
inline constexpr double readoutGap = 0.04; // between the face and the readout, of the face's side

struct Layout {
    QRectF face;            // the square the face is drawn in
    QRectF readout;         // the readout's line box (empty when it is not shown)
    double readoutSize = 0; // the readout's em size in pixels
};

// `lineHeightPerEm` and `advancePerEm`: the height and width of the readout's text ("00:00:00")
// per pixel of em size, as the font gives them.
Layout layout(QSizeF surface, bool readout, double lineHeightPerEm, double advancePerEm);

} // namespace tarnwick::output
