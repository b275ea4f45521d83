#pragma once
// Hiding a widget from assistive technology: a picture that repeats what the controls already say
// (the face beside the time readout, a caption under a slider that speaks its own value) is left
// out so a screen reader does not read the same thing twice.
class QWidget;

namespace tarnwick {

// Marks `widget` invisible to assistive technology, with no name or description of its own. Its
// children are not affected.
void hideFromAccessibility(QWidget* widget);
bool isHiddenFromAccessibility(const QWidget* widget);

} // namespace tarnwick
