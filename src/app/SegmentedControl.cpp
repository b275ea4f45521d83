/*
 * Builds a row of buttons in an exclusive group where a button's position, its group id and its
 * index in segments_ are the same number. Mouse clicks and the clicks that eventFilter() makes
 * from arrow keys both leave through the group's idClicked as activated(), while setCurrent() only
 * changes the check mark. The style sheet has palette colours written into it, so it is rebuilt
 * when the palette or the enabled state changes.
 */
#include "app/SegmentedControl.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>

namespace tarnwick {

SegmentedControl::SegmentedControl(const QString& accessibleName, const QStringList& labels, QWidget* parent)
    : QWidget(parent), group_(new QButtonGroup(this))
{
    setAccessibleName(accessibleName);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    group_->setExclusive(true);
    for (qsizetype i = 0; i < labels.size(); ++i) {
        auto* button = new QPushButton(labels[i], this);
        button->setCheckable(true);
        button->setAccessibleName(labels[i]);
        button->setFocusPolicy(Qt::StrongFocus);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The style sheet picks corners and left borders by this word. "only" is tested before
        // "first" because a lone button also has i == 0; three labels give first, middle, last.
        const char* position = labels.size() == 1       ? "only"
                               : i == 0                 ? "first"
                               : i == labels.size() - 1 ? "last"
                                                        : "middle";
        button->setProperty("segment", QString::fromLatin1(position));
        button->installEventFilter(this);
        // The explicit id is what lets current() and activated() speak in indexes; without it the
        // group would hand out negative ids.
        group_->addButton(button, int(i));
        row->addWidget(button);
        segments_.push_back(button);
    }
    // An exclusive group starts with nothing checked. With no labels it stays so, and current()
    // returns -1.
    if (!segments_.isEmpty()) segments_.front()->setChecked(true);
    connect(group_, &QButtonGroup::idClicked, this, &SegmentedControl::activated);
    applyStyle();
}

int SegmentedControl::current() const
{
    return group_->checkedId();
}

void SegmentedControl::setCurrent(int index)
{
    if (index < 0 || index >= segments_.size() || group_->checkedId() == index) return;
    // setChecked() emits toggled but not clicked, so idClicked stays quiet; the exclusive group
    // unchecks the previous segment.
    segments_[index]->setChecked(true);
}

QPushButton* SegmentedControl::segment(int index) const
{
    // Null when the index is out of range.
    return segments_.value(index);
}

int SegmentedControl::count() const
{
    return int(segments_.size());
}

void SegmentedControl::changeEvent(QEvent* event)
{
    // palette() gives the disabled colours while the control is disabled, so a change of enabled
    // state needs new colours too.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange) applyStyle();
    QWidget::changeEvent(event);
}

bool SegmentedControl::eventFilter(QObject* watched, QEvent* event)
{
    // Left and right move the selection along the row, as in a group of radio buttons.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const int at = int(segments_.indexOf(qobject_cast<QPushButton*>(watched)));
        const int step = key == Qt::Key_Left ? -1 : key == Qt::Key_Right ? 1 : 0;
        if (at >= 0 && step != 0) {
            // No wrapping and no skipping: with three segments, Right on index 1 selects 2, and
            // Right on 2 gives 3 and does nothing. A disabled neighbour also stops the move.
            const int next = at + step;
            if (next >= 0 && next < segments_.size() && segments_[next]->isEnabled()) {
                segments_[next]->setFocus(Qt::TabFocusReason);
                // click() rather than setChecked(), so an arrow key emits activated() just as the
                // mouse does.
                segments_[next]->click();
            }
            // Swallowed even when the selection could not move, so the button's own arrow-key
            // handling never moves the focus away from the selection.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SegmentedControl::applyStyle()
{
    // Colours come from the palette so the control follows a light or dark theme; the style
    // sheet only shapes the joined row.
    const QPalette p = palette();
    const bool dark = p.color(QPalette::Window).lightnessF() < 0.5;
    QColor border = p.color(QPalette::WindowText);
    // Border, track and hover are the text colour at low opacity, so they tint whatever lies
    // behind; a dark window gets stronger tints. Black text on a light window gives a border of
    // about rgba(0,0,0,0.22).
    border.setAlphaF(dark ? 0.30f : 0.22f);
    QColor track = p.color(QPalette::WindowText);
    track.setAlphaF(dark ? 0.10f : 0.06f);
    QColor hover = p.color(QPalette::WindowText);
    hover.setAlphaF(dark ? 0.16f : 0.11f);
    const QColor selected = p.color(QPalette::Highlight);
    const QColor selectedText = p.color(QPalette::HighlightedText);
    auto rgba = [](const QColor& c) {
        return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
    };
    // Buttons drop their left border so that neighbours share one line; "first" and "only" put it
    // back. Each arg() fills every place of the lowest marker left, so the five must stay in this
    // order; %4 is used three times.
    setStyleSheet(
        QStringLiteral(
            "QPushButton { border: 1px solid %1; border-left-width: 0; background: %2; color: "
            "palette(window-text);"
            "  padding: 4px 10px; min-height: 18px; }"
            "QPushButton[segment=\"first\"] { border-left-width: 1px; border-top-left-radius: 6px;"
            "  border-bottom-left-radius: 6px; }"
            "QPushButton[segment=\"only\"] { border-left-width: 1px; border-radius: 6px; }"
            "QPushButton[segment=\"last\"] { border-top-right-radius: 6px; border-bottom-right-radius: 6px; }"
            "QPushButton:hover:!checked { background: %3; }"
            "QPushButton:checked { background: %4; color: %5; border-color: %4; }"
            "QPushButton:focus:!checked { border-color: %4; }"
            "QPushButton:disabled { color: palette(mid); }")
            .arg(rgba(border), rgba(track), rgba(hover), rgba(selected), rgba(selectedText)));
}

} // namespace tarnwick
