// The one way this program opens a file of its own by name: never through a symbolic link
// (O_NOFOLLOW), never blocking on a FIFO or a device while opening (O_NONBLOCK, cleared once the
// file is known to be regular), never taking a terminal as controlling terminal, and only a regular
// file is kept (fstat). A name that is anything else is refused as if access were denied.
// Internal to platform/.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace platform::posix {

// open(2) with the guards above. O_TRUNC is applied only after the check, so nothing but a regular
// file is ever truncated. Returns the descriptor, or -1 with errno set (ELOOP for a symbolic link,
// EISDIR for a directory, EPERM for a FIFO, socket or device).
int open_regular(const std::string& path, int flags, mode_t mode = 0666);

// write(2) until all n bytes are written or it fails; gives the bytes written, with err set
// (ENOSPC when nothing more goes in) when that is fewer than n.
std::size_t write_fully(int fd, const void* data, std::size_t n, int& err);

// Writes `text` to a new file under a fresh name beside `path` (created exclusively, mode 0666
// less the umask) and renames it over `path`: whatever `path` was (a symbolic link, a FIFO, a
// device node) is replaced, never written through. false with errno set on failure; the file
// written aside is removed then.
bool replace_file(const std::string& path, const void* data, std::size_t n);

}  // namespace platform::posix
