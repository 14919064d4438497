// fontconfig reads application fonts from files, and FreeType opens them again by name when text
// is first drawn. The embedded faces therefore go into anonymous memory files, which stay open for
// the life of the process and are named through /proc/self/fd.
#include <fontconfig/fontconfig.h>
#include <pango/pangofc-fontmap.h>
#include <sys/mman.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <string_view>

#include "platform/linux/ui/interface_faces.h"
#include "sys/resource.h"

namespace ui {
namespace {

constexpr int kRegularFaceId = 140;
constexpr int kBoldFaceId = 141;

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

void RegisterFace(FcConfig* config, int id) {
  std::string_view bytes;
  if (!ViewResource("FONT", id, bytes) || bytes.empty()) return;
  int fd = memfd_create("interface-face", MFD_CLOEXEC);
  if (fd < 0) return;
  std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (!WriteAll(fd, bytes) || !FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(path.c_str())))
    close(fd);
}

}  // namespace

void RegisterInterfaceFaces(PangoFontMap* map) {
  static std::once_flag once;
  std::call_once(once, [map] {
    // Null for the process's current configuration, which Pango has set up by now.
    FcConfig* config = PANGO_IS_FC_FONT_MAP(map) ? pango_fc_font_map_get_config(PANGO_FC_FONT_MAP(map)) : nullptr;
    RegisterFace(config, kRegularFaceId);
    RegisterFace(config, kBoldFaceId);
  });
}

}  // namespace ui
