#pragma once
// The program's names and versions as the Qt application and the log show them.

namespace Corvane::Qira {

inline constexpr const char* kProductName = "Tavro PDF Reader";
inline constexpr const char* kProductVersion = "2.0.14";
inline constexpr int kApplicationVersion = 2;
// The PDF library's title in its version text (its version is 3.0.8).
inline constexpr const char* kPdfLibraryTitle = "Varn PDF Library";
// The maker's pages; empty turns their actions off.
inline constexpr const char* kSupportPageUrl = "";
inline constexpr const char* kProductPageUrl = "";
// The maker's download server for missing resources; empty turns fetching off.
inline constexpr const char* kDownloadServer = "";

}  // namespace Corvane::Qira
