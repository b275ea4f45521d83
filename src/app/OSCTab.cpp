/*
 * Builds the OSC page as three panels, of which refresh() shows the one for the current section.
 * OSCLink and TimedMessages hold the settings: an edit goes straight to them, and refresh() copies
 * their state back into the widgets. So that this copying does not count as an edit, the setting
 * handlers listen to clicked and textEdited, which setChecked() and setText() do not emit. The
 * build functions create the widgets that refresh() uses, so they have to run before it. While the
 * page is hidden, view changes are skipped and made up for when it is shown.
 */
#include "app/OSCTab.h"

#include "app/AppStyle.h"
#include "app/Buttons.h"
#include "app/LengthLimit.h"
#include "app/SegmentedControl.h"
#include "app/TimeInputs.h"
#include "app/TimeTab.h"
#include "controller/ClockController.h"
#include "controller/OSCLink.h"
#include "controller/TimedMessages.h"
#include "osc/TimedOSCMessage.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarnwick {
namespace {

// Zero margins let nested columns share one left edge; a caller that wants an indent sets its own
// margins afterwards, as the command list does.
QVBoxLayout* column(QWidget* widget, int spacing)
{
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

void setCheck(QCheckBox* box, bool on)
{
    if (box->isChecked() != on) box->setChecked(on);
}

// The width of the longest label passed to field(), plus a gap of 14 pixels, so that the edits of
// all rows start at the same place. A longer label has to be measured here instead.
int labelWidth(const QWidget* widget)
{
    return widget->fontMetrics().horizontalAdvance(QStringLiteral("QLab passcode (optional)")) + 14;
}

} // namespace

// Examples for the operator to read and copy, shown by buildReceive() in this order. Nothing in
// this class parses them, so adding a line here does not add a command.
QStringList OSCTab::commandLines()
{
    return {
        QStringLiteral("/clock/start"),
        QStringLiteral("/clock/stop"),
        QStringLiteral("/clock/mode/toggle"),
        QStringLiteral("/clock/mode/live"),
        QStringLiteral("/clock/mode/live 20"),
        QStringLiteral("/clock/mode/playback"),
        QStringLiteral("/clock/mode/playback 20"),
        QStringLiteral("/clock/multiplier 2.5"),
        QStringLiteral("/clock/face/colour \"#FF6633\""),
        QStringLiteral("/clock/direction reverse"),
        QStringLiteral("/clock/start/time \"09:00:00\""),
        QStringLiteral("/clock/stop/time \"09:30:00\""),
        QStringLiteral("/clock/catchup 20 \"09:15:00\""),
        QStringLiteral("/clock/event started \"09:00:00\""),
    };
}

OSCTab::OSCTab(OSCLink& osc, TimedMessages& timed, const ClockController& hub, QWidget* parent)
    : QWidget(parent), osc_(osc), timedMessages_(timed)
{
    auto* layout = column(this, 14);
    QStringList sections;
    // The handler below turns a segment's index back into a section through allCases(), so the
    // labels have to be added in that same order.
    for (const auto& [section, text] : EnumCases<OSCLink::Section>::list)
        sections << QString::fromUtf8(text.data(), qsizetype(text.size()));
    section_ = new SegmentedControl(QStringLiteral("OSC section"), sections, this);
    connect(section_, &SegmentedControl::activated, this, [this](int index) {
        osc_.setSection(allCases<OSCLink::Section>()[std::size_t(index)]);
        refresh();
    });
    layout->addWidget(section_);
    receive_ = buildReceive();
    send_ = buildSend();
    timed_ = buildTimed();
    layout->addWidget(receive_);
    layout->addWidget(send_);
    layout->addWidget(timed_);
    layout->addStretch(1);

    // A hidden page skips the work; showEvent() catches up when it appears.
    connect(&hub, &ClockController::viewChanged, this, [this] {
        if (isVisible()) refresh();
    });
    refresh();
}

// Returns the whole row and hands the edit back through the reference. The row lets refresh() hide
// label and edit together, as it does for the workspace and the passcode; the edit member may be
// used only after this call.
QWidget* OSCTab::field(QLineEdit*& edit, const QString& label, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto* text = new QLabel(label, box);
    text->setMinimumWidth(labelWidth(this));
    edit = new QLineEdit(box);
    edit->setAccessibleName(label);
    // The general limit, which stays in force for host, workspace and passcode. The two port
    // fields are narrowed by their builders.
    limitLength(edit, 1024);
    text->setBuddy(edit);
    line->addWidget(text);
    line->addWidget(edit, 1);
    return box;
}

QWidget* OSCTab::buildReceive()
{
    auto* box = new QWidget(this);
    auto* layout = column(box, 12);
    receiveEnabled_ = new QCheckBox(QStringLiteral("Receive OSC"), box);
    // The refresh() after the change makes the box end at what receiveEnabled() reports, not at
    // what was clicked, and brings the listen status up to date with it.
    connect(receiveEnabled_, &QCheckBox::clicked, this, [this](bool on) {
        osc_.setReceiveEnabled(on);
        refresh();
    });
    layout->addWidget(receiveEnabled_);
    layout->addWidget(field(listenPort_, QStringLiteral("Listen port"), box));
    // A QLineEdit has one validator at a time, so this one takes the place of the 1024 limit from
    // field(). It has to come after that call, which also creates the edit.
    limitLength(listenPort_, 16);
    // The link gets the text after every keystroke, unfinished or not: typing 8000 passes it 8,
    // 80, 800 and then 8000.
    connect(listenPort_, &QLineEdit::textEdited, this,
            [this](const QString& text) { osc_.setListenPort(text); });
    listenStatus_ = style::footnoteLabel(box);
    layout->addWidget(listenStatus_);
    listenAddresses_ = style::footnoteLabel(box);
    // Selectable, to copy into a desk's set-up.
    listenAddresses_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    listenAddresses_->hide();
    layout->addWidget(listenAddresses_);
    lastReceived_ = style::footnoteLabel(box);
    lastReceived_->hide();
    layout->addWidget(lastReceived_);

    // "OSC commands": collapsed until asked for.
    commandsToggle_ = new QToolButton(box);
    commandsToggle_->setText(QStringLiteral("OSC commands"));
    commandsToggle_->setCheckable(true);
    commandsToggle_->setAutoRaise(true);
    commandsToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    commandsToggle_->setArrowType(Qt::RightArrow);
    commandsToggle_->setAccessibleName(QStringLiteral("OSC commands"));
    commandsToggle_->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 2px 0; }"));
    layout->addWidget(commandsToggle_);
    commands_ = new QWidget(box);
    auto* list = column(commands_, 5);
    list->setContentsMargins(18, 6, 0, 0);
    for (const QString& text : commandLines()) {
        auto* line = new QLabel(text, commands_);
        line->setFont(style::monospacedCaption());
        line->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        line->setTextFormat(Qt::PlainText);
        list->addWidget(line);
    }
    commands_->hide();
    layout->addWidget(commands_);
    // Whether the list is open is known only to the button. refresh() leaves it alone, so an
    // opened list stays open through updates.
    connect(commandsToggle_, &QToolButton::toggled, this, [this](bool open) {
        commandsToggle_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        commands_->setVisible(open);
    });
    return box;
}

