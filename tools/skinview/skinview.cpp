// skinview layout|render [--root DIR | --zip FILE] [--skin FOLDER] FILE [--page N]
//                        [--out FILE.png] [--hot NAME] [--pushed NAME] [--text NAME FILE]
// Loads a window layout the way the kit does and prints every control's rectangle in window
// coordinates (layout) or paints the window into a PNG (render). Without --root or --zip the skin
// embedded in the program is used.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sys/resource.h"
#include "ui/control/box.h"
#include "ui/control/label.h"
#include "ui/control/rich_edit.h"
#include "ui/core/xml_element.h"
#include "ui/paint/canvas.h"
#include "ui/paint/png_codec.h"
#include "ui/resource/file_reader.h"
#include "ui/resource/global_resources.h"
#include "ui/resource/resource_store.h"
#include "ui/window/window.h"

namespace {

// An empty string or a page of -1 means that the option was not given; main tests for these values
// instead of keeping separate flags.
struct Options {
  std::string command;
  std::string root;
  std::string zip;
  std::string skin;
  std::string file;
  int page = -1;
  std::string out;
  std::string hot;
  std::string pushed;
  std::string textControl;  // --text: control whose text comes from a UTF-8 file
  std::string textFile;
};

// Returns 2, so a script can tell a wrong command line from a failure while loading or painting,
// for which main returns 1.
int Usage() {
  std::fprintf(stderr,
               "usage: skinview layout|render [--root DIR | --zip FILE] [--skin FOLDER] FILE [--page N]\n"
               "                              [--out FILE.png] [--hot NAME] [--pushed NAME] [--text NAME FILE]\n");
  return 2;
}

bool ParseOptions(int argc, char** argv, Options& o) {
  if (argc < 2) return false;
  o.command = argv[1];
  if (o.command != "layout" && o.command != "render") return false;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    // Takes the next argument as the value of the current option. `i` is captured by reference, so
    // the loop steps past the value. The value is not examined as an option, so "--page -1" is
    // accepted and acts as if --page were left out.
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    bool ok = true;
    if (arg == "--root") ok = value(o.root);
    else if (arg == "--zip") ok = value(o.zip);
    else if (arg == "--skin") ok = value(o.skin);
    else if (arg == "--out") ok = value(o.out);
    else if (arg == "--hot") ok = value(o.hot);
    else if (arg == "--pushed") ok = value(o.pushed);
    else if (arg == "--text") ok = value(o.textControl) && value(o.textFile);
    else if (arg == "--page") {
      std::string n;
      ok = value(n);
      // With the value missing, `n` is empty and atoi gives 0, but `ok` is false, so parsing fails
      // below before the number is used.
      o.page = std::atoi(n.c_str());
    } else if (!arg.empty() && arg[0] == '-') return false;
    else if (o.file.empty()) o.file = arg;
    else return false;
    if (!ok) return false;
  }
  // Both sources left empty is valid and selects the embedded skin; only giving both is refused.
  if (o.file.empty() || (!o.root.empty() && !o.zip.empty())) return false;
  return o.command == "layout" || !o.out.empty();
}

// Checks the parents as well, because Control::Paint returns at a hidden box before it reaches the
// children: a control can be visible itself and still not appear.
bool EffectivelyVisible(const ui::Control* c) {
  for (; c; c = c->Parent())
    if (!c->IsVisible()) return false;
  return true;
}

// The visible control of that name (the last one in document order).
ui::Control* VisibleControl(const ui::Window& window, const std::string& name) {
  // The loop runs to the end, each match replacing the one before. With the same name on pages 0
  // and 2 and only page 0 shown, the match on page 2 is passed over and the one on page 0 is
  // returned.
  ui::Control* found = nullptr;
  for (ui::Control* c : window.Controls())
    if (c->Name() == name && EffectivelyVisible(c)) found = c;
  return found;
}

