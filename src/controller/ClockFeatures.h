#pragma once
// The clock hub and every feature built on it, made in the order they depend on one another and
// taken apart in the reverse order (each feature stops its own tasks first). What the main window,
// and the program without one, own for as long as they run.
#include "controller/Appearance.h"
#include "controller/ClockController.h"
#include "controller/ClockSyncWatch.h"
#include "controller/OSCLink.h"
#include "controller/OutputSettings.h"
#include "controller/SettingsFiles.h"
#include "controller/SidebarState.h"
#include "controller/TimecodeChase.h"
#include "controller/TimecodeSender.h"
#include "controller/TimedMessages.h"
#include "controller/VideoFeeds.h"
#include "controller/WebView.h"

namespace tarnwick {

class PreferencesStore;
class TimeSource;

struct ClockFeatures {
    ClockFeatures(PreferencesStore& store, const TimeSource& time);
    ClockFeatures(const ClockFeatures&) = delete;
    ClockFeatures& operator=(const ClockFeatures&) = delete;

    ClockController hub;
    ClockSyncWatch clockSync;
    Appearance appearance;
    OSCLink osc;
    TimedMessages timed;
    VideoFeeds feeds;
    TimecodeSender timecode;
    TimecodeChase chase;
    OutputSettings output;
    WebView web;
    SidebarState sidebar;
    SettingsFiles files;
};

} // namespace tarnwick
