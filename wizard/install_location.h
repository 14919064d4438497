#pragma once
#include <cstdint>

#include "sys/text.h"

// Where the product goes and how the custom page describes the place.

// Shown instead of a figure when the free space cannot be found out.
extern const char16_t kUnknownFreeSpace[];

// The default parent folder: the local application-data folder with its last "Local" turned into
// "Roaming" (AppData\Local\ -> AppData\Roaming\); a folder without "Local" stays as it is.
WString DefaultInstallParent(const WString& localAppData);

// The separator a path of this style uses: "/" for a path that starts with one, else "\\".
char16_t SeparatorOf(const WString& path);

// `folder` ending with a separator: its own when it has one, else SeparatorOf(folder).
WString WithTrailingSeparator(const WString& folder);

// `parent` (ending with its separator) + `productKey` + the separator.
WString InstallDirIn(const WString& parent, const WString& productKey);

// "%.2f GB|MB|KB|B" of a byte count, the unit chosen by strict comparison with 2^30, 2^20 and
// 1024, the quotient rounded to single precision before formatting.
WString FormatByteCount(uint64_t bytes);

// The bytes free to this user on the volume of `folder` (FormatByteCount), or kUnknownFreeSpace.
WString FormatFreeSpace(const WString& folder);

// "所需空间：%s 可用空间：%s".
WString SpaceMessage(const WString& required, const WString& available);
