#include "desktop/file_follower.h"

#include <QFileInfo>

#include <sys/stat.h>

#include <algorithm>

FileFollower::FileFollower(const QString& path, std::chrono::milliseconds quiet, std::chrono::milliseconds longest,
                           QObject* parent)
    : QObject(parent), path_(path), quietFor_(quiet), longest_(longest), last_(stampOf(path))
{
    quiet_.setSingleShot(true);
    connect(&quiet_, &QTimer::timeout, this, &FileFollower::settle);
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &FileFollower::noticed);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &FileFollower::noticed);
    const QString folder = QFileInfo(path).absolutePath();
    watcher_.addPath(folder);
    if (last_.exists)
        watcher_.addPath(path);
}

FileFollower::Stamp FileFollower::stampOf(const QString& path)
{
    struct stat s {};
    if (::stat(QFile::encodeName(path).constData(), &s) != 0)
        return {};
    const auto nanoseconds = [](const timespec& t) { return qlonglong(t.tv_sec) * 1000000000 + t.tv_nsec; };
    return {true, qulonglong(s.st_dev), qulonglong(s.st_ino), qulonglong(s.st_size), nanoseconds(s.st_mtim),
            nanoseconds(s.st_ctim)};
}

void FileFollower::noticed()
{
    // A file renamed over or deleted is dropped from the watch; the new one is taken up.
    if (!watcher_.files().contains(path_) && QFileInfo::exists(path_))
        watcher_.addPath(path_);
    if (!quiet_.isActive())
        firstNotice_.start();
    const auto waited = std::chrono::milliseconds(firstNotice_.elapsed());
    quiet_.start(std::max(std::chrono::milliseconds(0), std::min(quietFor_, longest_ - waited)));
}

void FileFollower::settle()
{
    const Stamp now = stampOf(path_);
    // Notices come for the whole folder: only a change of this file counts.
    if (now == last_)
        return;
    last_ = now;
    if (now.exists)
        emit changed();
    else
        emit vanished();
}
