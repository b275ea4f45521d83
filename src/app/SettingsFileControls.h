#pragma once
// "Save Settings" and "Load Settings" in the Settings tab, the save and open dialogs they run,
// and the "Settings File" alert, which is shown whenever the settings files hold an error
// (from these buttons, a failed write, or a file named on the command line).
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace tarnwick {

class ClockController;
class SettingsFiles;

class SettingsFileControls : public QWidget {
    Q_OBJECT

public:
    // Ask the operator for a file; an empty text means the dialog was cancelled.
    using SaveDialog = std::function<QString(QWidget* parent, const QString& suggested)>;
    using OpenDialog = std::function<QString(QWidget* parent)>;

    // `hub` tells it when to look again.
    SettingsFileControls(SettingsFiles& files, const ClockController& hub, QWidget* parent = nullptr);

    // Replace the platform's dialogs (tests hand in paths).
    void setDialogs(SaveDialog save, OpenDialog open);

    // The name offered in the save dialog: "Tarnwick Settings.json" in the documents folder.
    static QString suggestedPath();
    // `path` with ".json" added when the name the operator typed has no extension.
    static QString withJsonExtension(const QString& path);

    // The File menu's commands. Save writes the open file again (asking for a name when there is
    // none); Save As and the button always ask; Open asks for a file, openPath takes one (the
    // recent list).
    void saveSettings();
    void saveSettingsAs();
    void loadSettings();
    void openPath(const QString& path);

    QPushButton* saveButton() const { return save_; }
    // "Saved “Show.json”." under the buttons after a save.
    QLabel* statusLabel() const { return status_; }
    QPushButton* loadButton() const { return load_; }
    // The alert while it is shown.
    QMessageBox* alert() const { return alert_; }
    // The two buttons stand one above the other when they do not fit side by side.
    bool stacked() const { return stacked_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void syncAlert();
    void refreshStatus();
    bool fitsSideBySide(int width) const;
    int statusHeight(int width) const;
    void placeButtons();

    SettingsFiles& files_;
    SaveDialog saveDialog_;
    OpenDialog openDialog_;
    QPushButton* save_ = nullptr;
    QPushButton* load_ = nullptr;
    QLabel* status_ = nullptr;
    bool stacked_ = false;
    QPointer<QMessageBox> alert_;
};

} // namespace tarnwick
