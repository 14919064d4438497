#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "sys/text.h"

// One answer to a download taken by the download's own header and body callbacks, without a
// transfer: resumption checked against answers that no test server sends (the fuzz target).
// `file` is open for appending and holds the `offset` bytes kept from an earlier attempt, as a
// download opens its target, with the validator and file size that attempt noted; `headerLines` arrive as libcurl hands them over, each with its line
// end, status lines of earlier answers (redirects) included; `status` is the final answer's, as
// libcurl reports it.
struct DownloadAnswer {
  std::FILE* file = nullptr;  // the target as it stands (the body may have replaced the file)
  int64_t offset = 0;         // bytes of the file kept before the body
  int64_t received = 0;       // body bytes written
  bool stopped = false;       // the body callback ended the transfer
  bool refused = false;       // the answer may not reach the file
  bool stored = false;        // the file is the server's whole file, had the transfer ended here
  bool keep = false;          // what the file holds goes to the next attempt, had it broken here
  std::string validator;      // what the next attempt would send as If-Range
  int64_t total = -1;         // the file size the kept part would be checked against
};
DownloadAnswer TakeDownloadAnswer(std::FILE* file, const WString& path, int64_t offset,
                                  const std::string& keptValidator, int64_t keptTotal,
                                  const std::vector<std::string>& headerLines, long status,
                                  const std::vector<std::string>& bodyBlocks);