QWidget* OSCTab::buildSend()
{
    auto* box = new QWidget(this);
    auto* layout = column(box, 12);
    sendEnabled_ = new QCheckBox(QStringLiteral("Send OSC"), box);
    connect(sendEnabled_, &QCheckBox::clicked, this, [this](bool on) {
        osc_.setSendEnabled(on);
        refresh();
    });
    layout->addWidget(sendEnabled_);

    QStringList types;
    for (const auto& [type, text] : EnumCases<OSCDestinationType>::list)
        types << QString::fromUtf8(text.data(), qsizetype(text.size()));
    destinationType_ = new SegmentedControl(QStringLiteral("Destination type"), types, box);
    // As with the sections, the index is looked up in allCases(), so the segments have to keep the
    // order of that list.
    connect(destinationType_, &SegmentedControl::activated, this, [this](int index) {
        osc_.setDestinationType(allCases<OSCDestinationType>()[std::size_t(index)]);
        refresh();
    });
    layout->addWidget(destinationType_);

    layout->addWidget(field(host_, QStringLiteral("Destination host"), box));
    connect(host_, &QLineEdit::textEdited, this, [this](const QString& t) { osc_.setDestinationHost(t); });
    layout->addWidget(field(port_, QStringLiteral("Destination port"), box));
    limitLength(port_, 16);
    connect(port_, &QLineEdit::textEdited, this, [this](const QString& t) { osc_.setDestinationPort(t); });
    workspaceRow_ = field(workspace_, QStringLiteral("QLab workspace ID"), box);
    connect(workspace_, &QLineEdit::textEdited, this, [this](const QString& t) { osc_.setQlabWorkspace(t); });
    layout->addWidget(workspaceRow_);
    passcodeRow_ = field(passcode_, QStringLiteral("QLab passcode (optional)"), box);
    // A secret: never echoed, never copied out, kept only in memory by the OSC link.
    passcode_->setEchoMode(QLineEdit::Password);
    // Replaces the accessible name that field() took from the label, without the "(optional)" that
    // the placeholder already says.
    passcode_->setAccessibleName(QStringLiteral("QLab passcode"));
    passcode_->setPlaceholderText(QStringLiteral("Optional"));
    passcode_->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    connect(passcode_, &QLineEdit::textEdited, this, [this](const QString& t) { osc_.setQlabPasscode(t); });
    layout->addWidget(passcodeRow_);

    message_ = new QLineEdit(box);
    message_->setPlaceholderText(QStringLiteral("/address argument"));
    message_->setAccessibleName(QStringLiteral("Custom OSC message"));
    message_->setFont(style::monospacedDigits());
    limitLength(message_, 8192);
    connect(message_, &QLineEdit::textEdited, this, [this](const QString& t) { osc_.setMessageText(t); });
    // Shared by Return and the button. The text is stored first so that the message sent is the
    // one in the field. Return still works while the button is disabled, hence the test of
    // sendEnabled(): with sending off, the text is only stored.
    auto send = [this] {
        osc_.setMessageText(message_->text());
        if (osc_.sendEnabled()) osc_.sendCustomMessage();
        refresh();
    };
    connect(message_, &QLineEdit::returnPressed, this, send);
    layout->addWidget(message_);
    sendMessage_ = borderedButton(QStringLiteral("Send Message"), box);
    connect(sendMessage_, &QPushButton::clicked, this, send);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(sendMessage_);
    buttonRow->addStretch(1);
    layout->addLayout(buttonRow);
    sendStatus_ = style::footnoteLabel(box);
    sendStatus_->hide();
    layout->addWidget(sendStatus_);
    return box;
}

