// An anonymous memory file holding a module's bytes, written and sealed before anything
// looks at them, so that what is checked is what the dynamic loader reads.
//
//   detail::MemoryFile file(plain);           // written, then sealed against any change
//   Check(file.Bytes());                      // a read-only mapping of the sealed file
//   ::dlopen(file.Path().c_str(), RTLD_NOW);  // the same file, through /proc/self/fd
//
// Why this order: a file of this process can be opened by another process of the same
// user through /proc/PID/fd/N for as long as it is writable. Bytes checked in our own
// memory and only then written would leave a window in which the file changes under the
// check; a file sealed first cannot change any more (writes, growth and shrinking are
// refused, and a sealing attempt fails while anybody holds a writable shared mapping).
//
// Thread affinity: one owner at a time; distinct files on any threads.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace coderuntime::detail {

class MemoryFile {
public:
    /// Writes `bytes` to a new memory file, seals it and maps it read-only. Throws
    /// ModuleLoadException naming the step that failed (among them a seal refused because
    /// somebody else holds a writable mapping of the file).
    explicit MemoryFile(std::span<const uint8_t> bytes);
    /// Unmaps the file and closes it unless it was kept.
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    /// The sealed file's bytes through a read-only shared mapping of the file itself
    /// (empty for an empty file). Valid until the object goes away.
    std::span<const uint8_t> Bytes() const { return {_map, _size}; }
    /// "/proc/self/fd/N" of the file: the path the dynamic loader opens.
    std::string Path() const;
    /// Leaves the descriptor open for the life of the process: the loader knows a library
    /// by its path, and a closed descriptor's number, reused, would name a later module
    /// with a loaded one's path.
    void Keep() { _keep = true; }

    /// Test hook: called with the descriptor after the bytes are written and before the
    /// seal (the window another process could use). Empty: none. Not for production use;
    /// set it while no load runs.
    static void SetAfterWriteHookForTesting(std::function<void(int fd)> hook);

private:
    int _fd = -1;
    bool _keep = false;
    const uint8_t* _map = nullptr;
    size_t _size = 0;
};

}  // namespace coderuntime::detail
