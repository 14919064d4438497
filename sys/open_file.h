#pragma once
#include <cstdio>

#include "sys/text.h"

// fopen with a wide path ("\\" is a separator on Linux too); null on failure.
std::FILE* OpenFile(const WString& path, const char* mode);
