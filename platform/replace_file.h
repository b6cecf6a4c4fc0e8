#pragma once
// Replacing a file's whole content at once.

#include <cstddef>
#include <string>

namespace platform {

// Writes `size` bytes to `path` through a temporary file "<path>.tmp.<pid>.<n>" beside it
// (n counts up from 0 in each process), flushes it to disk and renames it over `path`: a
// reader sees the old file or the new one, never a part, and two writers never leave a
// mixed one.
//
// The temporary file is created new: a name that is taken (by a link, say) is never
// opened or followed, and the next n is tried. Temporary files of `path` that processes
// no longer running left behind (a writer killed mid-write) are removed first; those of
// a writer that still runs are left alone.
//
// A file that already exists at `path` keeps its permissions; a new one gets `mode`,
// less the umask. False when any step fails; `path` is then as it was and this call's
// temporary file is removed.
[[nodiscard]] bool ReplaceFile(const std::string& path, const void* data, std::size_t size, unsigned mode);

}  // namespace platform
