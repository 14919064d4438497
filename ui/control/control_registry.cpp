/*
 * Turns an element name from a layout into a new control of the matching class. CreateControl
 * looks the name up in a fixed table of factory functions, runs the one found and stores the name
 * in the control. A new element needs an entry in that table.
 */
#include "ui/control/control_registry.h"

#include <map>

#include "ui/control/box.h"
#include "ui/control/button.h"
#include "ui/control/label.h"
#include "ui/control/progress.h"
#include "ui/control/rich_edit.h"

namespace ui {

namespace {

using Factory = std::unique_ptr<Control> (*)(const GlobalResources&);

// Serves classes built from the resources alone; the boxes need their own functions to pass a
// Kind.
template <typename T>
std::unique_ptr<Control> Make(const GlobalResources& r) {
  return std::make_unique<T>(r);
}

std::unique_ptr<Control> MakeVBox(const GlobalResources& r) {
  return std::make_unique<Box>(r, Box::Kind::kVertical);
}

std::unique_ptr<Control> MakeHBox(const GlobalResources& r) {
  return std::make_unique<Box>(r, Box::Kind::kHorizontal);
}

std::unique_ptr<Control> MakePlainBox(const GlobalResources& r) {
  return std::make_unique<Box>(r, Box::Kind::kPlain);
}

const std::map<std::string, Factory>& Registry() {
  // Built once, on the first call, and shared afterwards.
  static const std::map<std::string, Factory> registry = {
      {"Control", &Make<Control>},   {"Label", &Make<Label>},       {"Button", &Make<Button>},
      {"CheckBox", &Make<CheckBox>}, {"Progress", &Make<Progress>}, {"RichEdit", &Make<RichEdit>},
      {"VBox", &MakeVBox},           {"HBox", &MakeHBox},           {"Box", &MakePlainBox},
  };
  return registry;
}

}  // namespace

std::unique_ptr<Control> CreateControl(const std::string& element, const GlobalResources& resources) {
  auto it = Registry().find(element);
  // An unknown name gives null, which the caller has to test for. Names are compared exactly,
  // including case.
  if (it == Registry().end()) return nullptr;
  std::unique_ptr<Control> control = it->second(resources);
  // VBox, HBox and Box are all of class Box, so the stored name keeps them apart in printed
  // output.
  control->SetElementName(element);
  return control;
}

}  // namespace ui
