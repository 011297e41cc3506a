// A fresh directory per test, removed with everything in it at the end; and whole-file helpers.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace reliability {

class TempDir {
 public:
  TempDir() {
    // Memory-backed when there is one: the store syncs after every operation.
    std::error_code ec;
    std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                     ? std::filesystem::path("/dev/shm")
                                     : std::filesystem::temp_directory_path();
    std::string tmpl = (base / "orlevan-rel-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data()) ? tmpl : std::string();
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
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

}  // namespace reliability
