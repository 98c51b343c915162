#pragma once
// The installed-font list as the system font collector reads it from
// fontconfig, and a saved copy of it in the user's cache folder, so that a
// process that needs an installed font does not pay fontconfig's start
// (reading and parsing every configuration file, checking its caches).
//
// The list holds what the collector (and the converters' font catalogue)
// take from fontconfig: the fields of every scalable outline face it lists, and the
// answers of fontconfig's matcher (with the configuration's rules) to the
// few questions the collector asks it (a generic family in a style, a
// language, a language's characters), keyed by the question.
//
// A saved copy is taken only while everything fontconfig's answers rest on
// is as it was when the copy was made: every configuration file and folder
// it read, every font folder (the configured ones, present or not, and all
// folders below them), the user's configuration places, the environment
// fontconfig reads, fontconfig's version. Each path is compared by stat
// (kind, modification and change times, size, inode, device). A copy that
// is missing, damaged, truncated, of another format or version, or whose
// content is out of bounds is not taken: the list is then made from
// fontconfig again.

#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct _FcConfig;

namespace Corvane::Varn::DAL::Helpers {

// One face fontconfig lists, with the values the collector reads (and the
// defaults it takes for those the face lacks).
struct ListedFace {
    std::string format;                  // fontconfig's font format ("TrueType", "CFF", ...)
    std::string file;
    int index = 0;
    std::vector<std::string> fullNames;  // up to the first empty one
    std::string postscriptName;
    std::string family;                  // the first family name
    int weight = 80, slant = 0, spacing = 0;  // regular, roman, proportional
    // What the converters' font catalogue reads besides: every family, full
    // and style name with its language ("" where it has none), and the
    // weight as fontconfig's number.
    std::vector<std::pair<std::string, std::string>> familyNames, fullNamesByLanguage, styleNames;
    double weightValue = 80;

    bool operator==(const ListedFace&) const = default;
};

// fontconfig's answer to one question: a face (file and index), or none.
struct ListedAnswer {
    bool found = false;
    std::string file;
    int index = 0;

    bool operator==(const ListedAnswer&) const = default;
};

// What one path was when the list was made.
struct ListedStamp {
    std::string path;
    bool exists = false;
    std::uint32_t kind = 0;  // st_mode's file type bits
    std::int64_t mtimeSec = 0, mtimeNsec = 0, ctimeSec = 0, ctimeNsec = 0, size = 0;
    std::uint64_t inode = 0, device = 0;

    bool operator==(const ListedStamp&) const = default;
    // The path as it is now.
    static ListedStamp Of(const std::string& path);
};

class InstalledFontList {
public:
    std::vector<ListedFace> faces;            // in fontconfig's order
    std::map<std::string, ListedAnswer> answers;
    std::vector<ListedStamp> stamps;          // sorted by path
    std::vector<std::pair<std::string, std::string>> environment;

    bool operator==(const InstalledFontList&) const = default;

    // Keys of the answers.
    static std::string StyleKey(const char* family, bool bold, bool italic);
    static std::string LanguageKey(const char* language);
    static std::string CharactersKey(const char* language);
    const ListedAnswer* Answer(const std::string& key) const;

    // Stamps every path the configuration's answers rest on and the
    // environment fontconfig reads, as they are now.
    void StampFrom(_FcConfig* config);
    // Whether the stamps and the environment are still as they were.
    bool Current() const;
    // Whether no stamped path changed at or after since (less a margin for
    // coarse file times): a list made while fonts were being installed may
    // have missed some, and is not saved.
    bool SettledBefore(std::time_t since) const;

    // The saved copy at path when it reads whole and is current; nullopt
    // on any doubt.
    static std::optional<InstalledFontList> Read(const std::string& path);
    // Writes the copy to a new file beside path and renames it over path
    // (its folders are made as needed); false when it cannot (nothing is
    // left behind then).
    bool Write(const std::string& path) const;

    // The copy's file in the user's cache folder for this program (fontconfig's
    // rules may tell programs apart by their names); empty without a cache folder.
    static std::string DefaultPath();
};

}  // namespace Corvane::Varn::DAL::Helpers
