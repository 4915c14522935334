#include "cli/output_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct OutputFileTest : ::testing::Test {
    fs::path dir;
    void SetUp() override
    {
        dir = fs::temp_directory_path() /
              ("tessaro-output-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // The temporary files left in the folder.
    std::vector<std::string> leftovers() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().filename().string().front() == '.')
                names.push_back(entry.path().filename().string());
        return names;
    }
};

// Another thread's files keep the mode the umask gives them while output
// files are being made: the umask is never changed to find it out.
TEST_F(OutputFileTest, FilesOtherThreadsMakeMeanwhileKeepTheirMode)
{
    const mode_t before = ::umask(022);
    std::atomic<bool> done{false};
    std::vector<mode_t> modes;
    std::thread other([&] {
        const std::string name = (dir / "other").string();
        while (!done.load()) {
            const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            struct stat info {};
            if (fd >= 0 && ::fstat(fd, &info) == 0)
                modes.push_back(info.st_mode & 07777);
            ::close(fd);
            ::unlink(name.c_str());
        }
    });
    for (int i = 0; i < 20000; ++i)
        cli::PendingFile pending((dir / "out.msh").string());
    done = true;
    other.join();
    {
        cli::PendingFile made((dir / "new.msh").string());
        ASSERT_TRUE(made.commit()) << made.error();
    }
    ::umask(before);
    ASSERT_FALSE(modes.empty());
    std::size_t wrong = 0;
    for (const mode_t mode : modes)
        wrong += mode != 0644;
    EXPECT_EQ(wrong, 0u) << "of " << modes.size() << " files";
    EXPECT_EQ(fs::status(dir / "new.msh").permissions(), fs::perms(0644)) << "a new OUT is as the umask makes it";
    EXPECT_TRUE(leftovers().empty());
}

// An interrupt removes every temporary file still pending, also when another
// one was committed or dropped before it.
TEST_F(OutputFileTest, AnInterruptRemovesEveryPendingFile)
{
    struct Case {
        const char* what;
        int pending;  // made and left pending
        int finished; // made and committed or dropped before the interrupt
    };
    for (const Case c : {Case{"two at once", 2, 0}, Case{"one committed before", 1, 1},
                         Case{"one dropped before", 1, -1}, Case{"more than the handler keeps", 20, 0}}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::vector<std::unique_ptr<cli::PendingFile>> files;
            for (int i = 0; i < c.pending + (c.finished != 0); ++i)
                files.push_back(std::make_unique<cli::PendingFile>((dir / ("out" + std::to_string(i))).string()));
            if (c.finished > 0)
                files.front()->commit();
            if (c.finished != 0)
                files.front().reset();
            ::raise(SIGTERM);
            ::_exit(3); // not reached: the interrupt ends the program
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << c.what;
        const std::vector<std::string> left = leftovers();
        // The handler keeps sixteen; past that a file is left, as one with an over-long path is.
        EXPECT_EQ(left.size(), c.pending > 16 ? std::size_t(c.pending - 16) : 0u) << c.what;
        for (const std::string& name : left)
            fs::remove(dir / name);
    }
}

TEST_F(OutputFileTest, CommittingWithoutAFileFailsWithTheReason)
{
    cli::PendingFile nowhere((dir / "no-such-folder" / "out.msh").string());
    EXPECT_EQ(nowhere.file(), nullptr);
    EXPECT_FALSE(nowhere.commit());
    EXPECT_EQ(nowhere.error(), "No such file or directory");

    cli::PendingFile twice((dir / "out.msh").string());
    ASSERT_TRUE(twice.commit()) << twice.error();
    EXPECT_FALSE(twice.commit());
    EXPECT_FALSE(twice.error().empty());
    EXPECT_TRUE(fs::is_regular_file(dir / "out.msh"));
}

} // namespace
