/*
 * Builds the controls that edit the face's appearance and keeps them in step with the stored
 * settings. A user's action runs change(), which copies the stored appearance, edits one field,
 * stores the copy and calls refresh(). refresh() reads the store again and fills in values,
 * captions and row visibility, so the store, not a widget, holds the truth. It also runs when the
 * tab is shown, when the palette changes and when the hub reports a change while the tab is
 * visible. What refresh() writes must not come back as an edit, which decides the signals
 * connected here.
 */
#include "app/AppearanceTab.h"

#include "app/AppStyle.h"
#include "app/ColorWell.h"
#include "app/HiddenFromAccessibility.h"
#include "app/LengthLimit.h"
#include "app/PercentSlider.h"
#include "app/SegmentedControl.h"
#include "app/TimeInputs.h"
#include "app/TimeTab.h"
#include "controller/Appearance.h"
#include "controller/ClockController.h"
#include "face/AppearanceControls.h"
#include "face/FaceAppearance.h"
#include "face/FacePainter.h"
#include "face/FaceStyles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QToolButton>

#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <utility>

#include <algorithm>
#include <utility>

namespace tarnwick {
namespace {

// The option texts in list order. Controls report a choice as an index that caseAt() turns back
// into a value, so this order has to agree with allCases().
template <class E> QStringList rawTexts()
{
    QStringList texts;
    for (const auto& [value, text] : EnumCases<E>::list)
        texts << QString::fromUtf8(text.data(), qsizetype(text.size()));
    return texts;
}

// A value that is not among the cases gives 0, so the control shows its first option rather than
// nothing.
template <class E> int indexOf(E value)
{
    const auto cases = allCases<E>();
    for (std::size_t i = 0; i < cases.size(); ++i)
        if (cases[i] == value) return int(i);
    return 0;
}

// The inverse of indexOf(). The index is clamped, so the -1 of an empty selection gives the first
// case. The enum needs at least one case, or the upper bound would fall below the lower.
template <class E> E caseAt(int index)
{
    const auto cases = allCases<E>();
    return cases[std::size_t(std::clamp(index, 0, int(cases.size()) - 1))];
}

// QSlider emits valueChanged for changes made in code too, so the signal is blocked here.
// Otherwise refresh() would lead back into change(), and a stored 62.7, shown as 62, would be
// saved as 62 without anyone touching the slider.
void setSlider(QSlider* slider, int value)
{
    if (slider->value() == value) return;
    const QSignalBlocker quiet(slider);
    slider->setValue(value);
}

// No blocker is needed: the tab listens to activated, which a combo box emits only for a user's
// choice, not for setCurrentIndex(). Connecting currentIndexChanged instead would turn each
// refresh into an edit.
void setCombo(QComboBox* combo, int index)
{
    if (combo->currentIndex() != index) combo->setCurrentIndex(index);
}

// As with the combo boxes, setChecked() does not emit clicked, the signal the tab listens to; it
// does emit toggled.
void setCheck(QCheckBox* box, bool on)
{
    if (box->isChecked() != on) box->setChecked(on);
}

// Sliders show whole numbers within their range; a stored 62.7 shows as 62, as the caption does.
void setSlider(QSlider* slider, double stored, Range<double> range)
{
    // Clamped while still a long long, so a stored value far outside the range is brought back
    // before it is narrowed to int.
    const auto shown = std::clamp<long long>(truncatedPercent(stored), static_cast<long long>(range.low),
                                             static_cast<long long>(range.high));
    setSlider(slider, int(shown));
}

// Whole percent, one at a time.
void setRange(QSlider* slider, Range<double> range)
{
    slider->setRange(int(range.low), int(range.high));
    slider->setSingleStep(1);
}

} // namespace

// Creates the rows from top to bottom. Nothing may trigger change() or refresh() before the end,
// because refresh() dereferences nearly every widget member and those not yet made are still null.
AppearanceTab::AppearanceTab(Appearance& appearance, const ClockController& hub, QWidget* parent)
    : QWidget(parent), appearance_(appearance)
{
    // One minimum width for the label column, measured in the tab's font. It has to be set before
    // the first labelledRow() call, which reads it.
    labelWidth_ = fontMetrics().horizontalAdvance(QStringLiteral("Seconds hand motion")) + 14;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);

