#pragma once
// A horizontal slider of whole numbers whose value assistive technology reads with a unit
// ("80 percent", "12 percent of face width") instead of a bare number.
#include <QSlider>

#include <string>

namespace tarnwick {

class PercentSlider : public QSlider {
    Q_OBJECT

public:
    // What assistive technology reads for a value (faceSizeAccessibilityValue and the like).
    using SpokenValue = std::string (*)(double value);

    PercentSlider(const QString& accessibleName, SpokenValue spoken, QWidget* parent = nullptr);
    QString spokenValue() const;

private:
    SpokenValue spoken_;
};

} // namespace tarnwick