bool OpenSkin(const Options& o, ui::ResourceStore& store) {
  if (!o.root.empty()) {
    // No result is tested here, so a wrong folder shows up later, when main loads the window.
    store.SetRoot(o.root);
    return true;
  }
  std::string bytes;
  if (!o.zip.empty()) {
    if (!ui::ReadFileBytes(o.zip, bytes) || !store.OpenArchive(std::move(bytes))) {
      std::fprintf(stderr, "skinview: %s is not a readable ZIP archive\n", o.zip.c_str());
      return false;
    }
    return true;
  }
  // The skin embedded in the program, as the installer opens it.
  if (!LoadResource("ZIP", 135, bytes) || !store.OpenArchive(std::move(bytes))) {
    std::fprintf(stderr, "skinview: the embedded skin archive cannot be opened\n");
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseOptions(argc, argv, o)) return Usage();

  ui::ResourceStore store;
  if (!OpenSkin(o, store)) return 1;
  ui::GlobalResources resources;
  std::string bytes;
  ui::XmlElement global;
  // The global file is optional: if it cannot be read or parsed, the window is loaded with
  // `resources` as constructed.
  if (store.ReadXmlFile(store.GlobalFilePath(), bytes) && ui::ParseXml(bytes, global)) resources.Load(global);

  ui::Window window(resources, store);
  if (!window.Load(o.skin, o.file)) {
    std::fprintf(stderr, "%s\n", ui::Window::LoadFailureText(o.skin, o.file).c_str());
    return 1;
  }
  if (o.page >= 0) {
    ui::Control* tab = window.FindControl("maintab");
    ui::Box* box = tab ? tab->AsBox() : nullptr;
    // The cast to size_t is valid because the page is known to be 0 or more here. With three
    // children, pages 0 to 2 pass and 3 is refused.
    if (!box || static_cast<size_t>(o.page) >= box->Children().size()) {
      std::fprintf(stderr, "skinview: no page %d in \"maintab\"\n", o.page);
      return 1;
    }
    // Only the direct children are switched. Controls deeper in a hidden page keep their own flag
    // and are ruled out through EffectivelyVisible.
    for (size_t i = 0; i < box->Children().size(); ++i)
      box->Children()[i]->SetVisible(static_cast<int>(i) == o.page);
  }

  if (!o.textControl.empty()) {
    // What the program's own initialisation would set: the licence text, a folder name.
    ui::Control* c = window.FindControl(o.textControl);
    std::string text;
    if (!c || !ui::ReadFileBytes(o.textFile, text)) {
      std::fprintf(stderr, "skinview: cannot set the text of %s from %s\n", o.textControl.c_str(), o.textFile.c_str());
      return 1;
    }
    // Button and CheckBox derive from Label, so the first cast covers them too.
    if (auto* label = dynamic_cast<ui::Label*>(c)) label->SetText(Utf8ToUtf16(text));
    else if (auto* edit = dynamic_cast<ui::RichEdit*>(c)) edit->SetText(Utf8ToUtf16(text));
  }

  ui::Size size = window.WindowSize();
  ui::Bitmap target(size.width, size.height);
  std::unique_ptr<ui::Canvas> canvas = ui::CreateCanvas(target);
  // Must follow the page and text changes, which affect the sizes, and come before Pos() is read
  // or anything is painted.
  window.Arrange(*canvas);

  if (o.command == "layout") {
    // Hidden controls are listed too, with 0 in the last column. The "-" for an empty name keeps
    // seven filled columns on each line.
    for (ui::Control* c : window.Controls()) {
      const ui::Rect& r = c->Pos();
      std::printf("%s\t%s\t%d\t%d\t%d\t%d\t%d\n", c->ElementName().c_str(),
                  c->Name().empty() ? "-" : c->Name().c_str(), r.left, r.top, r.Width(), r.Height(),
                  EffectivelyVisible(c) ? 1 : 0);
    }
    return 0;
  }

  // Hot is applied before pushed, so a control named by both ends up pushed. Setting a state after
  // Arrange is fine, since SetState asks for a repaint and leaves the arrangement alone. A
  // disabled control still reports kDisabled.
  for (const auto& [name, state] : {std::make_pair(o.hot, ui::ControlState::kHot),
                                    std::make_pair(o.pushed, ui::ControlState::kPushed)}) {
    if (name.empty()) continue;
    ui::Control* c = VisibleControl(window, name);
    if (!c) {
      std::fprintf(stderr, "skinview: no visible control named %s\n", name.c_str());
      return 1;
    }
    c->SetState(state);
  }
  window.Paint(*canvas);
  // The canvas was created over `target`, so it is released before the bitmap is read for
  // encoding.
  canvas.reset();
  std::string png;
  if (!ui::EncodePng(target, png) || !ui::WriteFileBytes(o.out, png)) {
    std::fprintf(stderr, "skinview: cannot write %s\n", o.out.c_str());
    return 1;
  }
  return 0;
}