    // 1-3: shape and size.
    shape_ = new SegmentedControl(QStringLiteral("Face shape"), rawTexts<FaceShape>(), this);
    connect(shape_, &SegmentedControl::activated, this, [this](int index) {
        // Capturing by reference is fine in these edits, since change() runs them before it
        // returns.
        change([&](FaceAppearance& a) { a.faceShape = caseAt<FaceShape>(index); });
    });
    layout->addWidget(labelledRow(QStringLiteral("Face shape"), shape_, true));

    // The slider and its two end marks share a box, because labelledRow() places a single widget
    // beside the label.
    auto* sizeBox = new QWidget(this);
    auto* sizeLine = new QHBoxLayout(sizeBox);
    sizeLine->setContentsMargins(0, 0, 0, 0);
    sizeLine->setSpacing(6);
    auto* low = style::footnoteLabel(sizeBox);
    low->setText(QStringLiteral("25%"));
    low->setWordWrap(false);
    size_ = new PercentSlider(QStringLiteral("Face size"), faceSizeAccessibilityValue, sizeBox);
    // The range is set before valueChanged is connected. A new slider stands at 0, so a higher
    // minimum moves its value and emits the signal, which would overwrite the stored size and
    // refresh a half-built tab.
    setRange(size_, faceSizeRange);
    auto* high = style::footnoteLabel(sizeBox);
    high->setText(QStringLiteral("100%"));
    high->setWordWrap(false);
    sizeLine->addWidget(low);
    sizeLine->addWidget(size_, 1);
    sizeLine->addWidget(high);
    // Fires during a drag as well, so the face follows the slider. Moving it replaces a fractional
    // stored size with a whole number.
    connect(size_, &QSlider::valueChanged, this,
            [this](int value) { change([&](FaceAppearance& a) { a.faceSize = value; }); });
    layout->addWidget(labelledRow(QStringLiteral("Face size"), sizeBox, true));
    // The captions repeat the sliders' values for sighted users; the sliders speak them.
    sizeCaption_ = style::footnoteLabel(this);
    hideFromAccessibility(sizeCaption_);
    layout->addWidget(sizeCaption_);

    // 4-7: only for a square face.
    tickLayout_ = new SegmentedControl(QStringLiteral("Tick layout"), rawTexts<TickLayout>(), this);
    connect(tickLayout_, &SegmentedControl::activated, this, [this](int index) {
        change([&](FaceAppearance& a) { a.squareTickLayout = caseAt<TickLayout>(index); });
    });
    // The row is kept as a member so that refresh() can hide the label together with its control.
    tickLayoutRow_ = labelledRow(QStringLiteral("Tick layout"), tickLayout_, true);
    layout->addWidget(tickLayoutRow_);
    rounded_ = new QCheckBox(QStringLiteral("Rounded corners"), this);
    connect(rounded_, &QCheckBox::clicked, this,
            [this](bool on) { change([&](FaceAppearance& a) { a.squareRoundedCorners = on; }); });
    layout->addWidget(rounded_);
    radius_ = new PercentSlider(QStringLiteral("Corner radius"), cornerRadiusAccessibilityValue, this);
    // Before the connection for the same reason as the size slider's range.
    setRange(radius_, cornerRadiusRange);
    connect(radius_, &QSlider::valueChanged, this,
            [this](int value) { change([&](FaceAppearance& a) { a.squareCornerRadius = value; }); });
    radiusRow_ = labelledRow(QStringLiteral("Corner radius"), radius_, true);
    layout->addWidget(radiusRow_);
    radiusCaption_ = style::footnoteLabel(this);
    hideFromAccessibility(radiusCaption_);
    layout->addWidget(radiusCaption_);

    // 8-9: face and panel colours.
    faceWell_ = new ColorWell(QStringLiteral("Face colour"), this);
    // The face colour is the one without an Automatic button, hence the null last argument.
    layout->addWidget(
        colourRow(QStringLiteral("Face colour"), faceWell_, &FaceAppearance::faceColor, nullptr));
    panelWell_ = new ColorWell(QStringLiteral("Clock panel colour"), this);
    layout->addWidget(colourRow(QStringLiteral("Clock panel colour"), panelWell_, &FaceAppearance::panelColor,
                                &panelAutomatic_));

