#pragma once
#include <memory>
#include <string>

#include "ui/control/control.h"

namespace ui {

// The control for an element name of a layout file; null for a name the kit does not know.
std::unique_ptr<Control> CreateControl(const std::string& element, const GlobalResources& resources);

}  // namespace ui
