#include "app/SettingsTab.h"

#include "app/Buttons.h"
#include "app/SettingsFileControls.h"
#include "app/TimecodeGroup.h"
#include "app/UpdatesToggle.h"
#include "app/VideoFeedsGroup.h"
#include "app/WebViewGroup.h"
#include "controller/ClockFeatures.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarnwick {
namespace {

// An empty slot takes no room and no spacing until something is put in it.
QVBoxLayout* slot(QVBoxLayout* page, int spacing)
{
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    page->addLayout(layout);
    return layout;
}

} // namespace

SettingsTab::SettingsTab(ClockFeatures& features, UpdateChecker* updates, QWidget* parent) : QWidget(parent)
{
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(16);
    videoFeeds_ = slot(page, 12);
    settingsFile_ = slot(page, 8);
    updates_ = slot(page, 8);
    const ClockController& hub = features.hub;
    videoFeeds_->addWidget(new VideoFeedsGroup(features.feeds, hub, this));
    // The web view's group sits with the other ways the clock leaves the program.
    page->insertWidget(1, new WebViewGroup(features.web, hub, this));
    videoFeeds_->addWidget(new TimecodeGroup(features.timecode, hub, this));
    settingsFile_->addWidget(new SettingsFileControls(features.files, hub, this));
    updates_->addWidget(new UpdatesToggle(updates, this));

    about_ = borderedButton(QStringLiteral("About Tarnwick"), this);
    connect(about_, &QPushButton::clicked, this, &SettingsTab::aboutRequested);
    auto* aboutRow = new QHBoxLayout;
    aboutRow->addWidget(about_);
    aboutRow->addStretch(1);
    page->addLayout(aboutRow);
    page->addStretch(1);
}

} // namespace tarnwick