    // 10-12: hands, ticks and the tick colour.
    hands_ = picker(QStringLiteral("Hands"), rawTexts<HandStyle>());
    connect(hands_, &QComboBox::activated, this,
            [this](int index) { change([&](FaceAppearance& a) { a.hands = caseAt<HandStyle>(index); }); });
    layout->addWidget(labelledRow(QStringLiteral("Hands"), hands_));
    ticks_ = picker(QStringLiteral("Ticks"), rawTexts<TickStyle>());
    connect(ticks_, &QComboBox::activated, this,
            [this](int index) { change([&](FaceAppearance& a) { a.ticks = caseAt<TickStyle>(index); }); });
    layout->addWidget(labelledRow(QStringLiteral("Ticks"), ticks_));
    tickWell_ = new ColorWell(QStringLiteral("Tick colour"), this);
    layout->addWidget(
        colourRow(QStringLiteral("Tick colour"), tickWell_, &FaceAppearance::tickColor, &tickAutomatic_));

    // 13-16: the seconds hand.
    showSeconds_ = new QCheckBox(QStringLiteral("Show seconds hand"), this);
    connect(showSeconds_, &QCheckBox::clicked, this,
            [this](bool on) { change([&](FaceAppearance& a) { a.showSecondsHand = on; }); });
    layout->addWidget(showSeconds_);
    motion_ = picker(QStringLiteral("Seconds hand motion"), rawTexts<SecondsHandMotion>());
    connect(motion_, &QComboBox::activated, this, [this](int index) {
        change([&](FaceAppearance& a) { a.secondsHandMotion = caseAt<SecondsHandMotion>(index); });
    });
    motionRow_ = labelledRow(QStringLiteral("Seconds hand motion"), motion_);
    layout->addWidget(motionRow_);
    hideAtSpeed_ = new QCheckBox(QStringLiteral("Hide seconds hand above"), this);
    connect(hideAtSpeed_, &QCheckBox::clicked, this,
            [this](bool on) { change([&](FaceAppearance& a) { a.hideSecondsAtHighSpeed = on; }); });
    layout->addWidget(hideAtSpeed_);
    thresholdRow_ = new QWidget(this);
    auto* thresholdLine = new QHBoxLayout(thresholdRow_);
    // Indented under the toggle's text: the row reads as its continuation.
    thresholdLine->setContentsMargins(24, 0, 0, 0);
    thresholdLine->setSpacing(6);
    threshold_ = new QLineEdit(thresholdRow_);
    threshold_->setPlaceholderText(QStringLiteral("Speed threshold"));
    threshold_->setAccessibleName(QStringLiteral("Seconds hand speed threshold"));
    threshold_->setFont(style::monospacedDigits());
    threshold_->setFixedWidth(80);
    limitLength(threshold_, 24);
    auto* times = new QLabel(QStringLiteral("×"), thresholdRow_);
    style::setSecondary(times);
    thresholdLine->addWidget(threshold_);
    thresholdLine->addWidget(times);
    thresholdLine->addStretch(1);
    // Emitted on Return or when the field loses focus, not per keystroke, so typing 250 does not
    // store 2 and 25 on the way.
    connect(threshold_, &QLineEdit::editingFinished, this, &AppearanceTab::commitThreshold);
    layout->addWidget(thresholdRow_);

    // 17-18: hand colour and numerals.
    handWell_ = new ColorWell(QStringLiteral("Hand colour"), this);
    layout->addWidget(
        colourRow(QStringLiteral("Hand colour"), handWell_, &FaceAppearance::handColor, &handAutomatic_));
    numerals_ = picker(QStringLiteral("Numbers"), rawTexts<NumeralStyle>());
    connect(numerals_, &QComboBox::activated, this, [this](int index) {
        change([&](FaceAppearance& a) { a.numerals = caseAt<NumeralStyle>(index); });
    });
    layout->addWidget(labelledRow(QStringLiteral("Numbers"), numerals_));
    layout->addStretch(1);

