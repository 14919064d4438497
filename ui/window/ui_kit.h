#pragma once
#include <string>

namespace ui {

class GlobalResources;
class ResourceStore;

// The kit's process-wide state, used on the UI thread: where skin files come from and the global
// resources of the theme.
class UiKit {
 public:
  // Opens the skin package from the program's resource (type "ZIP", id 135), closing any open
  // before. False when the resource is missing or no ZIP archive.
  static bool OpenSkinResource(const char* type, int id);
  static void CloseSkin();

  // Starts the kit: resource root (empty: everything inside the package), the theme folder
  // ("themes\\default") whose global.xml is loaded, the language folder (no string table is
  // read from it), and the window system (StartWindowing). False when there is no display.
  static bool Startup(const std::string& resourceRoot, const std::string& themeFolder,
                      const std::string& languageFolder);
  // Releases cached fonts and pictures, then stops the window system (StopWindowing).
  static void Shutdown();

  static ResourceStore& Store();
  static const GlobalResources& Resources();
};

}  // namespace ui