QWidget* OSCTab::buildTimed()
{
    auto* box = new QWidget(this);
    auto* layout = column(box, 10);
    // Controls the same setting as the box in buildSend(). refresh() sets both, so they cannot
    // drift apart.
    timedSendEnabled_ = new QCheckBox(QStringLiteral("Send OSC"), box);
    connect(timedSendEnabled_, &QCheckBox::clicked, this, [this](bool on) {
        osc_.setSendEnabled(on);
        refresh();
    });
    layout->addWidget(timedSendEnabled_);

    timedEditor_ = new QWidget(box);
    auto* editor = column(timedEditor_, 10);
    auto* heading = new QLabel(QStringLiteral("Clock face time"), timedEditor_);
    heading->setFont(style::subheadline(false));
    editor->addWidget(heading);
    scheduleTime_ = new TimeInputs(QStringLiteral("OSC send"), timedEditor_);
    auto* timeRow = new QHBoxLayout;
    timeRow->addWidget(scheduleTime_);
    timeRow->addStretch(1);
    editor->addLayout(timeRow);
    scheduleCommand_ = new QLineEdit(timedEditor_);
    scheduleCommand_->setAccessibleName(QStringLiteral("Timed OSC command"));
    scheduleCommand_->setFont(style::monospacedDigits());
    limitLength(scheduleCommand_, 8192);
    editor->addWidget(scheduleCommand_);
    auto* add = borderedButton(QStringLiteral("Add Message"), timedEditor_);
    auto* addRow = new QHBoxLayout;
    addRow->addWidget(add);
    addRow->addStretch(1);
    editor->addLayout(addRow);
    scheduleError_ = style::footnoteLabel(timedEditor_, true);
    scheduleError_->hide();
    editor->addWidget(scheduleError_);
    // The rows get a box and layout of their own, so rebuildTimedRows() can empty rows_ completely
    // without touching the input fields above.
    auto* rowsBox = new QWidget(timedEditor_);
    rows_ = column(rowsBox, 10);
    editor->addWidget(rowsBox);
    layout->addWidget(timedEditor_);

    connect(scheduleTime_, &TimeInputs::edited, this,
            [this](const TimeFields& fields) { timedMessages_.setScheduleTime(fields); });
    connect(scheduleCommand_, &QLineEdit::textEdited, this,
            [this](const QString& t) { timedMessages_.setScheduleCommand(t); });
    // add() takes no arguments, so the time and the command have to be stored before it is called.
    // The refresh() afterwards shows the new row or the error. Return in either field and the
    // button all come through here.
    auto addMessage = [this] {
        timedMessages_.setScheduleTime(scheduleTime_->fields());
        timedMessages_.setScheduleCommand(scheduleCommand_->text());
        timedMessages_.add();
        refresh();
    };
    connect(scheduleTime_, &TimeInputs::submitted, this, addMessage);
    connect(scheduleCommand_, &QLineEdit::returnPressed, this, addMessage);
    connect(add, &QPushButton::clicked, this, addMessage);
    return box;
}

