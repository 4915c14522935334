#include "desktop/command_runner.h"

#include "desktop/user_dialogs.h"

#include <QCursor>
#include <QFile>
#include <QGuiApplication>

#include <chrono>
#include <utility>

namespace {

int running = 0;
std::function<void(const QString&)> quietReport; // empty: faults go to the box

struct Running {
    Running() { ++running; }
    ~Running() { --running; }
};

// The user's stop is watched for exactly as long as the read runs, also
// when the read throws.
class ReadWatched {
public:
    ReadWatched(UserDialogs& dialogs, mesh::MeshGroupReader& reader) : dialogs_(dialogs), reader_(reader)
    {
        dialogs_.readStarts();
    }
    ~ReadWatched()
    {
        dialogs_.readEnds();
        reader_.setStopCheck({});
    }
    ReadWatched(const ReadWatched&) = delete;
    ReadWatched& operator=(const ReadWatched&) = delete;

private:
    UserDialogs& dialogs_;
    mesh::MeshGroupReader& reader_;
};

} // namespace

CommandRunner::QuietFaults::QuietFaults(std::function<void(const QString&)> report)
    : outer_(std::exchange(quietReport, std::move(report)))
{
}

CommandRunner::QuietFaults::~QuietFaults()
{
    quietReport = std::move(outer_);
}

bool CommandRunner::busy() { return running > 0; }

BusyCursor::BusyCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }

BusyCursor::~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }

bool CommandRunner::run(QWidget* parent, const QString& file, mesh::MeshGroupReader& reader, mesh::MeshSink& sink,
                        Ending ending, const std::function<void()>& shown, Progress progress) const
{
    const Running runs;
    if (file.isEmpty()) {
        if (quietReport)
            quietReport(kNoFileLoaded);
        else
            dialogs_.message(parent, kNoFileLoaded);
        return false;
    }
    std::optional<mesh::ReadFault> fault;
    {
        BusyCursor busy;
        // Asked before each block of the file: the place to show the drawing
        // so far of a long read, and to learn whether the user wants it stopped.
        using namespace std::chrono_literals;
        const auto start = dialogs_.now();
        auto painted = start;
        reader.setStopCheck([&] {
            const auto now = dialogs_.now();
            if (progress == Progress::Repaint && shown && now - start > 300ms && now - painted > 100ms) {
                sink.settle();
                shown();
                painted = dialogs_.now();
            }
            return dialogs_.stopRequested();
        });
        const ReadWatched watched(dialogs_, reader);
        fault = reader.read(QFile::encodeName(file).toStdString(), sink);
    }
    sink.settle();
    if (shown)
        shown();
    // Stopped by the user: what was drawn stays, with neither box nor beep.
    if (fault && fault->stopped)
        return false;
    if (fault) {
        if (quietReport)
            quietReport(QString::fromUtf8(fault->message));
        else
            dialogs_.message(parent, QString::fromUtf8(fault->message));
        return false;
    }
    if (ending == Ending::Beep && !quietReport)
        dialogs_.beep();
    return true;
}
