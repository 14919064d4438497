#pragma once
#include <string>

// A failed transfer as the install log names it: the detail libcurl wrote into the handle's error
// buffer (the TLS library's reason for a refused certificate, say) and the name of libcurl's
// result code, "CURLE_PEER_FAILED_VERIFICATION". The Windows build's libcurl carries no texts
// for its codes (curl_easy_strerror answers "Error" for all of them), so the names come from here
// and read the same on every system.
std::string CurlFailureText(int code, const std::string& detail);

// "CURLE_..." for the codes a transfer of this client can end with; "libcurl error N" otherwise.
std::string CurlCodeName(int code);