// Builds the list anew only when it differs from what is shown. refresh() runs on every view
// change while the page is visible, and rebuilding each time would destroy a text selection in a
// row or the button under the mouse.
void OSCTab::rebuildTimedRows()
{
    const auto& messages = timedMessages_.messages();
    std::vector<std::string> wanted;
    wanted.reserve(messages.size());
    // One key per message, from its id, time and command. Whatever a row displays has to be part
    // of the key, or a change to it would not be drawn. Two messages with equal time and command
    // still differ by id.
    for (const TimedOSCMessage& message : messages)
        wanted.push_back(message.id.text() + '\t' + std::to_string(message.seconds) + '\t' + message.command);
    if (wanted == shownRows_) return;
    shownRows_ = wanted;

    // takeAt() hands over the layout item but not the widget in it, so the two are disposed of
    // separately. hide() takes the old row off the screen at once, since deleteLater() waits for
    // the event loop.
    while (QLayoutItem* item = rows_->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            old->hide();
            old->deleteLater(); // a row's own remove button may be the one that got us here
        }
        delete item;
    }
    const QColor destructive = style::errorText(this);
    for (const TimedOSCMessage& message : messages) {
        auto* row = new QWidget(rows_->parentWidget());
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        const QString time = TimeFields::fromSeconds(message.seconds).text();
        auto* timeLabel = new QLabel(time, row);
        timeLabel->setFont(style::monospacedDigits());
        auto* command = new QLabel(QString::fromStdString(message.command), row);
        command->setFont(style::monospacedCaption());
        // The command is typed by the operator. With the label's default format, one containing
        // something like <b> could be shown as rich text instead of as written.
        command->setTextFormat(Qt::PlainText);
        command->setWordWrap(true);
        command->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        style::setSecondary(command);
        texts->addWidget(timeLabel);
        texts->addWidget(command);
        line->addLayout(texts, 1);
        auto* remove = new QToolButton(row);
        remove->setAutoRaise(true);
        remove->setIcon(symbolIcon(Symbol::removeCircle, destructive));
        remove->setIconSize(QSize(18, 18));
        const QString label = QStringLiteral("Remove message at ") + time;
        remove->setAccessibleName(label);
        remove->setToolTip(label);
        // Copied so that the handler does not hold a reference into messages(), the list that
        // remove() changes.
        const Uuid id = message.id;
        connect(remove, &QToolButton::clicked, this, [this, id] {
            timedMessages_.remove(id);
            refresh();
        });
        line->addWidget(remove, 0, Qt::AlignTop);
        rows_->addWidget(row);
    }
}

