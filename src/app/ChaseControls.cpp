/*
 * Connects a switch, a source picker, a freewheel field and a status line to the timecode chase.
 * User actions call the chase, and refresh() reads its state back into the widgets. The picker
 * holds display labels only; listed_ keeps the matching source names in the same order and turns a
 * chosen index into a name. Opening the picker looks for sources first.
 */
#include "app/ChaseControls.h"

#include "app/AppStyle.h"
#include "app/TimeTab.h"
#include "controller/TimecodeChase.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <functional>

namespace tarnwick {
namespace {

// A picker that has the sources looked for the moment it opens: the program connects to the
// daemon only when someone wants to choose one.
class SourcePicker : public QComboBox {
public:
    SourcePicker(std::function<void()> opening, QWidget* parent)
        : QComboBox(parent), opening_(std::move(opening))
    {
    }
    // The callback runs before the base class opens the list, so sources it adds to the picker are
    // already in the list that appears.
    void showPopup() override
    {
        opening_();
        QComboBox::showPopup();
    }

private:
    std::function<void()> opening_;
};

} // namespace

ChaseControls::ChaseControls(TimecodeChase& chase, QWidget* parent) : QObject(parent), chase_(chase)
{
    switch_ = new QCheckBox(QStringLiteral("Chase LTC"), parent);
    // Uses clicked, which setChecked() in refresh() does not emit. Reading the state back
    // afterwards makes the box show what the chase reports, not merely what was clicked.
    connect(switch_, &QCheckBox::clicked, this, [this](bool on) {
        chase_.setEnabled(on);
        refresh();
    });

    details_ = new QWidget(parent);
    auto* layout = new QVBoxLayout(details_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* form = new QFormLayout;
    form->setContentsMargins(0, 0, 0, 0);
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    source_ = new SourcePicker(
        [this] {
            chase_.lookForSources();
            refresh();
        },
        details_);
    source_->setAccessibleName(QStringLiteral("Chase from"));
    connect(source_, &QComboBox::activated, this, [this](int index) {
        // With listed_ holding "", "a" and "b", index 2 selects "b" and index 0 selects no source.
        if (index >= 0 && std::size_t(index) < listed_.size()) chase_.setSource(listed_[std::size_t(index)]);
        refresh();
    });
    form->addRow(QStringLiteral("Chase from"), source_);
    freewheel_ = new QDoubleSpinBox(details_);
    freewheel_->setAccessibleName(QStringLiteral("Freewheel"));
    // Set before valueChanged is connected, so that fitting the initial value into the range does
    // not reach the chase as a new setting.
    freewheel_->setRange(chaseFreewheelRange.low, chaseFreewheelRange.high);
    freewheel_->setDecimals(1);
    freewheel_->setSingleStep(0.5);
    freewheel_->setSuffix(QStringLiteral(" s"));
    // Holds valueChanged back until typing is finished, so entering 2.5 does not set 2 first.
    freewheel_->setKeyboardTracking(false);
    connect(freewheel_, &QDoubleSpinBox::valueChanged, this, [this](double v) { chase_.setFreewheel(v); });
    form->addRow(QStringLiteral("Freewheel"), freewheel_);
    layout->addLayout(form);
    status_ = style::footnoteLabel(details_);
    status_->setTextFormat(Qt::PlainText);
    layout->addWidget(status_);
    refresh();
}

void ChaseControls::refresh()
{
    const bool on = chase_.enabled();
    if (switch_->isChecked() != on) switch_->setChecked(on);

    // None, the sources by description, and the remembered one even while it is away.
    std::vector<QString> names{QString()};
    // Runs parallel to `names`: each push to one needs a push to the other.
    std::vector<QString> labels{QStringLiteral("None")};
    for (const auto& s : chase_.sources()) {
        names.push_back(s.name);
        labels.push_back(s.description);
    }
    const QString chosen = chase_.source();
    // An empty choice matches the first entry, so only a named source that is away gets added,
    // labelled with its name for want of a description.
    if (std::find(names.begin(), names.end(), chosen) == names.end()) {
        names.push_back(chosen);
        labels.push_back(chosen);
    }
    // Rebuilt only when the names differ, so a routine refresh leaves the list undisturbed.
    if (names != listed_) {
        const QSignalBlocker quiet(source_);
        source_->clear();
        for (const QString& label : labels)
            source_->addItem(label);
        listed_ = names;
    }
    // Always found, because a missing choice was appended above. After a rebuild the picker stands
    // on its first item, so the selection has to be restored.
    const int index = int(std::find(names.begin(), names.end(), chosen) - names.begin());
    if (source_->currentIndex() != index) {
        const QSignalBlocker quiet(source_);
        source_->setCurrentIndex(index);
    }
    if (!freewheel_->hasFocus() && freewheel_->value() != chase_.freewheel()) {
        // The field rounds to one decimal. Without the blocker a chase value of 1.27 would come
        // back to it as 1.3.
        const QSignalBlocker quiet(freewheel_);
        freewheel_->setValue(chase_.freewheel());
    }

    const QString status = chase_.status();
    // Errors are recognised by exclusion: a text that matches none of these three forms is shown
    // in red. New harmless wording in the chase has to be added here.
    const bool error = !status.isEmpty() && !status.startsWith(QStringLiteral("Chasing ")) &&
                       status != QStringLiteral("Freewheeling") &&
                       !status.startsWith(QStringLiteral("No timecode"));
    setLabelText(status_, status);
    // Restyles only on a change; the initial false matches the label's creation in the secondary
    // style.
    if (error != statusIsError_) {
        statusIsError_ = error;
        error ? style::setError(status_) : style::setSecondary(status_);
    }
    setShown(status_, !status.isEmpty());
}

} // namespace tarnwick
