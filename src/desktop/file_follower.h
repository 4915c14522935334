// Follows one path on disk for `tessaro --watch`: tells when the file it
// names has changed and then stayed quiet for a moment, so a file still being
// written is not read half-way. Written in place, truncated and rewritten,
// renamed over, deleted and created again, a link on the way pointed
// elsewhere, a folder on the way moved away and back or replaced: each ends
// in one `changed`. Every folder on the way and every link is watched, and
// each notice resolves the path again and watches what it names now. The
// system's change notices drive it: nothing runs between changes.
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
    // Watches what the path goes through as it resolves now.
    void rewatch();
    void noticed();
    void settle();

    QString path_;
    QFileSystemWatcher watcher_;
    QTimer quiet_;
    QElapsedTimer firstNotice_;
    std::chrono::milliseconds quietFor_, longest_;
    Stamp last_;
};
