// Escape presses reach a running command through the watch, whenever they come.

#include "main_window/viewer_window.h"
#include "support/mesh_text.h"
#include "desktop/escape_watch.h"
#include "desktop/user_dialogs.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// A window system's queue of presses: one press arrives just before a given
// look, and stays seen, as a queued event does, until the watch is disarmed.
class ScriptedWatch final : public EscapeWatch {
public:
    void arm() override
    {
        armed = true;
        seen = false;
        looks = 0;
    }
    bool pressed() override
    {
        ++looks;
        seen = seen || (armed && looks == pressBeforeLook);
        return seen;
    }
    void disarm() override { armed = false; }

    int pressBeforeLook = 0;
    int looks = 0;
    bool armed = false;
    bool seen = false;
};

TEST(EscapeStop, EveryPressStopsTheCommandAtTheNextLook)
{
    // Many blocks to read: the sample, then zeros up to 48 MB.
    TempMesh file("GEOM 3 1\n0 0 0\n10 20 30\n5 5 5\n0 1 2\n");
    std::filesystem::resize_file(file.path(), 48 << 20);
    auto owned = std::make_unique<ScriptedWatch>();
    ScriptedWatch& watch = *owned;
    ToolkitDialogs dialogs(std::move(owned));
    ViewerWindow viewer(dialogs, {QString::fromStdString(file.path())});
    viewer.show();
    QApplication::processEvents();
    auto* quick = viewer.findChild<QPushButton*>("cmdQuick");

    quick->click(); // no press: the whole file
    const int wholeRead = watch.looks;
    ASSERT_GT(wholeRead, 25);
    EXPECT_FALSE(watch.armed);
    for (int press = 1; press <= 20; ++press) {
        watch.pressBeforeLook = press;
        quick->click();
        EXPECT_EQ(watch.looks, press) << "the press before look " << press << " did not stop the read there";
        EXPECT_FALSE(watch.armed);
    }

    // The stopping press, queued meanwhile in the toolkit, goes no further;
    // the next Escape does.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    QKeyEvent again(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    struct Seen : QObject {
        int escapes = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            escapes += e->type() == QEvent::KeyPress;
            return false;
        }
    } seen;
    quick->installEventFilter(&seen);
    QApplication::sendEvent(quick, &press);
    QApplication::sendEvent(quick, &release);
    EXPECT_EQ(seen.escapes, 0);
    QApplication::sendEvent(quick, &again);
    EXPECT_EQ(seen.escapes, 1);
}

} // namespace
