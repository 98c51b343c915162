/*
 * Looks up compiled-in font metrics by font name or number, gives glyph widths from them, and
 * finds the matching design files on disk. Of and At hand out pointers into one table, built at
 * the first lookup and not changed afterwards, so lookups take no lock. Width, DesignFiles and
 * DesignName then work from the data record that entry points to. The folder lists are the one
 * state that can change: a mutex guards them, and DesignFiles, SetDesignFolders and
 * ResetDesignFolders hold it while they touch them.
 */
#include "varn/dal/helpers/StandardMetrics.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>

#include "bast/Strings.h"

namespace Corvane::Varn::DAL::Helpers {

namespace StandardMetricsData {
#include "varn/dal/helpers/StandardMetricsTable.inc"
}  // namespace StandardMetricsData

// As the friend named in the class, this can fill the private data and index, which no public
// member sets.
struct StandardMetricsAccess {
    static std::array<StandardFontMetrics, kStandardFontCount> Make()
    {
        std::array<StandardFontMetrics, kStandardFontCount> all;
        for (std::size_t i = 0; i < kStandardFontCount; ++i) {
            all[i].data = &StandardMetricsData::fonts[i];
            all[i].index = i;
        }
        return all;
    }
};

namespace {

const std::array<StandardFontMetrics, kStandardFontCount>& StandardMetricsAll()
{
    // Built once, at the first call, and the language makes that thread-safe. The entries stay at
    // the same addresses afterwards, so callers can keep the pointers they get.
    static const auto all = StandardMetricsAccess::Make();
    return all;
}

// The position of name in a sorted list, or -1.
template <std::size_t N, std::size_t W>
int StandardMetricsFind(const char (&names)[N][W], std::string_view name)
{
    // The binary search relies on the generated lists being sorted by byte value; a name out of
    // order could be missed although it is present.
    const auto it = std::lower_bound(std::begin(names), std::end(names), name,
                                     [](const char (&a)[W], std::string_view b) { return std::string_view(a) < b; });
    if (it == std::end(names) || std::string_view(*it) != name) return -1;
    return int(it - std::begin(names));
}

// Where distributions put the URW files: Debian and Ubuntu, then Fedora,
// Arch and others. A fontconfig file named in FONTCONFIG_FILE chooses the
// fonts itself: then none are looked up here.
struct StandardMetricsDesignFolders {
    std::vector<std::string> openType, type1;
    StandardMetricsDesignFolders()
    {
        const char* config = std::getenv("FONTCONFIG_FILE");
        // An empty variable counts as unset. With a real value both lists stay empty, and
        // DesignFiles then finds nothing.
        if (config != nullptr && *config != 0) return;
        openType = {"/usr/share/fonts/opentype/urw-base35/", "/usr/share/fonts/urw-base35/", "/usr/share/fonts/OTF/"};
        type1 = {"/usr/share/fonts/type1/urw-base35/", "/usr/share/fonts/urw-base35/", "/usr/share/fonts/Type1/"};
    }
};

std::mutex& StandardMetricsFoldersLock()
{
    static std::mutex lock;
    return lock;
}

StandardMetricsDesignFolders& StandardMetricsFolders()
{
    static StandardMetricsDesignFolders folders;
    return folders;
}

bool StandardMetricsFileExists(const std::string& path)
{
    // stat follows symbolic links, so a link to a regular file counts, while a folder of that name
    // does not.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

const StandardFontMetrics* StandardFontMetrics::At(std::size_t i)
{
    return i < kStandardFontCount ? &StandardMetricsAll()[i] : nullptr;
}

const StandardFontMetrics* StandardFontMetrics::Of(std::string_view name)
{
    // The longest comma form accepted below, "Times-Roman,BoldOblique", has 23 characters, so the
    // cap costs no match there.
    if (name.empty() || name.size() > 40) return nullptr;
    for (const StandardFontMetrics& m : StandardMetricsAll())
        if (m.Name() == name) return &m;
    // A family with its style after a comma, as some producers write it.
    const std::size_t comma = name.find(',');
    if (comma == std::string_view::npos) return nullptr;
    const std::string_view family = name.substr(0, comma), style = name.substr(comma + 1);
    int first = -1;
    if (family == "Times-Roman" || family == "Times") first = 0;
    else if (family == "Helvetica") first = 4;
    else if (family == "Courier") first = 8;
    else return nullptr;
    // The sum relies on the table's order within a family: regular, bold, italic, bold italic.
    // "Helvetica,Bold" gives 4 + 1 = 5 and "Times,BoldItalic" gives 0 + 3 = 3. A style that is not
    // listed, "Regular" included, gives null.
    int offset = -1;
    if (style == "Bold") offset = 1;
    else if (style == "Italic" || style == "Oblique") offset = 2;
    else if (style == "BoldItalic" || style == "BoldOblique") offset = 3;
    else return nullptr;
    return At(std::size_t(first + offset));
}

// The width set picks which name list is searched and where the width comes from. When the result
// is false, width keeps the value the caller gave it.
bool StandardFontMetrics::Width(std::string_view glyphName, double& width) const
{
    if (glyphName.empty()) return false;
    int at = -1;
    switch (data->widthSet) {
    case -2:
        at = StandardMetricsFind(StandardMetricsData::symbolNames, glyphName);
        if (at < 0) return false;
        width = StandardMetricsData::symbolWidths[at];
        return true;
    case -3:
        at = StandardMetricsFind(StandardMetricsData::dingbatNames, glyphName);
        if (at < 0) return false;
        width = StandardMetricsData::dingbatWidths[at];
        return true;
    default:
        at = StandardMetricsFind(StandardMetricsData::latinNames, glyphName);
        if (at < 0) return false;
        // A fixed-pitch font still needs the name to be in the Latin list; only then is the answer
        // 600.
        width = data->widthSet < 0 ? 600 : StandardMetricsData::latinWidths[data->widthSet][at];
        return true;
    }
}

std::vector<std::wstring> StandardFontMetrics::DesignFiles() const
{
    std::vector<std::string> openType, type1;
    {
        // The lists are copied under the lock, so the file checks below run without holding it and
        // a change of folders cannot disturb the loops.
        std::lock_guard<std::mutex> guard(StandardMetricsFoldersLock());
        openType = StandardMetricsFolders().openType;
        type1 = StandardMetricsFolders().type1;
    }
    std::vector<std::wstring> out;
    const std::string stem = data->designFile;
    for (const std::string& dir : openType) {
        const std::string path = dir + stem + ".otf";
        if (StandardMetricsFileExists(path)) out.push_back(Bast::U8SysToU16(path));
    }
    for (const std::string& dir : type1) {
        const std::string path = dir + stem + ".t1";
        if (StandardMetricsFileExists(path)) out.push_back(Bast::U8SysToU16(path));
    }
    return out;
}

void StandardFontMetrics::SetDesignFolders(std::vector<std::string> openType, std::vector<std::string> type1)
{
    std::lock_guard<std::mutex> guard(StandardMetricsFoldersLock());
    StandardMetricsFolders().openType = std::move(openType);
    StandardMetricsFolders().type1 = std::move(type1);
}

void StandardFontMetrics::ResetDesignFolders()
{
    std::lock_guard<std::mutex> guard(StandardMetricsFoldersLock());
    StandardMetricsFolders() = StandardMetricsDesignFolders{};
}

std::string StandardFontMetrics::DesignName() const
{
    // "NimbusSans-BoldItalic" to "Nimbus Sans Bold Italic"; "Regular" is left out.
    const std::string stem = data->designFile;
    std::string out;
    for (std::size_t i = 0; i < stem.size(); ++i) {
        const char c = stem[i];
        if (c == '-') {
            out += ' ';
            continue;
        }
        const bool upper = c >= 'A' && c <= 'Z';
        const bool prevLower = i > 0 && stem[i - 1] >= 'a' && stem[i - 1] <= 'z';
        // A space goes in only where a capital follows a small letter, so a run of capitals stays
        // together: "NimbusMonoPS-Bold" becomes "Nimbus Mono PS Bold".
        if (upper && prevLower) out += ' ';
        out += c;
    }
    const std::string regular = " Regular";
    if (out.size() > regular.size() && out.compare(out.size() - regular.size(), regular.size(), regular) == 0)
        out.resize(out.size() - regular.size());
    return out;
}

}  // namespace Corvane::Varn::DAL::Helpers
