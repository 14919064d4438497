#pragma once
#include <string>
#include <vector>

#include "sys/text.h"

// What an installation wrote reaches the disk before its journal says the new version is
// complete, at little cost: each file NewFile writes starts on its way to the disk when it is
// closed, while the rest still downloads, and one flush at the end waits for what is pending.
//  - Linux: NewFile::Close starts the file's write-back (sync_file_range) without waiting;
//    FlushToDisk is one syncfs of the volume: its files' data, then one journal commit for every
//    rename and record. An fdatasync per file costs a journal commit each.
//  - Windows: the cache manager writes dirty data back by itself within seconds, and there is
//    nothing to start early. FlushToDisk flushes the volume once (FlushFileBuffers on the volume,
//    which takes an elevated process: one disk cache flush for the whole run), else each file of
//    `items` (a cache flush each).

// Makes durable what was written to the volume holding `folder`: the data of the files, and the
// entries that name them. `items` are names relative to `folder` (files, or folders taken whole)
// of what this run wrote there, for a system that can only flush file by file. False, with the
// system's reason kept for LastFileError (sys/file_error.h), when something could not be
// written.
bool FlushToDisk(const WString& folder, const std::vector<WString>& items);

// The durability benchmark's test setting: off, NewFile starts no write-back and FlushToDisk
// does nothing. On unless set.
void SetDiskFlushing(bool on);
bool DiskFlushing();
