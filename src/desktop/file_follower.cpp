#include "desktop/file_follower.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

FileFollower::FileFollower(const QString& path, std::chrono::milliseconds quiet, std::chrono::milliseconds longest,
                           QObject* parent)
    : QObject(parent), path_(path), quietFor_(quiet), longest_(longest), last_(stampOf(path))
{
    quiet_.setSingleShot(true);
    connect(&quiet_, &QTimer::timeout, this, &FileFollower::settle);
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &FileFollower::noticed);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &FileFollower::noticed);
    rewatch();
}

namespace {

QString parentOf(const QString& path) { return QFileInfo(path).absolutePath(); }

// Every place the path goes through on its way to a file, as they stand now:
// each folder on the way, through every link, and the file itself.
QStringList pathsOnTheWay(const QString& path)
{
    QStringList paths;
    QString at = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    for (int links = 0; links < 40; ++links) {
        QStringList parts = at.split('/', Qt::SkipEmptyParts);
        QString prefix;
        bool followed = false;
        for (int i = 0; i < parts.size() && !followed; ++i) {
            paths.append(prefix.isEmpty() ? "/" : prefix);
            prefix += '/' + parts[i];
            const QFileInfo info(prefix);
            if (!info.isSymLink())
                continue; // a link is seen to change by its folder's watch
            // The link's target, relative to the link's folder, with the rest of the path after it.
            const QByteArray target = QFile::encodeName(prefix);
            char text[4096];
            const ssize_t length = ::readlink(target.constData(), text, sizeof text - 1);
            if (length <= 0)
                break;
            QString pointed = QFile::decodeName(QByteArray(text, int(length)));
            if (!pointed.startsWith('/'))
                pointed = parentOf(prefix) + '/' + pointed;
            at = QDir::cleanPath(pointed + '/' + parts.mid(i + 1).join('/'));
            followed = true;
        }
        if (!followed) {
            paths.append(at);
            break;
        }
    }
    paths.removeDuplicates();
    return paths;
}

} // namespace

void FileFollower::rewatch()
{
    // Every watch is made anew: a watch follows the folder or file it was
    // made on, and the path may name another one now.
    const QStringList watched = watcher_.files() + watcher_.directories();
    if (!watched.isEmpty())
        watcher_.removePaths(watched);
    QStringList existing;
    for (const QString& path : pathsOnTheWay(path_))
        if (QFileInfo::exists(path))
            existing.append(path);
    if (!existing.isEmpty())
        watcher_.addPaths(existing);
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
    rewatch();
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
