// The sequence every reading command shares, on its own.

#include "desktop/command_runner.h"
#include "desktop/escape_watch.h"
#include "desktop/user_dialogs.h"
#include "support/mesh_text.h"

#include <QApplication>
#include <QStringList>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

class ArmedWatch final : public EscapeWatch {
public:
    explicit ArmedWatch(bool& armed) : armed_(armed) {}
    void arm() override { armed_ = true; }
    bool pressed() override { return false; }
    void disarm() override { armed_ = false; }

private:
    bool& armed_;
};

// A sink that gives up at its first group, as one out of memory would.
class ThrowingSink final : public mesh::MeshSink {
public:
    mesh::ReadMode chooseMode(const mesh::GroupHeader&) override { throw std::runtime_error("no memory"); }
};

class CountingSink final : public mesh::MeshSink {
public:
    mesh::ReadMode chooseMode(const mesh::GroupHeader&) override { return mesh::ReadMode::Points; }
};

class CommandRunnerTest : public ::testing::Test {
protected:
    TempMesh goodMesh{"GEOM 3 1\n0 0 0\n1 0 0\n0 1 0\n0 1 2\n"};
    TempMesh badMesh{"GEOM 3 1\n0 0 0\nx 0 0\n0 1 0\n0 1 2\n"};
    QString good = QString::fromStdString(goodMesh.path());
    QString bad = QString::fromStdString(badMesh.path());
};

// A read that throws leaves the Escape watch as it found it, and the reader
// without a stop check that points into the ended command.
TEST_F(CommandRunnerTest, AReadThatThrowsLeavesNoWatchArmed)
{
    bool armed = false;
    ToolkitDialogs dialogs(std::make_unique<ArmedWatch>(armed));
    const CommandRunner runner(dialogs);
    mesh::MeshGroupReader reader;
    ThrowingSink throwing;
    EXPECT_THROW(runner.run(nullptr, good, reader, throwing, Ending::Silent), std::runtime_error);
    EXPECT_FALSE(armed);
    EXPECT_FALSE(CommandRunner::busy());
    // The same reader reads on afterwards.
    CountingSink counting;
    EXPECT_TRUE(runner.run(nullptr, good, reader, counting, Ending::Silent));
    EXPECT_FALSE(armed);
}

class RecordingMessages final : public UserDialogs {
public:
    void message(QWidget*, const QString& text) override { boxes.append(text); }
    void beep() override { ++beeps; }
    std::optional<QString> chooseMeshFile(QWidget*) override { return std::nullopt; }
    QStringList boxes;
    int beeps = 0;
};

// Quiet faults nest: the inner one reports while it lives, then the outer one
// again, and only past both do faults go to the box and commands beep.
TEST_F(CommandRunnerTest, QuietFaultsNest)
{
    RecordingMessages dialogs;
    const CommandRunner runner(dialogs);
    mesh::MeshGroupReader reader;
    CountingSink sink;
    QStringList outer, inner;
    {
        const CommandRunner::QuietFaults outerQuiet([&](const QString& text) { outer.append(text); });
        {
            const CommandRunner::QuietFaults innerQuiet([&](const QString& text) { inner.append(text); });
            runner.run(nullptr, bad, reader, sink, Ending::Beep);
        }
        runner.run(nullptr, bad, reader, sink, Ending::Beep);
        runner.run(nullptr, good, reader, sink, Ending::Beep);
    }
    EXPECT_EQ(inner.size(), 1);
    EXPECT_EQ(outer.size(), 1);
    EXPECT_TRUE(dialogs.boxes.isEmpty());
    EXPECT_EQ(dialogs.beeps, 0);
    runner.run(nullptr, bad, reader, sink, Ending::Beep);
    runner.run(nullptr, good, reader, sink, Ending::Beep);
    EXPECT_EQ(dialogs.boxes.size(), 1);
    EXPECT_EQ(dialogs.beeps, 1);
    EXPECT_TRUE(dialogs.boxes.value(0).startsWith("Line 3")) << dialogs.boxes.value(0).toStdString();
}

} // namespace
