/*
 * Builds the video feed controls once, then keeps them in line with VideoFeeds, which holds the
 * state. Control runs in a circle: an operator's action calls an operation on feeds_, and
 * viewChanged from the hub leads back to the refresh methods, which read everything anew. Handlers
 * therefore do not update other widgets themselves. Refreshing writes only values that differ and
 * relies on signals that programmatic changes do not emit, so it is not mistaken for operator
 * input. While the group is out of view only the name prompt is refreshed; showEvent catches up on
 * the rest.
 */
#include "app/VideoFeedsGroup.h"

#include "app/AppStyle.h"
#include "app/Buttons.h"
#include "controller/ClockController.h"
#include "controller/VideoFeeds.h"
#include "feeds/BuiltInImage.h"
#include "feeds/StillImage.h"
#include "feeds/VideoFeed.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QTextLayout>
#include <QVBoxLayout>

namespace tarnwick {
namespace {

constexpr QSize thumbnailBox(56, 48);

QString text(std::string_view raw)
{
    // A string_view need not end in a null character, so the length is passed explicitly.
    return QString::fromUtf8(raw.data(), qsizetype(raw.size()));
}

QVBoxLayout* column(QWidget* widget, int spacing)
{
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

void setShown(QWidget* widget, bool shown)
{
    // isVisibleTo ignores whether the parent itself is on screen. With isVisible, every control on
    // a tab out of view would count as hidden, and a call to hide one would be skipped, leaving it
    // to appear with the tab.
    if (widget->isVisibleTo(widget->parentWidget()) != shown) widget->setVisible(shown);
}

// The check boxes here report through clicked, which setChecked does not emit, so bringing a box
// in line with the feeds does not call back into them.
void setCheck(QCheckBox* box, bool on)
{
    if (box->isChecked() != on) box->setChecked(on);
}

void setLabelText(QLabel* label, const QString& value)
{
    if (label->text() != value) label->setText(value);
}

// A menu entry shows its text literally: "&" would otherwise underline the next letter.
QString menuText(const QString& name)
{
    // For example, "Black & White" becomes "Black && White", which the menu draws with a single
    // "&".
    QString escaped = name;
    return escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// The picture's file name in at most two lines: it wraps where it must (names seldom have
// spaces) and the second line is shortened in the middle, so the extension stays in view.
class FilenameLabel : public QLabel {
public:
    explicit FilenameLabel(QWidget* parent) : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
        setFont(style::footnote());
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }

    void setName(const QString& name)
    {
        // Accessible name and tooltip carry the full name, since the visible text may be
        // shortened. An unchanged name returns early and keeps the present line break.
        if (name == name_) return;
        name_ = name;
        setAccessibleName(name);
        setToolTip(name);
        relayout();
        updateGeometry();
    }
    const QString& name() const { return name_; }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // The width asks for the whole name on one line, while the height follows the lines shown
        // now. Both depend on relayout having run for the current name.
        return {metrics.horizontalAdvance(name_) + 2, lines() * metrics.lineSpacing()};
    }
    QSize minimumSizeHint() const override
    {
        const QFontMetrics metrics(font());
        // A small minimum width lets the layout squeeze the label below its full name; without it
        // a long file name would force the whole group wider.
        return {metrics.horizontalAdvance(QStringLiteral("MMMM…")), lines() * metrics.lineSpacing()};
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        // The line count is taken before and after the new break, because the height hint depends
        // on it alone. Asking for a new layout at every resize would cause needless passes.
        const int before = lines();
        relayout();
        if (lines() != before) updateGeometry();
    }

private:
    // The line break that relayout inserts is the only record of the line count, so this must be
    // read after relayout to be current.
    int lines() const { return text().contains(QLatin1Char('\n')) ? 2 : 1; }

    // Chooses the visible text for the current width. A name that fits, or a label that has no
    // width yet, shows the name whole. Otherwise QTextLayout finds how much fits on the first
    // line, and the rest goes on a second line, elided in the middle.
    void relayout()
    {
        const int width = contentsRect().width();
        const QFontMetrics metrics(font());
        QString shown = name_;
        if (width > 0 && metrics.horizontalAdvance(name_) > width) {
            QTextLayout layout(name_, font());
            QTextOption option;
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            layout.setTextOption(option);
            layout.beginLayout();
            QTextLine first = layout.createLine();
            first.setLineWidth(width);
            layout.endLayout();
            // The index just past the first line. If 20 of 50 characters fit, end is 20, and the
            // remaining 30 are elided to the same width. If no line could be made, or it took the
            // entire name, there is nothing to carry over and the name is elided on a single line
            // instead.
            const int end = first.isValid() ? first.textStart() + first.textLength() : 0;
            if (end > 0 && end < name_.size())
                shown = name_.left(end).trimmed() + QLatin1Char('\n') +
                        metrics.elidedText(name_.mid(end).trimmed(), Qt::ElideMiddle, width);
            else
                shown = metrics.elidedText(name_, Qt::ElideMiddle, width);
        }
        // Setting the text of a label asks for a new layout, which can lead back here through
        // resizeEvent, so an unchanged text is not set again.
        if (text() != shown) setText(shown);
    }

    QString name_;
};

// The platform's file dialog, offering every picture format the image reader can decode.
QString chooseImageFile(QWidget* parent)
{
    QStringList patterns;
    // Builds one pattern per format, such as "*.png"; joined with spaces they form a single filter
    // entry in the dialog.
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return QFileDialog::getOpenFileName(parent, QStringLiteral("Choose Image"), folder,
                                        QStringLiteral("Images (%1)").arg(patterns.join(QLatin1Char(' '))));
}

} // namespace

// The rows start with only their feed set; buildFeedRow fills in the widget pointers. All controls
// must exist before the closing refresh, because the refresh methods use them without null checks.
VideoFeedsGroup::VideoFeedsGroup(VideoFeeds& feeds, const ClockController& hub, QWidget* parent)
    : QGroupBox(QStringLiteral("Video Feeds"), parent), feeds_(feeds),
      chooser_(chooseImageFile), rows_{{VideoFeed::analog}, {VideoFeed::digital}, {VideoFeed::image}}
{
    // The title reads as a section heading like those of the other tabs; the content keeps the
    // body weight (fonts pass from a widget to its children).
    setFont(style::subheadline());
    auto* frame = column(this, 0);
    // The platform's group frame keeps its own margins; these keep the content off the border.
    frame->setContentsMargins(12, 10, 12, 12);
    auto* content = new QWidget(this);
    QFont body = QApplication::font();
    body.setWeight(QFont::Normal);
    content->setFont(body);
    frame->addWidget(content);

    auto* layout = column(content, 12);
    for (std::size_t i = 0; i < std::size(rows_); ++i) {
        if (i > 0) layout->addWidget(style::separatorLine(content));
        // The row is passed by reference so that the widgets built here are stored in rows_, where
        // refreshFeeds finds them. Separators go before every row but the first: three rows, two
        // lines.
        layout->addWidget(buildFeedRow(rows_[i]));
    }
    layout->addWidget(buildImageControls());

    auto* caption = style::footnoteLabel(content);
    caption->setText(QStringLiteral("The feeds are published as PipeWire video sources that other programs "
                                    "on this computer can receive."));
    layout->addWidget(caption);

    connect(&hub, &ClockController::viewChanged, this, [this] {
        // The prompt and its field follow the controller even while the tab is out of view.
        refreshPrompt();
        if (isVisible()) refresh();
    });
    refresh();
}

QWidget* VideoFeedsGroup::buildFeedRow(FeedRow& row)
{
    // The parent given here is provisional: adding the box to the content's layout moves it under
    // the content widget, from which it takes the body font instead of the group's heading font.
    // The image controls work the same way.
    auto* box = new QWidget(this);
    auto* layout = column(box, 6);
    const QString name = text(rawText(row.feed));
    const VideoFeed feed = row.feed;

    row.enabled = new QCheckBox(name, box);
    connect(row.enabled, &QCheckBox::clicked, this, [this, feed](bool on) { feeds_.setEnabled(feed, on); });
    layout->addWidget(row.enabled);

    row.flipped = new QCheckBox(QStringLiteral("Flip vertically"), box);
    // Each row has the same visible "Flip vertically" label, so the accessible name adds the feed
    // to tell them apart.
    row.flipped->setAccessibleName(QStringLiteral("Flip ") + name + QStringLiteral(" vertically"));
    connect(row.flipped, &QCheckBox::clicked, this, [this, feed](bool on) { feeds_.setFlipped(feed, on); });
    layout->addWidget(row.flipped);

    row.status = style::footnoteLabel(box);
    row.status->setTextFormat(Qt::PlainText);
    layout->addWidget(row.status);
    return box;
}

QWidget* VideoFeedsGroup::buildImageControls()
{
    auto* box = new QWidget(this);
    auto* layout = column(box, 10);

    imageHint_ = style::footnoteLabel(box);
    imageHint_->setText(QStringLiteral("Choose an image to start this feed."));
    layout->addWidget(imageHint_);

    pictureRow_ = new QWidget(box);
    auto* picture = new QHBoxLayout(pictureRow_);
    picture->setContentsMargins(0, 0, 0, 0);
    picture->setSpacing(10);
    thumbnail_ = new QLabel(pictureRow_);
    thumbnail_->setFixedSize(thumbnailBox);
    thumbnail_->setAlignment(Qt::AlignCenter);
    picture->addWidget(thumbnail_, 0, Qt::AlignVCenter);
    // refreshImage casts filename_ back to FilenameLabel, as the header knows it only as a QLabel.
    // Whatever is created here must stay of that class.
    filename_ = new FilenameLabel(pictureRow_);
    picture->addWidget(filename_, 1, Qt::AlignVCenter);
    layout->addWidget(pictureRow_);

    presets_ = borderedButton(QStringLiteral("Image Presets"), box);
    presetMenu_ = new QMenu(presets_);
    presets_->setMenu(presetMenu_);
    auto* presetsRow = new QHBoxLayout;
    presetsRow->addWidget(presets_);
    presetsRow->addStretch(1);
    layout->addLayout(presetsRow);

    auto* chooseRow = new QHBoxLayout;
    chooseRow->setSpacing(8);
    auto* choose = borderedButton(QStringLiteral("Choose Image…"), box);
    connect(choose, &QPushButton::clicked, this, &VideoFeedsGroup::chooseImage);
    chooseRow->addWidget(choose);
    remove_ = borderedButton(QStringLiteral("Remove Image"), box);
    // Destructive: the label is drawn in the error colour.
    QPalette removePalette = remove_->palette();
    removePalette.setColor(QPalette::ButtonText, style::errorText(remove_));
    remove_->setPalette(removePalette);
    connect(remove_, &QPushButton::clicked, this, [this] { feeds_.removeStillImage(); });
    chooseRow->addWidget(remove_);
    chooseRow->addStretch(1);
    layout->addLayout(chooseRow);

    saveAsPreset_ = borderedButton(QStringLiteral("Save Image as Preset…"), box);
    connect(saveAsPreset_, &QPushButton::clicked, this, [this] { feeds_.beginSaveImagePreset(); });
    auto* saveRow = new QHBoxLayout;
    saveRow->addWidget(saveAsPreset_);
    saveRow->addStretch(1);
    layout->addLayout(saveRow);

    imageError_ = style::footnoteLabel(box, true);
    imageError_->setTextFormat(Qt::PlainText);
    layout->addWidget(imageError_);

    // The prompt is a separate window and so is not added to this layout. It has to be built
    // before the first refresh, which reads both prompt_ and presetName_.
    prompt_ = buildPrompt();
    return box;
}

// Builds the name prompt without showing it; refreshPrompt opens and hides it as the controller's
// state demands. The buttons only accept or reject the dialog, and the dialog's own signals then
// save or cancel, so each way of closing it ends in one of two calls.
QDialog* VideoFeedsGroup::buildPrompt()
{
    auto* dialog = new QDialog(this);
    dialog->setWindowTitle(QStringLiteral("Save Image as Preset"));
    dialog->setWindowModality(Qt::WindowModal);
    QFont body = QApplication::font();
    body.setWeight(QFont::Normal);
    dialog->setFont(body);
    auto* layout = new QVBoxLayout(dialog);
    layout->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("Save Image as Preset"), dialog);
    title->setFont(style::subheadline());
    layout->addWidget(title);
    presetName_ = new QLineEdit(dialog);
    presetName_->setPlaceholderText(QStringLiteral("Preset name"));
    presetName_->setAccessibleName(QStringLiteral("Preset name"));
    presetName_->setMinimumWidth(280);
    // textEdited reports typing only. The text that refreshPrompt sets is not sent back to the
    // controller as if the operator had entered it.
    connect(presetName_, &QLineEdit::textEdited, this,
            [this](const QString& name) { feeds_.setImagePresetName(name); });
    layout->addWidget(presetName_);
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    QPushButton* save = buttons->addButton(QStringLiteral("Save"), QDialogButtonBox::AcceptRole);
    // An auto-default button becomes the default when it has focus, so Enter on Cancel would press
    // it. Turning that off keeps Save as the button Enter triggers.
    cancel->setAutoDefault(false);
    save->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // Closing the window counts as Cancel.
    connect(dialog, &QDialog::accepted, this, [this] { feeds_.saveImagePreset(); });
    connect(dialog, &QDialog::rejected, this, [this] { feeds_.cancelSaveImagePreset(); });
    return dialog;
}

