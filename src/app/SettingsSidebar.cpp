/*
 * Builds the sidebar as one column: header with the tab picker, update banner, scroll area and
 * time readout. The selected tab lives in features_.sidebar, not here; the picker writes it there
 * and showSelectedTab() reads it back, so a change from elsewhere takes the same path. All four
 * pages are built up front, and shownPage_ records which one the scroll area holds. refresh() runs
 * once per display frame, catches a tab changed outside the picker, then passes the frame's
 * reading on to the parts that show it.
 */
#include "app/SettingsSidebar.h"

#include "app/AppStyle.h"
#include "app/AppearanceTab.h"
#include "app/ChaseControls.h"
#include "app/HeadingLabel.h"
#include "app/OSCTab.h"
#include "app/SegmentedControl.h"
#include "app/SettingsTab.h"
#include "app/SidebarGeometry.h"
#include "app/TimeReadout.h"
#include "app/TimeTab.h"
#include "app/UpdateNotices.h"
#include "controller/ClockFeatures.h"

#include <QCheckBox>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tarnwick {
namespace {

// Half of the 40 shared by both sides, so 20 on the left and 20 on the right.
constexpr int inset = int(sidebar::contentInset / 2); // each side

} // namespace

SettingsSidebar::SettingsSidebar(ClockFeatures& features, UpdateChecker* updates, QWidget* parent)
    : QWidget(parent), features_(features)
{
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Header: title and tab picker.
    auto* header = new QWidget(this);
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(inset, 16, inset, 16);
    headerLayout->setSpacing(10);
    auto* title = new HeadingLabel(QStringLiteral("Tarnwick"), header);
    title->setFont(style::sidebarTitle());
    headerLayout->addWidget(title);
    QStringList names;
    for (const auto& [tab, text] : EnumCases<SidebarState::Tab>::list)
        names << QString::fromUtf8(text.data(), qsizetype(text.size()));
    tabs_ = new SegmentedControl(QStringLiteral("Settings tab"), names, header);
    connect(tabs_, &SegmentedControl::activated, this, [this](int index) {
        features_.sidebar.setSelectedTab(allCases<SidebarState::Tab>()[std::size_t(index)]);
        showSelectedTab();
    });
    headerLayout->addWidget(tabs_);
    layout->addWidget(header);

    // The banner, with its own divider line, only while an offer stands.
    bannerBlock_ = new QWidget(this);
    auto* bannerLayout = new QVBoxLayout(bannerBlock_);
    bannerLayout->setContentsMargins(0, 0, 0, 0);
    bannerLayout->setSpacing(0);
    bannerLayout->addWidget(style::separatorLine(bannerBlock_));
    banner_ = new UpdateBanner(updates, bannerBlock_);
    banner_->setContentsMargins(inset, 0, inset, 0);
    bannerLayout->addWidget(banner_);
    bannerBlock_->hide();
    layout->addWidget(bannerBlock_);

    layout->addWidget(style::separatorLine(this));
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    scroll_->setAccessibleName(QStringLiteral("Settings"));
    // The stretch factor gives spare height to the scroll area, which keeps the readout at the
    // foot.
    layout->addWidget(scroll_, 1);

    // The time tab comes first because the chase controls take it in their constructor and then
    // hand it their switch and details to lay out.
    time_ = new TimeTab(features_.hub);
    chase_ = new ChaseControls(features_.chase, time_);
    time_->addBesideMode(chase_->chaseSwitch(), chase_->details());
    appearance_ = new AppearanceTab(features_.appearance, features_.hub);
    settings_ = new SettingsTab(features_, updates);
    osc_ = new OSCTab(features_.osc, features_.timed, features_.hub);
    // The order must match the numeric values of SidebarState::Tab, since showSelectedTab() uses
    // int(selectedTab()) as the index into this list.
    pages_ = {page(time_), page(appearance_), page(settings_), page(osc_)};

    layout->addWidget(style::separatorLine(this));
    readout_ = new TimeReadout(features_.clockSync, this);
    layout->addWidget(readout_);

    // shownPage_ is still -1 here, so this first call always installs a page.
    showSelectedTab();
}

QWidget* SettingsSidebar::page(QWidget* content)
{
    // Each page keeps its widgets while another is shown; the scroll area holds only the visible one.
    auto* holder = new QWidget(this);
    holder->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(inset, 16, inset, 16);
    layout->setSpacing(0);
    layout->addWidget(content);
    holder->hide();
    return holder;
}

void SettingsSidebar::showSelectedTab()
{
    const int index = int(features_.sidebar.selectedTab());
    tabs_->setCurrent(index);
    // Stops after the picker has been synchronised, so repeated calls for the same tab leave the
    // page and its scroll position alone.
    if (index == shownPage_) return;
    if (scroll_->widget()) {
        // QScrollArea::setWidget() deletes the widget it replaces, so the old page is taken out
        // first. That leaves it without a parent, and handing it back to the sidebar keeps it
        // owned until it is shown again.
        QWidget* previous = scroll_->takeWidget();
        previous->hide();
        previous->setParent(this);
    }
    shownPage_ = index;
    QWidget* next = pages_.value(index);
    scroll_->setWidget(next);
    next->show();
}

void SettingsSidebar::refresh(const ClockTime::Reading& reading)
{
    if (int(features_.sidebar.selectedTab()) != shownPage_) showSelectedTab();
    readout_->refresh(reading);
    banner_->refresh(features_.hub.clock().isLive(), reading);
    // isVisibleTo() tells whether the banner would show if its block did. Plain isVisible() is
    // false while the block is hidden, so the block could never come back.
    const bool bannerShown = banner_->isVisibleTo(bannerBlock_);
    if (bannerBlock_->isVisibleTo(this) != bannerShown) bannerBlock_->setVisible(bannerShown);
    // Of the four tabs, only the time tab and the chase controls inside it are refreshed per
    // frame, and only while on screen.
    if (shownPage_ == int(SidebarState::Tab::time)) {
        time_->refresh(reading);
        chase_->refresh();
    }
}

} // namespace tarnwick
