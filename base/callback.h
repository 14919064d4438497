#pragma once
#include <functional>

namespace nbase {

// A unit of work posted to a thread.
using Closure = std::function<void()>;

}  // namespace nbase
