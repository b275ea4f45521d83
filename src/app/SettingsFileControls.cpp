#include "app/SettingsFileControls.h"

#include "app/AppStyle.h"
#include "app/Buttons.h"
#include "controller/ClockController.h"
#include "controller/SettingsFiles.h"

#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QStandardPaths>
#include <QTimer>

namespace tarnwick {
namespace {

constexpr int gap = 8;
constexpr int alertMinimumWidth = 360;

// What a layout would give the button: its hint, but never below its minimum (the bordered
// style widens buttons through their minimum width).
QSize natural(const QWidget* button)
{
    return button->sizeHint().expandedTo(button->minimumSize());
}
const QString jsonFilter = QStringLiteral("JSON (*.json)");

QString askSavePath(QWidget* parent, const QString& suggested)
{
    QFileDialog dialog(parent, QStringLiteral("Save Settings"), suggested, jsonFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("json"));
    dialog.selectFile(QFileInfo(suggested).fileName());
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles().value(0);
}

QString askOpenPath(QWidget* parent)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileDialog::getOpenFileName(parent, QStringLiteral("Load Settings"), folder, jsonFilter);
}

} // namespace

SettingsFileControls::SettingsFileControls(SettingsFiles& files, const ClockController& hub, QWidget* parent)
    : QWidget(parent), files_(files), saveDialog_(askSavePath), openDialog_(askOpenPath)
{
    save_ = borderedButton(QStringLiteral("Save Settings"), this);
    load_ = borderedButton(QStringLiteral("Load Settings"), this);
    status_ = style::footnoteLabel(this);
    status_->hide();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    connect(save_, &QPushButton::clicked, this, &SettingsFileControls::saveSettingsAs);
    connect(load_, &QPushButton::clicked, this, &SettingsFileControls::loadSettings);
    // The alert answers the settings files whether or not this tab is in view.
    connect(&hub, &ClockController::viewChanged, this, &SettingsFileControls::syncAlert);
    connect(&hub, &ClockController::viewChanged, this, &SettingsFileControls::refreshStatus);
    placeButtons();
}

void SettingsFileControls::setDialogs(SaveDialog save, OpenDialog open)
{
    saveDialog_ = std::move(save);
    openDialog_ = std::move(open);
}

QString SettingsFileControls::suggestedPath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty()) folder = QDir::homePath();
    return QDir(folder).filePath(QStringLiteral("Tarnwick Settings.json"));
}

QString SettingsFileControls::withJsonExtension(const QString& path)
{
    if (path.isEmpty() || !QFileInfo(path).suffix().isEmpty()) return path;
    return path + QStringLiteral(".json");
}

void SettingsFileControls::saveSettings()
{
    if (files_.currentFile().isEmpty()) return saveSettingsAs();
    files_.saveTo(files_.currentFile()); // a failure arrives as the file error
}

void SettingsFileControls::saveSettingsAs()
{
    // Invalid time fields: the Time tab shows with its messages; no dialog.
    if (!files_.save()) return;
    const QString suggested = files_.currentFile().isEmpty() ? suggestedPath() : files_.currentFile();
    const QString path = withJsonExtension(saveDialog_ ? saveDialog_(window(), suggested) : QString());
    if (path.isEmpty()) return;
    files_.saveTo(path); // a failure arrives as the file error
}

void SettingsFileControls::loadSettings()
{
    openPath(openDialog_ ? openDialog_(window()) : QString());
}

void SettingsFileControls::openPath(const QString& path)
{
    if (path.isEmpty()) return;
    // Decoded away from the main loop; a failure changes nothing and arrives as the file error.
    files_.beginLoading(path);
}

void SettingsFileControls::refreshStatus()
{
    const QString& status = files_.status();
    if (status_->text() != status) status_->setText(status);
    if (status_->isVisibleTo(this) == status.isEmpty()) {
        status_->setVisible(!status.isEmpty());
        updateGeometry();
    }
    placeButtons();
}

