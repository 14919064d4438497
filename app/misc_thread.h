#pragma once
#include "base/framework_thread.h"

// The background thread (identifier 1) on which the installation runs; the kit's default task loop.
class MiscThread : public nbase::FrameworkThread {
 public:
  MiscThread() : FrameworkThread("Global Misc Thread") {}
  ~MiscThread() override { Stop(); }

 protected:
  void Init() override;
  void Cleanup() override;
};
