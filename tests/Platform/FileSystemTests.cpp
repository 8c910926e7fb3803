/*
 * Tests FileSystem. Files are written atomically with owner-only permissions, and folders are made
 * owner-only. Reads refuse files over a limit, pipes and devices, and appends are checked. Paths
 * are standardised lexically or resolved through symlinks. Write and folder calls return an error
 * code that is false on success. Reads return an expected-like value. Faults can be injected per
 * stage of an atomic write; they stay in force until clearFaults, so each test clears them before
 * the next write.
 */
#include "Platform/FileSystem.h"

#include "Platform/FileAppend.h"

#include "Support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

unsigned modeOf(const std::filesystem::path& p) {
  // The struct is zeroed, so a failed stat yields mode 0 rather than leftover bits. Only the
  // permission bits are kept.
  struct stat info {};
  ::stat(p.c_str(), &info);
  return info.st_mode & 0777;
}

std::vector<std::string> namesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  auto listed = FileSystem::listDirectory(folder);
  // value() throws if the listing fails. The names are sorted so that comparisons do not depend on
  // directory order.
  for (const auto& n : listed.value()) names.push_back(n.string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST(FileSystem, AtomicWriteIsPrivateAndReplaces) {
  TemporaryDirectory home;
  auto file = home.path() / "a.json";
  // False means no error. A second write replaces the first, and afterwards only the target
  // remains, so no temporary file is left in the folder.
  ASSERT_FALSE(FileSystem::writeFileAtomically(file, "first"));
  ASSERT_FALSE(FileSystem::writeFileAtomically(file, "second"));
  EXPECT_EQ(FileSystem::readFile(file).value(), "second");
  EXPECT_EQ(modeOf(file), 0600u);
  EXPECT_EQ(namesIn(home.path()), std::vector<std::string>{"a.json"});
}

TEST(FileSystem, FailedAtomicWriteLeavesNothingBehind) {
  using Op = FileSystem::Operation;
  // Each stage of the atomic write fails in turn with the same injected error, and that exact
  // error must come back.
  for (Op op : {Op::createTemporary, Op::write, Op::sync, Op::rename, Op::syncFolder}) {
    SCOPED_TRACE(static_cast<int>(op));
    TemporaryDirectory home;
    auto file = home.path() / "b.json";
    FileSystem::injectFault(op, std::make_error_code(std::errc::no_space_on_device));
    EXPECT_EQ(FileSystem::writeFileAtomically(file, "data"), std::make_error_code(std::errc::no_space_on_device));
    FileSystem::clearFaults();
    // Even when the failure comes after the rename at syncFolder, a file that did not exist before
    // leaves nothing behind.
    EXPECT_TRUE(namesIn(home.path()).empty());
  }
  TemporaryDirectory home;
  // A missing parent folder is an error; it is not created for the caller.
  EXPECT_TRUE(FileSystem::writeFileAtomically(home.path() / "missing" / "c.json", "x"));
  // A folder that cannot be flushed after a replacement: the error is reported and the new content,
  // already in place of the old, stays whole; no temporary file remains.
  auto replaced = home.path() / "d.json";
  ASSERT_FALSE(FileSystem::writeFileAtomically(replaced, "old"));
  // Unlike the new-file case above, a failed folder flush after replacing existing content keeps
  // the new content in place.
  FileSystem::injectFault(Op::syncFolder, std::make_error_code(std::errc::io_error));
  EXPECT_EQ(FileSystem::writeFileAtomically(replaced, "new"), std::make_error_code(std::errc::io_error));
  FileSystem::clearFaults();
  EXPECT_EQ(FileSystem::readFile(replaced).value(), "new");
  EXPECT_EQ(namesIn(home.path()), std::vector<std::string>{"d.json"});
}

TEST(FileSystem, CreateDirectoriesMakesPrivateParents) {
  TemporaryDirectory home;
  auto deep = home.path() / "a" / "b" / "c";
  // Intermediate folders get 0700 as well as the deepest one. Asking again for a folder that
  // exists succeeds.
  ASSERT_FALSE(FileSystem::createDirectories(deep));
  EXPECT_TRUE(FileSystem::isDirectory(deep));
  EXPECT_EQ(modeOf(home.path() / "a"), 0700u);
  EXPECT_EQ(modeOf(deep), 0700u);
  EXPECT_FALSE(FileSystem::createDirectories(deep));  // already there
  ASSERT_FALSE(FileSystem::writeFileAtomically(home.path() / "file", "x"));
  // A regular file in the path makes creation fail.
  EXPECT_TRUE(FileSystem::createDirectories(home.path() / "file" / "sub"));
}

TEST(FileSystem, ReadFileLimitsAndPadding) {
  TemporaryDirectory home;
  auto file = home.path() / "f";
  ASSERT_FALSE(FileSystem::writeFileAtomically(file, std::string(100, 'x')));
  auto data = FileSystem::readFile(file);
  ASSERT_TRUE(data);
  // The returned buffer keeps at least 64 spare bytes beyond the content.
  EXPECT_GE(data->capacity() - data->size(), 64u);
  // The second argument is a size limit. A 100-byte file over a limit of 99 gives file_too_large.
  EXPECT_EQ(FileSystem::readFile(file, 99).error(), std::make_error_code(std::errc::file_too_large));
  EXPECT_FALSE(FileSystem::readFile(home.path() / "none"));
  EXPECT_FALSE(FileSystem::readFile(home.path()));
}

TEST(FileSystem, PathsStandardiseAndResolve) {
  // Standardising is lexical: "." and ".." fold away, and doubled and trailing slashes go. The
  // root stays "/".
  EXPECT_EQ(FileSystem::standardized("/a/./b/../c//d/"), "/a/c/d");
  EXPECT_EQ(FileSystem::standardized("/"), "/");
  TemporaryDirectory home;
  // The temporary folder is resolved first, so both sides of the comparison are fully resolved
  // paths.
  auto real = *FileSystem::realPath(home.path());
  std::filesystem::create_directory(real / "target");
  std::filesystem::create_directory_symlink(real / "target", real / "link");
  EXPECT_EQ(FileSystem::realPath(real / "link"), real / "target");
  // A path that does not exist cannot be resolved.
  EXPECT_FALSE(FileSystem::realPath(real / "nothing"));
}

TEST(FileSystem, PipesAndDevicesAreNeitherReadNorAppendedTo) {
  // A FIFO without a writer (or reader) would block an ordinary open for ever; /dev/zero never ends.
  TemporaryDirectory home;
  const auto pipe = home.path() / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  struct Case {
    std::string name;
    std::filesystem::path path;
  };
  const Case cases[] = {{"fifo", pipe}, {"endless device", "/dev/zero"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both are refused with invalid_argument instead of blocking on the FIFO or reading /dev/zero
    // without end.
    EXPECT_EQ(FileSystem::readFile(c.path).error(), std::make_error_code(std::errc::invalid_argument));
  }
  // Appending to a FIFO is refused as well.
  EXPECT_FALSE(FileSystem::appendToFile(pipe, "line\n"));
  ASSERT_FALSE(FileSystem::writeFileAtomically(home.path() / "log", "a\n"));
  // On success, appendToFile gives the number of bytes appended: 2 for "b\n".
  EXPECT_EQ(FileSystem::appendToFile(home.path() / "log", "b\n"), 2u);
  EXPECT_EQ(FileSystem::readFile(home.path() / "log").value(), "a\nb\n");
}
