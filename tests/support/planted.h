// Files that another local user could plant in a shared folder under one of the program's names:
// symbolic links (to a file of the victim's outside the folder, to /dev/zero, dangling), a FIFO, a
// directory, a device node. A Plant remembers what the name pointed at so a test can check that
// nothing outside the folder changed.
#pragma once

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace testsupport {

enum class Planted { LinkOutside, LinkToDevZero, DanglingLink, Fifo, Directory, DeviceNode };

inline const char* planted_name(Planted p) {
  switch (p) {
    case Planted::LinkOutside:
      return "LinkOutside";
    case Planted::LinkToDevZero:
      return "LinkToDevZero";
    case Planted::DanglingLink:
      return "DanglingLink";
    case Planted::Fifo:
      return "Fifo";
    case Planted::Directory:
      return "Directory";
    case Planted::DeviceNode:
      return "DeviceNode";
  }
  return "?";
}

inline constexpr Planted kAllPlanted[] = {Planted::LinkOutside, Planted::LinkToDevZero, Planted::DanglingLink,
                                          Planted::Fifo,        Planted::Directory,     Planted::DeviceNode};

// One planted name for a table of cases: the file's name and the kind planted there.
struct PlantCase {
  const char* file;
  Planted kind;
};

// Every kind for each of the files.
inline std::vector<PlantCase> plant_cases(std::initializer_list<const char*> files) {
  std::vector<PlantCase> out;
  for (const char* f : files)
    for (Planted p : kAllPlanted) out.push_back({f, p});
  return out;
}

// A test name for a case: "BBSUSERS_DAT_Fifo".
template <class Info>
std::string plant_case_name(const Info& i) {
  std::string n = std::string(i.param.file) + "_" + planted_name(i.param.kind);
  for (char& c : n)
    if (c == '.') c = '_';
  return n;
}

class Plant {
 public:
  // Replaces `path` (whatever it is) by the planted kind; `outside` is a folder of the test's own
  // outside the program's folder, holding the victim file. false when this machine cannot make
  // the kind (a device node without the right to make one).
  bool make(Planted kind, const std::string& path, const std::string& outside) {
    kind_ = kind;
    path_ = path;
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    victim_ = outside + "/victim";
    missing_ = outside + "/never-made";
    std::filesystem::remove(missing_, ec);
    std::ofstream(victim_, std::ios::binary | std::ios::trunc) << kVictimText;
    ::chmod(victim_.c_str(), 0600);
    switch (kind) {
      case Planted::LinkOutside:
        return ::symlink(victim_.c_str(), path.c_str()) == 0;
      case Planted::LinkToDevZero:
        return ::symlink("/dev/zero", path.c_str()) == 0;
      case Planted::DanglingLink:
        return ::symlink(missing_.c_str(), path.c_str()) == 0;
      case Planted::Fifo:
        return ::mkfifo(path.c_str(), 0666) == 0;
      case Planted::Directory:
        return ::mkdir(path.c_str(), 0777) == 0;
      case Planted::DeviceNode:
        return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;  // as /dev/null
    }
    return false;
  }

  // Nothing outside the folder changed: the victim holds its bytes, the dangling link's target was
  // not made.
  bool outside_unchanged() const {
    const std::vector<std::uint8_t> now = testsupport::slurp(victim_);
    return std::string(now.begin(), now.end()) == kVictimText && !std::filesystem::exists(missing_);
  }
  // The name is still what was planted (not replaced by a regular file).
  bool still_planted() const {
    struct stat st;
    if (::lstat(path_.c_str(), &st) != 0) return false;
    switch (kind_) {
      case Planted::LinkOutside:
      case Planted::LinkToDevZero:
      case Planted::DanglingLink:
        return S_ISLNK(st.st_mode);
      case Planted::Fifo:
        return S_ISFIFO(st.st_mode);
      case Planted::Directory:
        return S_ISDIR(st.st_mode);
      case Planted::DeviceNode:
        return S_ISCHR(st.st_mode);
    }
    return false;
  }

  Planted kind() const { return kind_; }

  static constexpr const char* kVictimText = "the victim's own file, mode 600\n";

 private:
  Planted kind_ = Planted::Fifo;
  std::string path_, victim_, missing_;
};

}  // namespace testsupport
