/*
 * Presents what the UpdateChecker found, in two ways. The banner shows the automatic notice and is
 * polled through refresh, which gets the clock's state and keeps the banner away while playback
 * runs. The alert answers the manual notice and is driven by the checker's signal. Both lead to
 * the same two answers, opening the download page or dismissing the release, and opening it
 * dismisses the release as well. Either class can be built with a null checker and then shows
 * nothing.
 */
#include "app/UpdateNotices.h"

#include "app/AppStyle.h"
#include "app/Buttons.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "updates/Release.h"
#include "updates/UpdateChecker.h"

namespace tarnwick {

namespace {

QString availableText(const Release& release)
{
    return QStringLiteral("Tarnwick %1 is available.").arg(QString::fromStdString(release.label()));
}

// Callers check the pointer first, as it is used here without a test. StrictMode makes a malformed
// address an invalid QUrl instead of having Qt repair it.
void viewDownload(UpdateChecker* updates, const Release& release)
{
    // The release service accepts only the website's own download page as the address.
    QDesktopServices::openUrl(QUrl(QString::fromStdString(release.downloadUrl), QUrl::StrictMode));
    updates->dismiss(release);
}

} // namespace

UpdateBanner::UpdateBanner(UpdateChecker* updates, QWidget* parent) : QWidget(parent), updates_(updates)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 12);
    layout->setSpacing(6);
    text_ = new QLabel(this);
    text_->setTextFormat(Qt::PlainText); // the version and build come from the website
    QFont font = style::subheadline();
    font.setWeight(QFont::Bold);
    text_->setFont(font);
    text_->setWordWrap(true);
    layout->addWidget(text_);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto* view = borderedButton(QStringLiteral("View Download"), this);
    auto* dismiss = borderedButton(QStringLiteral("Dismiss"), this);
    buttons->addWidget(view);
    buttons->addWidget(dismiss);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    // The checker and its notice are tested again at the click, because the notice may have gone
    // since the last refresh.
    connect(view, &QPushButton::clicked, this, [this] {
        if (updates_ && updates_->automaticNotice()) viewDownload(updates_, *updates_->automaticNotice());
    });
    connect(dismiss, &QPushButton::clicked, this, [this] {
        if (updates_ && updates_->automaticNotice()) updates_->dismiss(*updates_->automaticNotice());
    });
    hide();
}

// The pointer is tested first, as the later terms use it. With a notice waiting and checks
// enabled, live mode shows the banner; in playback (live false) a running clock gives false, and
// pausing or stopping it gives true.
bool UpdateBanner::wanted(bool live, const ClockTime::Reading& reading) const
{
    return updates_ && updates_->automaticChecksEnabled() && updates_->automaticNotice().has_value() &&
           (live || reading.isStopped || reading.isPaused);
}

void UpdateBanner::refresh(bool live, const ClockTime::Reading& reading)
{
    const bool show = wanted(live, reading);
    // The notice may be dereferenced only in this branch, since wanted() has just confirmed that
    // both checker and notice are there.
    if (show) {
        const QString text = availableText(*updates_->automaticNotice());
        if (text_->text() != text) text_->setText(text);
    }
    if (isVisibleTo(parentWidget()) != show) setVisible(show);
}

// The window is the QObject parent, so the alert object goes when the window does.
UpdateAlert::UpdateAlert(UpdateChecker* updates, QWidget* window)
    : QObject(window), updates_(updates), window_(window)
{
    if (updates) connect(updates, &UpdateChecker::manualNoticeChanged, this, &UpdateAlert::show);
}

void UpdateAlert::show()
{
    // The signal may also arrive with no notice held; nothing is opened then.
    if (!updates_ || !updates_->manualNotice()) return;
    // A new result replaces the box still open. As its finished handler is cut off first, the
    // release offered in the old box is not dismissed by this closing.
    if (box_) {
        box_->disconnect(this); // its closing must not clear the new result
        box_->close();
    }
    // A copy, so the text and buttons below stay consistent whatever happens to the checker's own
    // notice.
    const UpdateChecker::ResultNotice notice = *updates_->manualNotice();
    auto* box = new QMessageBox(window_);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QStringLiteral("Tarnwick Updates"));
    box->setTextFormat(Qt::PlainText);
    box->setText(QStringLiteral("Tarnwick Updates"));
    style::setPlainInformativeText(box, notice.message());
    box->setIcon(QMessageBox::Information);
    box->setWindowModality(Qt::WindowModal);
    QPushButton* view = nullptr;
    // Only an available release gets two buttons. Otherwise `view` stays null, and the handler
    // below can never take the download path.
    if (notice.kind() == UpdateChecker::ResultNotice::Kind::available && notice.release()) {
        view = box->addButton(QStringLiteral("View Download"), QMessageBox::AcceptRole);
        auto* later = box->addButton(QStringLiteral("Not Now"), QMessageBox::RejectRole);
        box->setDefaultButton(view);
        box->setEscapeButton(later);
    } else {
        auto* ok = box->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
        box->setDefaultButton(ok);
        box->setEscapeButton(ok);
    }
    // The answer is taken when the alert closes, whichever way: the window's close button and a
    // plain reject close it without a button's clicked signal. Only "View Download" opens the
    // page; every other way is "Not Now" (UpdateNoticesInWindow.ClosingTheAlertAnyWayAnswersTheOffer).
    const std::optional<Release> offered = notice.release();
    // The release is captured by value, so the answer applies to the one this box offered even if
    // the checker holds another by then.
    connect(box, &QDialog::finished, this, [this, box, view, offered] {
        if (updates_ && offered) {
            if (view && box->clickedButton() == view)
                viewDownload(updates_, *offered);
            else
                updates_->dismiss(*offered);
        }
        // The notice is cleared after the answer has been passed on, and for results without an
        // offer as well.
        if (updates_ && updates_->manualNotice()) updates_->clearManualNotice();
    });
    box_ = box;
    // open() returns at once, unlike exec(), so the answer arrives later through the finished
    // handler, which must be connected by now.
    box->open();
}

} // namespace tarnwick