    // A hidden tab skips these updates; showEvent() catches up when it appears.
    connect(&hub, &ClockController::viewChanged, this, [this] {
        if (isVisible()) refresh();
    });
    refresh();
}

// Puts a label and a control on one line and returns the box, a child of the tab that the caller
// adds to the layout. The control is reparented to the box, so hiding the box hides both. With
// `stretchControl` the control takes the spare width; otherwise an empty stretch takes it and the
// control stays at the left.
QWidget* AppearanceTab::labelledRow(const QString& label, QWidget* control, bool stretchControl)
{
    auto* box = new QWidget(this);
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto* text = new QLabel(label, box);
    text->setMinimumWidth(labelWidth_);
    text->setBuddy(control);
    control->setParent(box);
    line->addWidget(text);
    line->addWidget(control, stretchControl ? 1 : 0);
    if (!stretchControl) line->addStretch(1);
    return box;
}

QComboBox* AppearanceTab::picker(const QString& name, const QStringList& options)
{
    auto* combo = new QComboBox(this);
    combo->addItems(options);
    combo->setAccessibleName(name);
    // The items have to be in place before the width is measured below. A size hint of 130 gives a
    // minimum of 150, one of 180 gives 180.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The pop-up menus line up in one column of one width.
    combo->setMinimumWidth(std::max(150, combo->sizeHint().width()));
    return combo;
}

// Connects the well's three signals to the string that `colour` points to within the appearance.
// Previews are stored at once, so Cancel needs the earlier text: the first preview saves it in
// beforeChooser_, later ones leave it alone. If the stored text is empty and the user tries red,
// then blue, then cancels, the empty text comes back. The wells share beforeChooser_, which relies
// on one chooser being open at a time.
QWidget* AppearanceTab::colourRow(const QString& label, ColorWell* well, std::string FaceAppearance::*colour,
                                  QToolButton** automatic)
{
    // Captured by copy in the connections below, because this local is gone by the time they run.
    const auto set = [this, colour](std::string text) {
        change([&](FaceAppearance& a) { a.*colour = std::move(text); });
    };
    connect(well, &ColorWell::colorPreviewed, this, [this, colour, set](const QColor& c) {
        // Tests whether a text was saved, not whether it is empty: an empty text is a valid saved
        // value and means automatic.
        if (!beforeChooser_) beforeChooser_ = appearance_.appearance().*colour;
        set(Appearance::colorText(c));
    });
    connect(well, &ColorWell::colorPicked, this, [this, set](const QColor& c) {
        // The choice is final, so the saved text is dropped; left in place, it would be restored
        // by a later chooser's Cancel.
        beforeChooser_.reset();
        set(Appearance::colorText(c));
    });
    connect(well, &ColorWell::chooserCancelled, this, [this, set] {
        // Cancel without a preview has nothing to undo. The exchange empties beforeChooser_ as it
        // restores, so the next chooser saves its own starting colour.
        if (beforeChooser_) set(*std::exchange(beforeChooser_, std::nullopt));
    });
    if (!automatic) return labelledRow(label, well);

    auto* box = new QWidget(this);
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    line->addWidget(well);
    auto* reset = new QToolButton(box);
    reset->setText(QStringLiteral("Automatic"));
    // The buttons all read "Automatic", so the spoken name adds which colour each one resets.
    reset->setAccessibleName(label + QStringLiteral(": automatic"));
    reset->setToolTip(QStringLiteral("Let the face choose this colour again"));
    // An empty text hands the colour back to the face.
    connect(reset, &QToolButton::clicked, this, [set] { set(std::string()); });
    line->addWidget(reset);
    line->addStretch(1);
    *automatic = reset;
    return labelledRow(label, box, true);
}

// The one way this tab writes settings. Working on a copy passes the edit to the store as one
// complete appearance, and refresh() then shows what was stored rather than what was asked for.
void AppearanceTab::change(const std::function<void(FaceAppearance&)>& edit)
{
    FaceAppearance a = appearance_.appearance();
    edit(a);
    appearance_.set(a);
    refresh();
}

