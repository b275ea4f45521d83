#pragma once
// A longest text for a text field. An edit or a paste that would make the text longer is refused
// whole, the field keeps what it had, and a note beside the field says why; nothing is silently
// cut (a pasted "000…0005" cut to its first 32 characters would read as 0).
#include <QString>

class QLineEdit;

namespace tarnwick {

void limitLength(QLineEdit* field, int maxCharacters);

// "Too long: at most 32 characters fit here."
QString tooLongMessage(int maxCharacters);

} // namespace tarnwick
