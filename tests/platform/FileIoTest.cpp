// Whole reads and writes at an offset: a read that meets the file's end says so (errno 0) and
// how much it read; a write lands whole where it was asked and leaves the descriptor's offset
// alone. A folder sync that the file system cannot make at all (EINVAL: CIFS, vboxsf, some FUSE
// mounts) is said as such, apart from one that failed.
#include "platform/FileIo.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace {

TEST(FileIoTest, WritesAndReadsWholeAtTheirOffsets) {
    char name[] = "/tmp/korvante-fileio-XXXXXX";
    const int file = ::mkstemp(name);
    ASSERT_GE(file, 0);
    const std::string text = "measurements that cannot be taken again";
    ASSERT_TRUE(FileIo::WriteAll(file, reinterpret_cast<const uint8_t*>(text.data()),
                                 text.size(), 4096));
    EXPECT_EQ(::lseek(file, 0, SEEK_CUR), 0);
    std::string read(text.size(), '\0');
    EXPECT_TRUE(
        FileIo::ReadAll(file, 4096, read.size(), reinterpret_cast<uint8_t*>(read.data())));
    EXPECT_EQ(read, text);
    // A hole reads as zeros; past the end the read stops, and says how far it came.
    std::string hole(8, 'x');
    EXPECT_TRUE(FileIo::ReadAll(file, 0, hole.size(), reinterpret_cast<uint8_t*>(hole.data())));
    EXPECT_EQ(hole, std::string(8, '\0'));
    uint64_t done = 0;
    errno = EIO;
    EXPECT_FALSE(FileIo::ReadAll(file, 4100, 100, reinterpret_cast<uint8_t*>(read.data()), &done));
    EXPECT_EQ(errno, 0);
    EXPECT_EQ(done, text.size() - 4);
    // A write that cannot be made says why.
    const int readOnly = ::open(name, O_RDONLY | O_CLOEXEC);
    EXPECT_FALSE(FileIo::WriteAll(readOnly, reinterpret_cast<const uint8_t*>(text.data()),
                                  text.size(), 0));
    EXPECT_EQ(errno, EBADF);
    ::close(readOnly);
    ::close(file);
    std::remove(name);
}

TEST(FileIoTest, AFolderSyncTheFileSystemCannotMakeIsToldFromAFailure) {
    const int folder = ::open("/tmp", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_EQ(FileIo::SyncFolder(folder), FileIo::FolderSync::kSynced);
    ::close(folder);
    // What cannot be synced answers EINVAL, as such a file system's folders do.
    int pipe[2];
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    EXPECT_EQ(FileIo::SyncFolder(pipe[0]), FileIo::FolderSync::kCannot);
    ::close(pipe[0]);
    ::close(pipe[1]);
    // Anything else fails, and says why.
    EXPECT_EQ(FileIo::SyncFolder(pipe[0]), FileIo::FolderSync::kFailed);
    EXPECT_EQ(errno, EBADF);
}

}  // namespace