// A failure wins over any size. A feed with a fixed frame size reports that and ignores imageSize;
// only one without it uses the picture's, so a 640 by 480 picture gives "640 × 480". With neither
// size the result is empty, and refreshFeeds hides the line.
QString VideoFeedsGroup::statusText(VideoFeed feed, bool failed, std::optional<QSize> imageSize)
{
    if (failed) return QStringLiteral("Could not start this video feed.");
    const auto size = fixedFrameSize(feed);
    const std::optional<QSize> frame = size ? std::optional<QSize>(size->toSize()) : imageSize;
    if (!frame) return {};
    return QString::number(frame->width()) + QStringLiteral(" × ") + QString::number(frame->height());
}

void VideoFeedsGroup::showEvent(QShowEvent* event)
{
    QGroupBox::showEvent(event);
    refresh(); // changes made while another tab was shown
}

void VideoFeedsGroup::refresh()
{
    refreshFeeds();
    refreshImage();
    refreshPrompt();
}

void VideoFeedsGroup::refreshFeeds()
{
    const auto& failures = feeds_.failures();
    const StillImage* image = feeds_.stillImage();
    // The size is copied out of the picture; without a picture it stays empty, which statusText
    // takes as nothing to report.
    const std::optional<QSize> imageSize = image ? std::optional<QSize>(image->frame.size()) : std::nullopt;
    for (FeedRow& row : rows_) {
        setCheck(row.enabled, feeds_.enabled(row.feed));
        setCheck(row.flipped, feeds_.flipped(row.feed));

        const bool failed = failures.count(row.feed) > 0;
        const auto failure = feeds_.failureLine(row.feed);
        // The feeds' own failure line takes precedence; statusText supplies the general failure
        // wording or the frame size when there is none.
        const QString status = failure ? *failure : statusText(row.feed, failed, imageSize);
        setLabelText(row.status, status);
        setShown(row.status, !status.isEmpty());
        // The colour is changed only when the error state flips, not at every refresh. The flag
        // must be updated along with the style, or the two drift apart.
        if (row.statusIsError != failed) {
            row.statusIsError = failed;
            if (failed)
                style::setError(row.status);
            else
                style::setSecondary(row.status);
        }
    }
}

