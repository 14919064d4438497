#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "sys/text.h"

// Whole folders and small state files, for an installation that must survive being cut off at
// any moment. Paths are wide; a folder may be named with or without its trailing separator.

struct FolderItem {
  WString name;
  bool folder = false;  // a real folder, not a link to one
};

// The folder's entries without "." and ".."; false when it cannot be read.
bool ListFolder(const WString& folder, std::vector<FolderItem>& items);

// A folder itself, not a link to one (a symbolic link, a junction).
bool IsRealFolder(const WString& path);

// Removes an empty folder; false when it is not empty or cannot go.
bool RemoveEmptyFolder(const WString& folder);

// Removes a file, or a folder with everything below it (links are removed, never followed).
// What cannot go now (a file in use on Windows) goes at the next restart. True when nothing is
// left now.
bool RemoveTree(const WString& path);
// The same, removing files from up to `threads` threads at once (WorkOnThreads,
// sys/work_on_threads.h), for trees of thousands of files: a volume that discards the space of
// each file as it frees it makes every removal wait on the disk.
bool RemoveTreeOnThreads(const WString& path, int threads);

// Replaces the file's content as one step: a crash or a power cut leaves either the old content or
// the new one, never a mix (a temporary file beside it, flushed, then renamed over it).
bool WriteFileDurably(const WString& path, const std::string& bytes);

// Reads a regular file of at most `limit` bytes (links are not followed).
bool ReadSmallFile(const WString& path, std::string& bytes, size_t limit);

// Makes the renames done in the folder durable where the system needs to be asked (Linux).
void SyncFolder(const WString& folder);

// True when the folder belongs to whoever this process creates files as and nobody else may change
// it: Linux, owned by the effective user and writable by no other user or group; Windows, owned
// by the owner this process gives new folders (the Administrators group when elevated). A folder
// someone else put in place is never trusted with the installation's state.
bool FolderIsOurs(const WString& folder);