void OSCTab::showEvent(QShowEvent* event)
{
    refresh();
    QWidget::showEvent(event);
}

// Fills all three panels, including the two that are hidden, so changing the section needs no
// further loading. It only reads from the link and the timed messages, which is why any handler
// may call it after a change.
void OSCTab::refresh()
{
    const auto section = osc_.section();
    section_->setCurrent(int(section));
    setShown(receive_, section == OSCLink::Section::receive);
    setShown(send_, section == OSCLink::Section::send);
    setShown(timed_, section == OSCLink::Section::timed);

    // Receive.
    setCheck(receiveEnabled_, osc_.receiveEnabled());
    // QLineEdit::setText() moves the cursor to the end, so a field is written only when its text
    // differs. While the operator types, the link has already received the same text through
    // textEdited.
    setTextIfChanged(listenPort_, osc_.listenPort());
    setLabelText(listenStatus_, osc_.listenStatus());
    if (osc_.listenFailed())
        style::setError(listenStatus_);
    else
        style::setSecondary(listenStatus_);
    setLabelText(listenAddresses_, osc_.listenAddresses());
    setShown(listenAddresses_, !osc_.listenAddresses().isEmpty());
    const auto& last = osc_.lastReceived();
    // Without a value the label keeps its old text and the next line hides it. The send status and
    // the schedule error below work the same way.
    if (last) setLabelText(lastReceived_, *last);
    setShown(lastReceived_, last.has_value());

    // Send.
    const bool sending = osc_.sendEnabled();
    const bool qlab = osc_.destinationType() == OSCDestinationType::qlab;
    setCheck(sendEnabled_, sending);
    // Takes segment 1 to be QLab, so that type has to stay second in the EnumCases list from which
    // buildSend() makes the segments.
    destinationType_->setCurrent(qlab ? 1 : 0);
    setTextIfChanged(host_, osc_.destinationHost());
    setTextIfChanged(port_, osc_.destinationPort());
    setShown(workspaceRow_, qlab);
    setShown(passcodeRow_, qlab);
    setTextIfChanged(workspace_, osc_.qlabWorkspace());
    setTextIfChanged(passcode_, osc_.qlabPasscode());
    setTextIfChanged(message_, osc_.messageText());
    if (sendMessage_->isEnabled() != sending) sendMessage_->setEnabled(sending);
    const auto& status = osc_.sendStatus();
    if (status) setLabelText(sendStatus_, *status);
    // Switching sending off hides an earlier status but does not clear it; it can show again when
    // sending is switched back on.
    setShown(sendStatus_, sending && status.has_value());

    // Timed messages: only the "Send OSC" toggle while sending is off.
    setShown(timedSendEnabled_, !sending);
    setCheck(timedSendEnabled_, sending);
    setShown(timedEditor_, sending);
    scheduleTime_->setFields(timedMessages_.scheduleTime());
    setTextIfChanged(scheduleCommand_, timedMessages_.scheduleCommand());
    const QString placeholder = qlab ? QStringLiteral("/cue/12/start") : QStringLiteral("/device/trigger 1");
    if (scheduleCommand_->placeholderText() != placeholder) scheduleCommand_->setPlaceholderText(placeholder);
    const auto& error = timedMessages_.scheduleError();
    if (error) setLabelText(scheduleError_, *error);
    setShown(scheduleError_, error.has_value());
    rebuildTimedRows();
}

} // namespace tarnwick