void AppearanceTab::commitThreshold()
{
    // Whole numbers in the operator's locale (no grouping); anything else puts the stored value
    // back. The stored value is clamped to 1-1000.
    const QString text = threshold_->text().trimmed();
    bool ok = false;
    const qlonglong entered = QLocale().toLongLong(text, &ok);
    // Falls back to plain digits when the locale cannot read the text. The field itself is filled
    // by QString::number(), which writes plain digits, so its own text must stay readable in any
    // locale. This second call also sets `ok` anew.
    const qlonglong plain = ok ? entered : text.toLongLong(&ok);
    if (ok) change([&](FaceAppearance& a) { a.secondsHandThreshold = clampedSecondsHandThreshold(plain); });
    // refresh() leaves the field alone while it has focus, as it still does after Return, so the
    // stored value is written back here. Typing 5000 therefore turns into 1000, and "abc" into the
    // previous number.
    const QString shown = QString::number(appearance_.appearance().secondsHandThreshold);
    if (threshold_->text() != shown) threshold_->setText(shown);
    refresh();
}

void AppearanceTab::showEvent(QShowEvent* event)
{
    refresh();
    QWidget::showEvent(event);
}

void AppearanceTab::changeEvent(QEvent* event)
{
    // The panel well's placeholder follows a switch between light and dark.
    if (event->type() == QEvent::PaletteChange) refresh();
    QWidget::changeEvent(event);
}

void AppearanceTab::refresh()
{
    // The rules (what shows, what the captions say, what the wells show) are AppearanceControls';
    // this only lays their answers out.
    const FaceAppearance a = appearance_.appearance();
    // Values and visibility come from the same copy, so a row cannot be shown by one state and
    // filled from another.
    const AppearanceVisibility visible = appearanceVisibility(a);
    shape_->setCurrent(indexOf(a.faceShape));
    setSlider(size_, a.faceSize, faceSizeRange);
    setLabelText(sizeCaption_, QString::fromStdString(faceSizeCaption(a.faceSize)));

    tickLayout_->setCurrent(indexOf(a.squareTickLayout));
    setCheck(rounded_, a.squareRoundedCorners);
    setSlider(radius_, a.squareCornerRadius, cornerRadiusRange);
    setLabelText(radiusCaption_, QString::fromStdString(cornerRadiusCaption(a.squareCornerRadius)));
    setShown(tickLayoutRow_, visible.tickLayout);
    setShown(rounded_, visible.roundedCorners);
    setShown(radiusRow_, visible.cornerRadius);
    setShown(radiusCaption_, visible.cornerRadius);

    faceWell_->setColor(toQColor(faceWellColor(a)));
    panelWell_->setColor(toQColor(panelWellColor(a, style::isDark(this))));
    // Asks the appearance for a colour instead of reading the text in `a`, which is empty while
    // the colour is automatic.
    tickWell_->setColor(appearance_.tickColor());
    handWell_->setColor(appearance_.handColor());
    // "Automatic" is offered once a colour of one's own is set.
    const auto offer = [](QToolButton* button, const std::string& text) {
        // Equal flags mean the button is in the wrong state: enabled with an empty text, or
        // disabled with a colour set.
        if (button->isEnabled() == text.empty()) button->setEnabled(!text.empty());
    };
    offer(panelAutomatic_, a.panelColor);
    offer(tickAutomatic_, a.tickColor);
    offer(handAutomatic_, a.handColor);

    setCombo(hands_, indexOf(a.hands));
    setCombo(ticks_, indexOf(a.ticks));
    setCombo(numerals_, indexOf(a.numerals));
    setCombo(motion_, indexOf(a.secondsHandMotion));

    setCheck(showSeconds_, a.showSecondsHand);
    setCheck(hideAtSpeed_, a.hideSecondsAtHighSpeed);
    setShown(motionRow_, visible.secondsHandMotion);
    setShown(hideAtSpeed_, visible.hideAtHighSpeed);
    setShown(thresholdRow_, visible.threshold);
    // Skipped while the user is typing, since a hub update would otherwise replace a half-entered
    // number.
    if (!threshold_->hasFocus()) setTextIfChanged(threshold_, QString::number(a.secondsHandThreshold));
}

} // namespace tarnwick
