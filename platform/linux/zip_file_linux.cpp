// minizip's own stdio file functions take the UTF-8 path.
#include <minizip/unzip.h>

#include "engine/zip_file.h"
#include "platform/linux/native_path.h"

void* OpenZipFile(const WString& path) { return unzOpen64(NativePath(path).c_str()); }
