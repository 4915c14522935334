// The sequence every command that reads a mesh file shares: "No file loaded!"
// when no file is chosen, the busy pointer while the file is read, what the
// command drew or listed put on the screen, the reader's fault in the message
// box, and the closing beep of the commands that beep. The user may stop the
// read (see UserDialogs::stopRequested): it then ends as at a fault, silently.
#pragma once

#include "mesh/mesh_reader.h"

#include <QString>

#include <functional>

class QWidget;
class UserDialogs;

// The wait pointer for as long as it lives, whatever way the command ends.
class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

enum class Ending { Silent, Beep };
// Repaint: a read that runs longer than 0.3 s calls `shown` about every 0.1 s,
// so the drawing visibly grows; painting handles no event.
enum class Progress { None, Repaint };

class CommandRunner {
public:
    // While one lives, a fault is handed to `report` instead of the box, and no
    // command beeps: redraws that no click asked for (a followed file's). One
    // made while another lives takes over until it ends, then hands back.
    class QuietFaults {
    public:
        explicit QuietFaults(std::function<void(const QString&)> report);
        ~QuietFaults();
        QuietFaults(const QuietFaults&) = delete;
        QuietFaults& operator=(const QuietFaults&) = delete;

    private:
        std::function<void(const QString&)> outer_;
    };
    // True while a command reads its file or its box is up: another must wait.
    static bool busy();

    explicit CommandRunner(UserDialogs& dialogs) : dialogs_(dialogs) {}

    // Reads `file` into `sink`. `shown` runs once the read has ended, however
    // it ended, and before any box; it paints what was drawn at once, so the
    // drawing is on the screen while a box is up. Boxes go over `parent`. True when the
    // whole file was read.
    bool run(QWidget* parent, const QString& file, mesh::MeshGroupReader& reader, mesh::MeshSink& sink,
             Ending ending, const std::function<void()>& shown = {}, Progress progress = Progress::Repaint) const;

    UserDialogs& dialogs() const { return dialogs_; }

private:
    UserDialogs& dialogs_;
};
