#pragma once
// A label that assistive technology announces as a heading (window and sidebar titles).
#include <QLabel>

namespace tarnwick {

class HeadingLabel : public QLabel {
    Q_OBJECT

public:
    explicit HeadingLabel(const QString& text, QWidget* parent = nullptr);
};

} // namespace tarnwick
