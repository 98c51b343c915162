#pragma once
// Product constants shared by the libraries: the texts that name the maker in
// version strings and in the folders the libraries create.

namespace Corvane::Bast {

// The maker's folder name inside the per-user data folder and the temporary folder.
inline constexpr const wchar_t* kOrganisationFolder = L"Corvane";
// The maker's legal name, the first word of every version text.
inline constexpr const char* kOrganisationLegalName = "Corvane Software Ltd.";
// The application's own folder name and version below the organisation folder.
inline constexpr const wchar_t* kApplicationFolder = L"QXV";
inline constexpr const wchar_t* kApplicationVersionFolder = L"2.0";

}  // namespace Corvane::Bast
