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
        BusyCursor busy;
        fault = reader.read(QFile::encodeName(file).toStdString(), sink);
    }
    if (shown)
        shown();
    if (fault) {
        dialogs_.message(parent, QString::fromUtf8(fault->message));
        return false;
    }
    if (ending == Ending::Beep)
        dialogs_.beep();
    return true;
}
