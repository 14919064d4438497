/*
 * Copies a viewed resource; on failure `bytes` keeps its old content.
 */
#include "sys/resource.h"

bool LoadResource(const char* type, int id, std::string& bytes) {
  std::string_view view;
  if (!ViewResource(type, id, view)) return false;
  bytes.assign(view);
  return true;
}
