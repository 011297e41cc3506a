// A file system that forwards every call to another one but reports a chosen type (statfs's magic)
// for every path, and optionally puts the log on a device of its own: for the store's choices that
// depend on where its files lie (reads without the lock, one flush of the whole file system).
#pragma once

#include <cstdint>
#include <string>

#include "platform/file.h"

namespace fakes {

struct TypedFiles : platform::FileSystemWrapper {
  TypedFiles(platform::FileSystem& target, std::uint64_t type, std::uint64_t log_device = 0)
      : FileSystemWrapper(target), type(type), log_device(log_device) {}
  std::uint64_t type_of(const std::string&) override { return type; }
  std::uint64_t device_of(const std::string& p) override {
    return log_device != 0 && p.ends_with(".WAL") ? log_device : target_.device_of(p);
  }
  std::uint64_t type, log_device;
};

}  // namespace fakes
