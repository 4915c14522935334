// The file a command-line program writes its result to, safe for whatever a
// user gives as OUT: written beside it and renamed over it only when whole,
// through a symbolic link to the file it names, with the replaced file's
// permissions and owner, and never over a device, a pipe or a folder. An
// interrupt (SIGINT, SIGTERM, SIGHUP) while it is pending removes the
// temporary file before the program ends; so do several pending at once.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace cli {

// Why OUT cannot be written, in words that name it as typed: it exists and
// is no plain file. Nothing when it may be written (or does not exist yet).
std::optional<std::string> outputRefusal(const std::string& out);

class PendingFile {
public:
    explicit PendingFile(const std::string& out);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Null when the temporary file could not be made (see error()).
    std::FILE* file() const { return file_; }
    // Flushes, syncs and renames the temporary file over its target; false,
    // with error() saying why, when that fails or there is no file.
    bool commit();
    // Sets the disk to work on what has reached the file so far, without
    // waiting for it: a long write then leaves commit's sync less to do.
    void startWriteback() const;
    // The system's reason for the last failure.
    const std::string& error() const { return error_; }

private:
    std::string target_, temporary_, error_;
    std::FILE* file_ = nullptr;
    int slot_ = -1; // where the interrupt handler finds the temporary file
};

} // namespace cli
