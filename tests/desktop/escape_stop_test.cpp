// Escape presses reach a running command through the watch, whenever they come.

#include "main_window/viewer_window.h"
#include "support/mesh_text.h"
#include "widgets/drawing_surface.h"
#include "desktop/escape_watch.h"
#include "desktop/user_dialogs.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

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
        if (onLook)
            onLook(looks);
        seen = seen || (armed && looks == pressBeforeLook);
        return seen;
    }
    std::optional<std::uint32_t> pressTime() const override
    {
        return seen ? std::optional<std::uint32_t>(pressedAt) : std::nullopt;
    }
    void disarm() override { armed = false; }

    int pressBeforeLook = 0;
    std::uint32_t pressedAt = 0; // on the clock of the toolkit's input events
    std::function<void(int)> onLook;
    int looks = 0;
    bool armed = false;
    bool seen = false;
};

// The viewer on a file of many blocks to read (the sample, then zeros up to
// 48 MB), its presses scripted.
struct EscapeStop : ::testing::Test {
    TempMesh file{"GEOM 3 1\n0 0 0\n10 20 30\n5 5 5\n0 1 2\n"};
    ScriptedWatch* scripted = new ScriptedWatch; // owned by the dialogs
    ScriptedWatch& watch = *scripted;
    ToolkitDialogs dialogs{std::unique_ptr<EscapeWatch>(scripted)};
    std::unique_ptr<ViewerWindow> window;

    ViewerWindow& open()
    {
        std::filesystem::resize_file(file.path(), 48 << 20);
        window = std::make_unique<ViewerWindow>(dialogs, QStringList{QString::fromStdString(file.path())});
        window->show();
        QApplication::processEvents();
        return *window;
    }
};

TEST_F(EscapeStop, EveryPressStopsTheCommandAtTheNextLook)
{
    ViewerWindow& viewer = open();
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

// Clicks and keys made during a command that Escape stops are dropped, by
// their time: made before the press, they were meant for the stopped command.
// What comes after the press is handled as ever.
TEST_F(EscapeStop, InputQueuedBeforeTheStoppingPressIsDropped)
{
    ViewerWindow& viewer = open();
    auto* quick = viewer.findChild<QPushButton*>("cmdQuick");
    auto* clear = viewer.findChild<QPushButton*>("cmdClear");
    QWindow* window = viewer.windowHandle();
    ASSERT_NE(window, nullptr);
    const auto queueClick = [&](QPushButton* button, ulong at) {
        const QPointF local = button->mapTo(&viewer, QPointF(button->rect().center()));
        const QPointF global = viewer.mapToGlobal(local);
        QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
            window, at, local, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
        QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
            window, at + 40, local, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
    };
    const auto queueKey = [&](int key, Qt::KeyboardModifiers modifiers, ulong at) {
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
            window, at, QEvent::KeyPress, key, modifiers);
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
            window, at + 30, QEvent::KeyRelease, key, modifiers);
    };
    const auto panels = [&] {
        std::vector<QImage> pictures;
        for (const DrawingSurface* panel : viewer.panels())
            pictures.push_back(panel->picture());
        return pictures;
    };

    // During the read: Clear clicked, Alt+S and Alt+C pressed, then Escape.
    watch.pressedAt = 50000;
    watch.pressBeforeLook = 4;
    watch.onLook = [&](int look) {
        if (look == 2) {
            queueClick(clear, 41000);
            queueKey(Qt::Key_S, Qt::AltModifier, 42000);
            queueKey(Qt::Key_C, Qt::AltModifier, 43000);
        }
    };
    quick->click();
    watch.onLook = nullptr;
    const int looks = watch.looks;
    ASSERT_EQ(looks, 4);
    const std::vector<QImage> stopped = panels();
    QTest::qWait(300); // a shortcut clicks its button after a moment
    EXPECT_TRUE(panels() == stopped) << "input queued before the stop was run after it";
    EXPECT_EQ(watch.looks, looks) << "a command queued before the stop ran";

    // Made after the press: handled.
    queueClick(clear, 51000);
    QTest::qWait(300);
    EXPECT_FALSE(panels() == stopped) << "a click after the stop was dropped";
}

} // namespace
