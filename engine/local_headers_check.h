#pragma once
#include <string>

#include "sys/text.h"

// One verdict per package, however fast it arrived: the local headers are followed from the
// archive's start as the unpacking stream follows them (up to the central directory, an entry
// whose sizes follow its data, or anything that is no local header), and each must be an entry
// of the central directory at the same place, with the same name, sizes, CRC and method, whose
// data no other directory entry shares; headers that reach the directory must be as many as its
// entries. The stream holds only what it unpacked to these rules, so a package it would refuse
// once it had followed far enough is refused here whatever it followed. True when the headers
// agree, or when the archive cannot be read (extraction then says why); else false with what
// disagreed.
bool LocalHeadersAgree(const WString& archive, std::string& reason);
