#pragma once
// A segmented picker: a row of joined, checkable buttons of which exactly one is selected.
// The row carries the picker's accessible name; each segment is a button named by its label,
// so assistive technology and keyboard users reach every choice.
#include <QStringList>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class QPushButton;

namespace tarnwick {

class SegmentedControl : public QWidget {
    Q_OBJECT

public:
    SegmentedControl(const QString& accessibleName, const QStringList& labels, QWidget* parent = nullptr);

    int current() const;
    // Shows `index` as selected without emitting activated(); does nothing when it already is.
    void setCurrent(int index);
    QPushButton* segment(int index) const;
    int count() const;

signals:
    // The operator chose a segment (also when it was already selected: a picker rebinds).
    void activated(int index);

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyStyle();

    QButtonGroup* group_;
    QList<QPushButton*> segments_;
};

} // namespace tarnwick
