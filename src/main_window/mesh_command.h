// What every drawing command does around the reader: the busy pointer while
// it reads.
#pragma once

#include "mesh/mesh_reader.h"

#include <QString>
#include <optional>

// The wait pointer for as long as it lives, whatever way the command ends.
class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// Reads the file at `path` into `sink` under the busy pointer.
std::optional<mesh::ReadFault> readMeshFile(const QString& path, mesh::MeshGroupReader& reader,
                                            mesh::MeshSink& sink);

class QWidget;
class UserDialogs;

// Reads under the busy pointer; a fault is shown in the message box over
// `parent`. True when the whole file was read.
bool runMeshCommand(const QString& path, mesh::MeshGroupReader& reader, mesh::MeshSink& sink,
                    UserDialogs& dialogs, QWidget* parent);
