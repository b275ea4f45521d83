#include "app/SettingsFileControls.h"

#include "app/AppStyle.h"
#include "app/Buttons.h"
#include "controller/ClockController.h"
#include "controller/SettingsFiles.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>

namespace tarnwick {
namespace {

constexpr int gap = 8;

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
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    connect(save_, &QPushButton::clicked, this, &SettingsFileControls::saveSettings);
    connect(load_, &QPushButton::clicked, this, &SettingsFileControls::loadSettings);
    // The alert answers the settings files whether or not this tab is in view.
    connect(&hub, &ClockController::viewChanged, this, &SettingsFileControls::syncAlert);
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
    // Invalid time fields: the Time tab shows with its messages; no dialog.
    if (!files_.save()) return;
    const QString path = withJsonExtension(saveDialog_ ? saveDialog_(window(), suggestedPath()) : QString());
    if (path.isEmpty()) return;
    files_.writeExported(path); // a failure arrives as the file error
}

void SettingsFileControls::loadSettings()
{
    const QString path = openDialog_ ? openDialog_(window()) : QString();
    if (path.isEmpty()) return;
    // Decoded away from the main loop; a failure changes nothing and arrives as the file error.
    files_.beginLoading(path);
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
    auto* box = new QMessageBox(window());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QStringLiteral("Settings File"));
    box->setIcon(QMessageBox::Warning);
    box->setTextFormat(Qt::PlainText);
    box->setText(QStringLiteral("Settings File"));
    // The message may quote the file or the system; it is never read as markup.
    style::setPlainInformativeText(box, *error);
    box->setWindowModality(Qt::WindowModal);
    QPushButton* ok = box->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
    box->setDefaultButton(ok);
    box->setEscapeButton(ok);
    // Any way of dismissing it (the button, Escape, closing the window) clears the error.
    connect(box, &QDialog::finished, this, [this, box] {
        if (alert_ == box) alert_.clear();
        if (files_.error()) files_.clearError();
    });
    alert_ = box;
    box->open();
}

bool SettingsFileControls::fitsSideBySide(int width) const
{
    return natural(save_).width() + gap + natural(load_).width() <= width;
}

QSize SettingsFileControls::sizeHint() const
{
    const QSize a = natural(save_);
    const QSize b = natural(load_);
    return {a.width() + gap + b.width(), std::max(a.height(), b.height())};
}

QSize SettingsFileControls::minimumSizeHint() const
{
    const QSize a = natural(save_);
    const QSize b = natural(load_);
    return {std::max(a.width(), b.width()), a.height() + gap + b.height()};
}

int SettingsFileControls::heightForWidth(int width) const
{
    return fitsSideBySide(width) ? sizeHint().height() : minimumSizeHint().height();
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
    if (stack != stacked_) {
        stacked_ = stack;
        updateGeometry(); // the height for this width changed
    }
}

} // namespace tarnwick
