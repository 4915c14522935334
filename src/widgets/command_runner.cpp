/*
 * Runs one read of a mesh file into a sink and reports how it ended: true for a complete read,
 * false for no file, a stop or a fault.
 */
#include "widgets/command_runner.h"

#include "widgets/user_dialogs.h"

#include <QCursor>
#include <QFile>
#include <QGuiApplication>

BusyCursor::BusyCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }

BusyCursor::~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }

bool CommandRunner::run(QWidget* parent, const QString& file, mesh::MeshGroupReader& reader, mesh::MeshSink& sink,
                        Ending ending, const std::function<void()>& shown) const
{
    if (file.isEmpty()) {
        dialogs_.message(parent, kNoFileLoaded);
        return false;
    }
    std::optional<mesh::ReadFault> fault;
    {
        // The inner block ends before any box opens, so the wait cursor is gone by then.
        BusyCursor busy;
        reader.setStopCheck([this] { return dialogs_.stopRequested(); });
        fault = reader.read(QFile::encodeName(file).toStdString(), sink);
        // The check captures this runner, which may be a temporary that the reader outlives, so it
        // is taken out again.
        reader.setStopCheck({});
    }
    if (shown)
        shown();
    // Stopped by the user: what was drawn stays, with neither box nor beep.
    if (fault && fault->stopped)
        return false;
    if (fault) {
        dialogs_.message(parent, QString::fromUtf8(fault->message));
        return false;
    }
    if (ending == Ending::Beep)
        dialogs_.beep();
    return true;
}
