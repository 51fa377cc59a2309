/*
 * Gives one test a folder of its own under the system's temporary directory, named from the prefix
 * and the process id, created on construction and removed with everything in it on destruction.
 * Files are written and read whole, in binary, by names relative to the folder, and names() lists
 * what is there in sorted order so a test can compare the folder's contents exactly.
 */
#pragma once
// A folder of its own for one test's files, removed at the end.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& prefix)
      : folder_(std::filesystem::temp_directory_path() / (prefix + std::to_string(getpid()))) {
    std::filesystem::create_directories(folder_);
  }
  ~ScratchFolder() { std::filesystem::remove_all(folder_); }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  std::string path(const std::string& name) const { return (folder_ / name).string(); }
  std::string write(const std::string& name, const std::string& text) const {
    std::ofstream(path(name), std::ios::binary) << text;
    return path(name);
  }
  std::string read(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The names of the files in the folder, in order.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    // Only the last part of each path is kept, and subfolders are listed too.
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) found.push_back(entry.path().filename());
    std::sort(found.begin(), found.end());
    return found;
  }

 private:
  std::filesystem::path folder_;
};