void VideoFeedsGroup::refreshImage()
{
    const StillImage* image = feeds_.stillImage();
    const bool imageFeedOn = feeds_.enabled(VideoFeed::image);
    // The hint is for a feed that is switched on but has nothing to send; with the feed off, a
    // missing picture needs no remark.
    setShown(imageHint_, !image && imageFeedOn);
    setShown(pictureRow_, image != nullptr);
    setShown(remove_, image != nullptr);
    setShown(saveAsPreset_, image != nullptr);

    const std::optional<QUuid> picture = image ? std::optional<QUuid>(image->id) : std::nullopt;
    // Pictures are compared by id, so the scaling below runs only when the picture changes or goes
    // away, not on each viewChanged.
    if (picture != shownPicture_) {
        shownPicture_ = picture;
        if (image) {
            // Scaled once per picture, at the screen's pixel density, to fit the box.
            const qreal ratio = devicePixelRatioF();
            // A 1600 by 800 picture becomes 56 by 28 at ratio 1. At ratio 2 the box counts as 112
            // by 96 pixels and the result is 112 by 56.
            QPixmap pixmap = QPixmap::fromImage(image->frame.scaled(
                (QSizeF(thumbnailBox) * ratio).toSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
            // Tells Qt that the extra pixels are density, not size. Without it, the 112 pixel wide
            // result would be drawn at twice the intended width and cropped by the fixed label.
            pixmap.setDevicePixelRatio(ratio);
            thumbnail_->setPixmap(pixmap);
            static_cast<FilenameLabel*>(filename_)->setName(image->filename);
        } else {
            thumbnail_->clear();
            static_cast<FilenameLabel*>(filename_)->setName({});
        }
    }

    // menuPresets_ starts without a value, which differs even from an empty list, so the first
    // refresh builds the menu when no presets are saved.
    if (menuPresets_ != feeds_.customImagePresets()) rebuildPresetMenu();

    const auto& error = feeds_.stillImageError();
    setLabelText(imageError_, error.value_or(QString()));
    setShown(imageError_, error.has_value());
}

// Makes the dialog follow the controller. The field is written only when its text differs, since
// setText moves the cursor to the end and would disturb typing in the middle of a name.
void VideoFeedsGroup::refreshPrompt()
{
    const bool showing = feeds_.showingImagePresetName();
    if (showing && presetName_->text() != feeds_.imagePresetName())
        presetName_->setText(feeds_.imagePresetName());
    // Accepting the dialog hides it before the save is requested. If the controller still wants a
    // name afterwards, the states differ here and the prompt opens again.
    if (prompt_->isVisible() == showing) return;
    if (showing) {
        presetName_->selectAll();
        presetName_->setFocus();
        // open returns at once, unlike exec, so this handler of viewChanged does not wait for the
        // operator's answer.
        prompt_->open();
    } else {
        // Closed by the controller: hide without reporting a Cancel back to it.
        const QSignalBlocker quiet(prompt_);
        prompt_->hide();
    }
}

void VideoFeedsGroup::rebuildPresetMenu()
{
    // Recorded first, because it is both what the loop below lists and what refreshImage compares
    // against to decide on the next rebuild.
    menuPresets_ = feeds_.customImagePresets();
    // Clearing deletes the actions the menu owns, and their connections go with them, so old
    // entries do not pile up.
    presetMenu_->clear();
    presetMenu_->addSection(QStringLiteral("Built-in"));
    for (BuiltInImage image : allCases<BuiltInImage>()) {
        QAction* action = presetMenu_->addAction(menuText(text(rawText(image))));
        connect(action, &QAction::triggered, this, [this, image] { feeds_.loadBuiltInImage(image); });
    }
    if (menuPresets_->isEmpty()) return;
    presetMenu_->addSection(QStringLiteral("My Presets"));
    for (const QString& name : *menuPresets_) {
        QAction* action = presetMenu_->addAction(menuText(name));
        // The name is captured by value: the list it comes from is replaced at the next rebuild.
        connect(action, &QAction::triggered, this, [this, name] { feeds_.loadPresetImage(name); });
    }
}

void VideoFeedsGroup::chooseImage()
{
    // An empty chooser counts as a cancelled one. The top-level window is passed as parent, so the
    // dialog belongs to the whole window and not just to this group.
    const QString path = chooser_ ? chooser_(window()) : QString();
    if (path.isEmpty()) return; // cancelled: nothing to say
    feeds_.importImage(path);
}

} // namespace tarnwick
