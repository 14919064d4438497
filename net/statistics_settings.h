#pragma once

// Build settings of the statistics reports (cmake/product.cmake).
extern const char kStatisticsBaseUrl[];  // "https://host[:port]", no trailing slash
extern const char kStatisticsSignKey[];  // 17 printable ASCII characters; never logged
