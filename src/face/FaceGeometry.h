#pragma once
// The face as shapes: everything a drawing backend needs, in surface coordinates (y points down),
// computed without any drawing library so the layout rules can be checked exactly.
#include "face/ClockFace.h"

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace tarnwick {

struct FacePoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const FacePoint&, const FacePoint&) = default;
};

enum class LineCap { butt, round };

struct FaceLine {
    FacePoint from;
    FacePoint to;
    double width = 0;
    LineCap cap = LineCap::round;
    FaceColor color;
};

struct FaceDot {
    FacePoint centre;
    double radius = 0;
    FaceColor color;
};

struct FaceText {
    std::string_view text; // static storage
    FacePoint centre;      // the centre of the text's line box
    double pixelSize = 0;  // em size
    FaceColor color;
};

// An hour or minute hand: a filled polygon (classic, needle) or a stroked line (baton).
struct FaceHand {
    std::optional<std::array<FacePoint, 5>> polygon; // tip, P + hn, T + 0.55hn, T - 0.55hn, P - hn
    std::optional<FaceLine> line;
    FaceColor color;
};

enum class CornerStyle { circular, continuous };

struct FaceOutline {
    FaceShape shape = FaceShape::round;
    FacePoint centre;
    double side = 0;         // S: the circle's diameter or the square's side
    double cornerRadius = 0; // square only, 0 <= c <= S / 2
    CornerStyle corners = CornerStyle::continuous;
    FaceColor fill;
    FaceColor stroke;
    double strokeWidth = 0; // butt caps
};

struct FaceDrawing {
    FacePoint centre;
    double radius = 0; // R = S / 2
    double cornerRadius = 0;
    TickLayout layout = TickLayout::circular; // the effective layout
    FaceOutline outline;
    std::vector<FaceLine> tickLines;
    std::vector<FaceDot> tickDots;
    std::vector<FaceText> numerals;
    FaceHand hourHand;
    FaceHand minuteHand;
    std::optional<FaceLine> secondsHand;
    FaceDot hub;
};

// Lays out `face` on a surface of width × height. The overload that takes `out` reuses its storage,
// so a per-frame caller allocates nothing after the first frame.
void layoutFace(const ClockFace& face, double width, double height, FaceDrawing& out);
FaceDrawing layoutFace(const ClockFace& face, double width, double height);

// The point at distance `distance` from `centre` along the direction `fraction` of a turn.
FacePoint pointAlong(FacePoint centre, double fraction, double distance);

// The parts drawn over the dial, in the order they are drawn.
enum class HandPart { hour, minute, seconds, hub };
inline constexpr HandPart handParts[] = {HandPart::hour, HandPart::minute, HandPart::seconds, HandPart::hub};

// How far the hands of `b` lie from those of `a` (the largest distance any corner or end moved), in
// the drawings' units; infinity when a hand's kind, colour or width differs or one of them has a
// seconds hand the other lacks. A surface whose hands moved less than half a pixel need not be
// drawn again.
double handsMovement(const FaceDrawing& a, const FaceDrawing& b);

// An axis-aligned box in surface coordinates.
struct FaceBox {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
};

// The same for one part: how far it moved from `a` to `b`, infinity when its look changed.
double partMovement(const FaceDrawing& a, const FaceDrawing& b, HandPart part);
// Copies `part` of `from` into `to`.
void takePart(FaceDrawing& to, const FaceDrawing& from, HandPart part);

// Boxes that together cover everything `part` of `drawing` paints, plus `pad` all round for
// antialiasing (nothing for a seconds hand that is not shown). A hand is covered by a run of small
// boxes along its length rather than one box around it, so a long diagonal hand costs a thin strip
// of the surface, not a square. Appends to `out`.
void partBoxes(const FaceDrawing& drawing, HandPart part, double pad, std::vector<FaceBox>& out);
// The boxes of all four parts.
void handBoxes(const FaceDrawing& drawing, double pad, std::vector<FaceBox>& out);

} // namespace tarnwick
