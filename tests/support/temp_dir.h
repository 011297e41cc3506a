// The tests' temporary folders: a fresh, private folder per use, removed with everything in it at
// the end; and whole-file helpers.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

// Where the folders go: $TMPDIR when it is set, else memory-backed /dev/shm when there is one (the
// store syncs after every operation), else the system's temporary folder.
inline std::filesystem::path temp_root() {
  if (const char* t = std::getenv("TMPDIR"); t && *t) return t;
  std::error_code ec;
  if (std::filesystem::is_directory("/dev/shm", ec)) return "/dev/shm";
  return std::filesystem::temp_directory_path(ec);
}

class TempDir {
 public:
  // A new empty folder orlevan-<tag>-XXXXXX under temp_root(); empty path() when none could be made.
  explicit TempDir(const std::string& tag = "test") {
    std::string tmpl = (temp_root() / ("orlevan-" + tag + "-XXXXXX")).string();
    if (::mkdtemp(tmpl.data())) path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string string() const { return path_.string(); }
  // The path of a file in the folder.
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Every file of a directory by name: a state to go back to.
using DiskImage = std::map<std::string, std::vector<std::uint8_t>>;

inline std::vector<std::uint8_t> slurp(const std::string& path);
inline void spit(const std::string& path, const std::vector<std::uint8_t>& bytes);

inline DiskImage save_disk(const TempDir& dir) {
  DiskImage out;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    out[e.path().filename().string()] = slurp(e.path().string());
  return out;
}

inline void load_disk(const TempDir& dir, const DiskImage& image) {
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) std::filesystem::remove(e.path());
  for (const auto& [name, bytes] : image) spit(dir / name, bytes);
}

inline std::vector<std::uint8_t> slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void spit(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace testsupport