bool SettingsFileControls::eventFilter(QObject* watched, QEvent* event)
{
    // An error that came before the main window was on screen (a file named at start-up) waits
    // for it, so the alert opens over the window rather than in a corner of the screen.
    if (watched == window() && event->type() == QEvent::Show)
        QTimer::singleShot(0, this, &SettingsFileControls::syncAlert);
    return QWidget::eventFilter(watched, event);
}

void SettingsFileControls::syncAlert()
{
    const std::optional<QString>& error = files_.error();
    if (!error) {
        if (alert_) {
            QMessageBox* box = alert_;
            alert_.clear();
            box->disconnect(this);
            box->close();
        }
        return;
    }
    if (alert_) {
        // One message at a time: a new error replaces the unread one.
        if (alert_->informativeText() != *error) style::setPlainInformativeText(alert_, *error);
        return;
    }
    QWidget* owner = window();
    if (!owner->isVisible()) {
        owner->removeEventFilter(this);
        owner->installEventFilter(this);
        return;
    }
    auto* box = new QMessageBox(owner);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QStringLiteral("Settings File"));
    box->setIcon(QMessageBox::Warning);
    box->setTextFormat(Qt::PlainText);
    // The heading names the file and what failed with it.
    box->setText(files_.errorHeading());
    // The message may quote the file or the system; it is never read as markup.
    style::setPlainInformativeText(box, *error);
    box->setWindowModality(Qt::WindowModal);
    QPushButton* ok = box->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
    box->setDefaultButton(ok);
    box->setEscapeButton(ok);
    // Wide enough for its whole title in the window manager's title bar.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
        grid->addItem(new QSpacerItem(alertMinimumWidth, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                      grid->rowCount(), 0, 1, grid->columnCount());
    // Any way of dismissing it (the button, Escape, closing the window) clears the error.
    connect(box, &QDialog::finished, this, [this, box] {
        if (alert_ == box) alert_.clear();
        if (files_.error()) files_.clearError();
    });
    alert_ = box;
    box->open();
    box->adjustSize();
    box->move(owner->frameGeometry().center() - box->rect().center());
}

bool SettingsFileControls::fitsSideBySide(int width) const
{
    return natural(save_).width() + gap + natural(load_).width() <= width;
}

QSize SettingsFileControls::sizeHint() const
{
    const QSize a = natural(save_);
    const QSize b = natural(load_);
    return {a.width() + gap + b.width(), std::max(a.height(), b.height()) + statusHeight(width())};
}

QSize SettingsFileControls::minimumSizeHint() const
{
    const QSize a = natural(save_);
    const QSize b = natural(load_);
    return {std::max(a.width(), b.width()), a.height() + gap + b.height() + statusHeight(width())};
}

int SettingsFileControls::heightForWidth(int width) const
{
    const QSize a = natural(save_);
    const QSize b = natural(load_);
    const int buttons =
        fitsSideBySide(width) ? std::max(a.height(), b.height()) : a.height() + gap + b.height();
    return buttons + statusHeight(width);
}

int SettingsFileControls::statusHeight(int width) const
{
    if (!status_->isVisibleTo(this)) return 0;
    return gap + (status_->hasHeightForWidth() ? status_->heightForWidth(std::max(1, width))
                                               : status_->sizeHint().height());
}

void SettingsFileControls::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeButtons();
}

void SettingsFileControls::placeButtons()
{
    const QSize a = natural(save_);
    const QSize b = natural(load_);
    const bool stack = !fitsSideBySide(width());
    save_->setGeometry(0, 0, a.width(), a.height());
    if (stack)
        load_->setGeometry(0, a.height() + gap, b.width(), b.height());
    else
        load_->setGeometry(a.width() + gap, 0, b.width(), b.height());
    if (status_->isVisibleTo(this)) {
        const int top = (stack ? a.height() + gap + b.height() : std::max(a.height(), b.height())) + gap;
        status_->setGeometry(0, top, width(), statusHeight(width()) - gap);
    }
    if (stack != stacked_) {
        stacked_ = stack;
        updateGeometry(); // the height for this width changed
    }
}

} // namespace tarnwick
