#pragma once
// The program's names and versions as the Qt application and the log show them.

namespace Corvane::Qira {

inline constexpr const char* kProductName = "Tavro PDF Reader";
inline constexpr const char* kProductVersion = "2.0.14";
inline constexpr int kApplicationVersion = 2;
// The maker's pages; empty turns their actions off.
inline constexpr const char* kSupportPageUrl = "";
inline constexpr const char* kProductPageUrl = "";
// The maker's download server for missing resources; empty turns fetching off.
inline constexpr const char* kDownloadServer = "";

}  // namespace Corvane::Qira
