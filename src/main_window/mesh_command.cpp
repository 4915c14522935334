/*
 * Runs a reader over one file with the wait pointer shown, and turns a returned fault into a
 * message and a false result.
 */
#include "main_window/mesh_command.h"

#include "main_window/user_dialogs.h"

#include <QFile>
#include <QCursor>
#include <QGuiApplication>

BusyCursor::BusyCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }

BusyCursor::~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }

std::optional<mesh::ReadFault> readMeshFile(const QString& path, mesh::MeshGroupReader& reader,
                                            mesh::MeshSink& sink)
{
    // Ends with this function, so runMeshCommand shows its message box after the pointer is
    // restored.
    BusyCursor busy;
    return reader.read(QFile::encodeName(path).toStdString(), sink);
}

bool runMeshCommand(const QString& path, mesh::MeshGroupReader& reader, mesh::MeshSink& sink,
                    UserDialogs& dialogs, QWidget* parent)
{
    const std::optional<mesh::ReadFault> fault = readMeshFile(path, reader, sink);
    // An empty optional means the read met no fault.
    if (fault)
        dialogs.message(parent, QString::fromUtf8(fault->message));
    return !fault;
}
