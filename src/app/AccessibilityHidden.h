#pragma once
// Widgets that assistive technology passes over: text that only repeats, for sighted users, what
// a neighbouring control already says (a slider's caption), or pure decoration.
class QWidget;

namespace tarnwick {

// From now on `widget` reports itself invisible to assistive technology and has no name, so a
// screen reader skips it. Call before the widget is first shown.
void hideFromAccessibility(QWidget* widget);

} // namespace tarnwick
