#pragma once
#include <string>
#include <string_view>

// Resources embedded in the running program, by type name and number as Windows numbers them:
// "ZIP" 135 (the skin archive) and "TXT" 132 (the licence text). Windows keeps them in the
// executable's resource section; Linux links them into the executable with the same names and
// numbers. Programs that carry them link qh_skin_resources.
// The window icon 108 is a resource too; Windows windows load it with LoadImage, and on Linux it
// is reachable here as "ICON" 108 (the .ico file). The Linux programs also carry their interface
// face as "FONT" 140 (regular) and 141 (bold).

// The resource's bytes where the program holds them, valid while it runs. False if it is absent.
bool ViewResource(const char* type, int id, std::string_view& bytes);

// A copy of the resource's bytes (exactly its size, no terminating zero). False if it is absent.
bool LoadResource(const char* type, int id, std::string& bytes);
