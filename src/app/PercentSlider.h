#pragma once
// A horizontal slider of whole numbers whose value assistive technology reads with a unit
// ("80 percent", "12 percent of face width") instead of a bare number.
#include <QSlider>

namespace tarnwick {

class PercentSlider : public QSlider {
    Q_OBJECT

public:
    PercentSlider(const QString& accessibleName, const QString& unit, QWidget* parent = nullptr);
    QString spokenValue() const;

private:
    QString unit_;
};

} // namespace tarnwick
