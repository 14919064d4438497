#pragma once
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

// Calls work(i) for each i below `count` from up to `threads` threads at once, the caller's among
// them, each taking the next i as soon as it is free; returns once every call has returned. Work
// that waits on the disk rather than on the processor (removing files whose space the volume
// discards as it frees it) overlaps those waits, even on few processors.
void WorkOnThreads(size_t count, int threads, const std::function<void(size_t)>& work);

// The items [0, count) as runs [first, last) of consecutive items of one folder (folderOf(i)),
// at most `most` each: the shares of WorkOnThreads for work done folder by folder.
std::vector<std::pair<size_t, size_t>> RunsByFolder(size_t count, size_t most,
                                                    const std::function<size_t(size_t)>& folderOf);

// Threads for such work on this machine: its processors, at least 4 and at most 8.
int DiskWorkThreads();
