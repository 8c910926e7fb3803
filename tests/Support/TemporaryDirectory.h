#pragma once
// A fresh private folder for one test, removed with everything in it when the test ends. Tests use
// it as their home folder so nothing ever touches the real one.

#include <filesystem>
#include <string>

class TemporaryDirectory {
 public:
  TemporaryDirectory();
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Reads a file below tests/fixtures.
std::string readFixture(const std::string& relativePath);
