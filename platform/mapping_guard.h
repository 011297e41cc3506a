// The guard of the file mappings: a file shortened underneath a mapping (another program truncates
// it, copies over it) makes a touch of a page past its new end a bus error, which would end the
// process at once with its screen in raw mode. The guard, the process's handler of that signal,
// puts a page of zeros over the page touched, so that the access completes, and counts it for the
// mapping (File's Mapping::faulted) and for the process (mapping_faults); a read that finds the count
// moved gives up what it read. Every other bus error goes on to the handler installed before the
// guard, or ends the process as it would have. Internal to platform/.
#pragma once

#include <cstddef>

namespace platform::guard {

// Makes the guard the handler of bus errors, with whatever handled them until now as the one it
// passes other faults to. Again after something else installed a handler over it (the terminal
// does, to put the screen back): the guard stays first in line.
void install();

// Registers the bytes [at, at + length) of a shared mapping of a file (writable: the page of zeros
// put over a touched page takes stores too). Returns the mapping's slot, or -1 where every slot is
// taken (the mapping must then not be made).
int add(const void* at, std::size_t length, bool writable);
// The mapping of `slot` now reaches `length` bytes from where it starts.
void extend(int slot, std::size_t length);
// Before the mapping is let go.
void remove(int slot);
// Whether a page of the mapping was replaced by zeros.
bool faulted(int slot);

}  // namespace platform::guard
