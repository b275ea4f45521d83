#pragma once
// The main window over a memory store and a manual time source (16 December 2026, UTC), and a
// way to reach its widgets by accessible name, as assistive technology and an operator would.
#include "app/ClockWindow.h"
#include "clock/Calendar.h"
#include "clock/TimeSource.h"
#include "controller/ClockFeatures.h"
#include "preferences/PreferencesStore.h"

#include "TestDay.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QStandardPaths>
#include <QWidget>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

// Failures print texts, not UTF-16 code units.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace tarnwick::apptest {

using test::t0;
using test::wallAt;

// The name assistive technology hears: the accessible name, or a button's own text.
inline QString spokenName(QWidget* widget)
{
    if (!widget->accessibleName().isEmpty()) return widget->accessibleName();
    if (auto* b = qobject_cast<QAbstractButton*>(widget)) return b->text();
    return {};
}

// The one widget of type T under `root` with this accessible name (visible or not); fails the
// test when there is none or more than one.
template <class T = QWidget> T* named(QWidget* root, const QString& name)
{
    T* found = nullptr;
    int count = 0;
    for (T* widget : root->findChildren<T*>()) {
        if (spokenName(widget) == name) {
            found = widget;
            ++count;
        }
    }
    EXPECT_EQ(count, 1) << "widgets named \"" << name.toStdString() << "\"";
    return count == 1 ? found : nullptr;
}

// What a label puts on screen, as assistive technology reads it: the text itself, or, when Qt
// takes the text for markup, what that markup renders ("<b>x</b>" shows as "x").
inline QString renderedText(QLabel* label)
{
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(label);
    return spoken ? spoken->text(QAccessible::Name) : QString();
}

// A visible button showing this text (segments and push buttons).
inline QAbstractButton* button(QWidget* root, const QString& text)
{
    QAbstractButton* found = nullptr;
    int count = 0;
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>())
        if (b->isVisible() && (b->text() == text || b->accessibleName() == text)) {
            found = b;
            ++count;
        }
    EXPECT_EQ(count, 1) << "visible buttons \"" << text.toStdString() << "\"";
    return count == 1 ? found : nullptr;
}

class AppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::useUtc();
        QStandardPaths::setTestModeEnabled(true);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void TearDown() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // The window shown with the wall clock at a time of day; its display timer is stopped so
    // only frame() draws, from the manual clock.
    void open(double wallSeconds = 14 * 3600.0, UpdateChecker* updates = nullptr)
    {
        time = std::make_unique<ManualTimeSource>(t0, wallAt(wallSeconds));
        window = std::make_unique<ClockWindow>(store, *time, updates);
        window->features().clockSync.setSource(clockSync); // a synchronised clock unless a test says not
        QObject::connect(&window->features().hub, &ClockController::eventReported,
                         [this](ClockTime::Event e, double s) { events.emplace_back(e, s); });
        window->show();
        window->displayTimer().stop();
        QApplication::processEvents();
        frame();
    }

    void frame()
    {
        window->content()->tick();
        QApplication::processEvents();
    }

    ClockFeatures& features() { return window->features(); }
    ClockController& controller() { return window->features().hub; }
    QWidget* root() { return window.get(); }
    void selectTab(const char* name)
    {
        QAbstractButton* tab = button(root(), QString::fromUtf8(name));
        ASSERT_TRUE(tab);
        tab->click();
        frame();
    }

    MemoryStore store;
    std::unique_ptr<ManualTimeSource> time;
    ManualClockSync clockSync;
    std::vector<std::pair<ClockTime::Event, double>> events;
    std::unique_ptr<ClockWindow> window; // last: goes first
};

} // namespace tarnwick::apptest
