// Follows one file on disk for `tessaro --watch`: tells when it has changed
// and then stayed quiet for a moment, so a file still being written is not
// read half-way. Written in place, truncated and rewritten, renamed over,
// deleted and created again: each ends in one `changed`. The file's folder is
// watched too, since a rename over the file replaces what a watch on the file
// alone would follow. The system's change notices drive it: nothing runs
// between changes.
#pragma once

#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <optional>

class FileFollower : public QObject {
    Q_OBJECT
public:
    // After `quiet` with no further notice, or at the latest `longest` after
    // the first notice of a run of them, so a file rewritten without pause is
    // still shown a few times a second.
    explicit FileFollower(const QString& path, std::chrono::milliseconds quiet = std::chrono::milliseconds(200),
                          std::chrono::milliseconds longest = std::chrono::milliseconds(500),
                          QObject* parent = nullptr);
    const QString& path() const { return path_; }

signals:
    void changed();
    void vanished();

private:
    struct Stamp {
        bool exists = false;
        qulonglong device = 0, inode = 0, size = 0;
        qlonglong modified = 0, statusChanged = 0; // nanoseconds
        bool operator==(const Stamp&) const = default;
    };
    static Stamp stampOf(const QString& path);
    void noticed();
    void settle();

    QString path_;
    QFileSystemWatcher watcher_;
    QTimer quiet_;
    QElapsedTimer firstNotice_;
    std::chrono::milliseconds quietFor_, longest_;
    Stamp last_;
};
