/*
 * Holds the one store and the one set of global resources for the process, and brings them up and
 * down together with the window system. The skin package has to be opened before Startup if
 * global.xml is to come from it, since Startup reads that file through the store.
 */
#include "ui/window/ui_kit.h"

#include "sys/resource.h"
#include "ui/core/xml_element.h"
#include "ui/paint/canvas.h"
#include "ui/resource/global_resources.h"
#include "ui/resource/resource_path.h"
#include "ui/resource/resource_store.h"
#include "ui/window/host_window.h"
#include "ui/window/window_impl_base.h"

namespace ui {
namespace {

struct KitState {
  ResourceStore store;
  GlobalResources resources;
  bool windowing = false;
};

KitState& State() {
  static KitState state;
  return state;
}

}  // namespace

bool UiKit::OpenSkinResource(const char* type, int id) {
  std::string_view bytes;
  if (!ViewResource(type, id, bytes)) {
    // Closes the earlier package here too, so that a missing resource and bad bytes both leave no
    // archive open.
    State().store.CloseArchive();
    return false;
  }
  return State().store.OpenArchiveInPlace(bytes);
}

void UiKit::CloseSkin() { State().store.CloseArchive(); }

bool UiKit::Startup(const std::string& resourceRoot, const std::string& themeFolder,
                    const std::string& languageFolder) {
  // The layouts carry their texts, so nothing is read from the language folder.
  KitState& kit = State();
  // Has to precede the font worker started next, because it sets up environment values that
  // threads may read.
  PrepareWindowing();
  // The fonts load on a worker while the window system starts and the first window is built.
  StartTextWarmUp();
  std::string root = resourceRoot.empty() ? themeFolder : WithTrailingBackslash(resourceRoot) + themeFolder;
  kit.store.SetRoot(root);
  kit.resources = GlobalResources();
  std::string bytes;
  XmlElement global;
  // A missing or malformed global.xml does not stop the start: the resources stay as freshly
  // constructed.
  if (kit.store.ReadXmlFile(kit.store.GlobalFilePath(), bytes) && ParseXml(bytes, global)) kit.resources.Load(global);
  kit.windowing = StartWindowing();
  return kit.windowing;
}

void UiKit::Shutdown() {
  KitState& kit = State();
  // Windows go first, while the resources and the window system they use are still there.
  DestroyAllWindows();
  EndTextWarmUp();
  kit.resources = GlobalResources();
  // Runs only after a successful StartWindowing, and the flag cleared below keeps a second
  // Shutdown from stopping it again.
  if (kit.windowing) StopWindowing();
  kit.windowing = false;
}

ResourceStore& UiKit::Store() { return State().store; }

const GlobalResources& UiKit::Resources() { return State().resources; }

}  // namespace ui
