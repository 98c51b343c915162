#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "TestUtil.h"
#include "bast/Strings.h"
#include "varn/Errors.h"
#include "varn/dal/helpers/FontCollector.h"
#include "varn/dal/helpers/FontListCache.h"
#include "varn/dal/helpers/FontTestUtil.h"

using namespace Corvane::Varn::DAL::Helpers;
using Collector = Fonts::FontCollector;
using Tavro::Test::FontConfigFile;
using Tavro::Test::TempDir;
namespace fs = Tavro::Test::fs;

namespace {

// Requests whose answers rest on every installed font's name, on the
// style slots, and on fontconfig's matcher (a language, a language's
// characters).
struct FontListRequest {
    const char* base;
    std::uint32_t flags;
    const char* language;
};
constexpr FontListRequest fontListRequests[] = {
    {"Calibri", 32, ""},
    {"Calibri,BoldItalic", 32 | 0x40 | 0x40000, ""},
    {"Verdana", 32, ""},
    {"Verdana-Bold", 32, ""},
    {"Impact", 32, ""},
    {"LucidaSans", 32, ""},
    {"LucidaConsole", 1 | 32, ""},
    {"Georgia-Italic", 2 | 32 | 0x40, ""},
    {"GillSans-UltraCompressed", 32, ""},
    {"Helvetica", 32, ""},
    {"Times-BoldItalic", 2 | 32, ""},
    {"ZapfDingbats", 4, ""},
    {"ArialMT", 32, ""},
    {"DejaVuSans-Bold", 32, ""},
    {"ABCDEF+MSMincho", 4, "ja"},       // a language a font claims
    {"ABCDEF+SimSun", 4, "zh-cn"},      // one found by its characters
    {"ABCDEF+MingLiU", 4, "zh-tw"},
    {"ABCDEF+Batang,Bold", 4, "ko"},
};

std::string FontListMappings(const Collector& c)
{
    std::string out;
    for (const FontListRequest& r : fontListRequests) {
        FontRequest request;
        request.baseFont = r.base;
        request.flags = r.flags;
        request.language = r.language;
        const FontMapping m = c.MapRequest(request);
        out += std::string(r.base) + " -> " + m.name + " " + Corvane::Bast::U16ToU8(m.path) + " " +
               std::to_string(m.faceIndex) + " " + m.stage + "\n";
    }
    return out;
}

void FontListSetTimes(const fs::path& path, std::time_t when)
{
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// A font folder of its own with one font, its times set far back.
struct FontListFolder {
    TempDir dir{"tavro-font-list"};
    FontConfigFile config;
    explicit FontListFolder(const std::vector<std::string>& more) : config(Folders(more)) {}
    std::vector<std::string> Folders(const std::vector<std::string>& more)
    {
        fs::create_directories(dir / "fonts");
        fs::copy_file(Tavro::Test::kLiberationSans, dir / "fonts" / "a.ttf");
        FontListSetTimes(dir / "fonts", 946684800);  // 2000-01-01
        std::vector<std::string> folders = more;
        folders.push_back((dir / "fonts").string());
        return folders;
    }
};

}  // namespace

// A list read back from its saved copy maps every request as the one made
// from fontconfig, over fonts of one's own and over the machine's.
TEST(FontListCache, SavedListMapsAsFontconfig)
{
    const std::string droid = "/usr/share/fonts/truetype/droid";
    FontConfigFile config({Tavro::Test::kLiberationDir, Tavro::Test::kUrwDir, Tavro::Test::kDejaVuDir, droid});
    if (!config.Usable()) GTEST_SKIP() << "font folder missing: " << config.Missing();
    TempDir saved("tavro-font-list");
    const std::string copy = (saved / "list").string();

    const InstalledFontList made = Collector::ListFromFile(config.Path());
    ASSERT_TRUE(made.Write(copy));
    const std::optional<InstalledFontList> read = InstalledFontList::Read(copy);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, made);
    const std::string direct = FontListMappings(Collector(config.Path()));
    EXPECT_EQ(FontListMappings(Collector(*read)), direct);
    // The table reaches the stages the matcher decides.
    for (const char* stage : {" score\n", " style\n", " language\n", " standard\n", " zapfdingbats\n"})
        EXPECT_NE(direct.find(stage), std::string::npos) << stage << "\n" << direct;

    // The machine's own configuration: made, then saved and read again.
    const InstalledFontList fresh = Collector::DefaultList("");
    const std::string machine = FontListMappings(Collector(fresh));
    const std::string place = (saved / "default").string();
    const InstalledFontList first = Collector::DefaultList(place);
    EXPECT_EQ(FontListMappings(Collector(first)), machine);
    // (DefaultList saves only a list whose fonts did not change after the
    // configuration was loaded.)
    if (!fresh.SettledBefore(Collector::DefaultConfigLoadedAt()))
        GTEST_SKIP() << "the machine's fonts changed a moment ago";
    ASSERT_TRUE(InstalledFontList::Read(place).has_value());
    // Read from the copy: fontconfig's configuration is not asked for.
    const std::uint64_t asked = Collector::InstalledListRequests();
    const InstalledFontList second = Collector::DefaultList(place);
    EXPECT_EQ(Collector::InstalledListRequests(), asked);
    EXPECT_EQ(second.faces, fresh.faces);
    EXPECT_EQ(second.answers, fresh.answers);
    EXPECT_EQ(FontListMappings(Collector(second)), machine);
}

// A saved copy that is damaged, cut, of another format or version, or out
// of bounds is not taken: the list is made from fontconfig again and saved
// over it.
TEST(FontListCache, DamagedCopiesAreMadeAgain)
{
    const InstalledFontList fresh = Collector::DefaultList("");
    TempDir saved("tavro-font-list");
    const std::string place = (saved / "list").string();
    ASSERT_TRUE(fresh.Write(place));
    const std::string good = Tavro::Test::ReadFile(place);
    ASSERT_GT(good.size(), 40u);
    // The checksum the copy's header holds (after the magic, format,
    // version and length), for a damage that keeps it right.
    auto fnv = [](std::string_view b) {
        std::uint64_t h = 0xcbf29ce484222325ull;
        for (const char c : b) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
        return h;
    };
    auto resum = [&](std::string s) {
        const std::uint64_t h = fnv(std::string_view(s).substr(32));
        std::memcpy(s.data() + 24, &h, sizeof h);
        return s;
    };
    auto at = [](std::string s, std::size_t i, char c) {
        s[i] = c;
        return s;
    };
    // The body starts with the count of variables, then the first one's
    // name: its length and its bytes.
    auto u32At = [](std::string s, std::size_t i, std::uint32_t v) {
        std::memcpy(s.data() + i, &v, sizeof v);
        return s;
    };
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", ""},
        {"header only", good.substr(0, 32)},
        {"cut in half", good.substr(0, good.size() / 2)},
        {"one byte short", good.substr(0, good.size() - 1)},
        {"one byte more", good + "x"},
        {"a byte of the body changed", at(good, good.size() - 3, char(good[good.size() - 3] ^ 0x20))},
        {"another magic", at(good, 0, 'X')},
        {"another format", at(good, 8, char(good[8] + 1))},
        {"another fontconfig", at(good, 12, char(good[12] + 1))},
        {"a count out of bounds", resum(u32At(good, 32, 0xFFFFFFF0u))},
        {"a string past the end", resum(u32At(good, 36, 0x7FFFFFFFu))},
        {"a zero byte in a string", resum(at(good, 40, '\0'))},
        {"text", std::string(good.size(), 'a')},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Tavro::Test::WriteFile(place, c.bytes)) << c.what;
        EXPECT_FALSE(InstalledFontList::Read(place).has_value()) << c.what;
        const InstalledFontList list = Collector::DefaultList(place);
        EXPECT_EQ(list.faces, fresh.faces) << c.what;
        EXPECT_EQ(list.answers, fresh.answers) << c.what;
        if (fresh.SettledBefore(Collector::DefaultConfigLoadedAt())) {
            EXPECT_TRUE(InstalledFontList::Read(place).has_value()) << c.what;
        }
    }
    // A folder where the copy would be: nothing read, nothing written, the list still made.
    fs::remove(place);
    fs::create_directories(place);
    EXPECT_FALSE(InstalledFontList::Read(place).has_value());
    EXPECT_FALSE(fresh.Write(place));
    EXPECT_EQ(Collector::DefaultList(place).faces, fresh.faces);
}

// A copy stops being taken when anything the list rests on changes: a file
// beside the configuration, the configuration's times, a font added to a
// font folder, a folder made in one, the environment fontconfig reads.
TEST(FontListCache, ChangesMakeTheCopyStale)
{
    if (!fs::is_regular_file(Tavro::Test::kLiberationSans)) GTEST_SKIP() << "missing " << Tavro::Test::kLiberationSans;
    struct Case {
        const char* what;
        std::function<void(FontListFolder&)> change;
        std::function<void()> undo;
    };
    const std::string before = std::getenv("FC_LANG") != nullptr ? std::getenv("FC_LANG") : "";
    const bool hadLang = std::getenv("FC_LANG") != nullptr;
    const Case cases[] = {
        {"the configuration's folder (a file added beside it)",
         [](FontListFolder& f) {
             const fs::path folder = fs::path(f.config.Path()).parent_path();
             FontListSetTimes(folder, 946684800);
             ASSERT_TRUE(Tavro::Test::WriteFile(folder / "local.conf", "<fontconfig/>"));
         },
         nullptr},
        {"the configuration's times", [](FontListFolder& f) { FontListSetTimes(f.config.Path(), 946684800); }, nullptr},
        {"a font added", [](FontListFolder& f) { fs::copy_file(Tavro::Test::kLiberationSans, f.dir / "fonts" / "b.ttf"); },
         nullptr},
        {"a folder made", [](FontListFolder& f) { fs::create_directories(f.dir / "fonts" / "more"); }, nullptr},
        {"the language", [](FontListFolder&) { ::setenv("FC_LANG", "ja", 1); },
         [&] { hadLang ? (void)::setenv("FC_LANG", before.c_str(), 1) : (void)::unsetenv("FC_LANG"); }},
    };
    for (const Case& c : cases) {
        FontListFolder folder({});
        TempDir saved("tavro-font-list");
        const std::string place = (saved / "list").string();
        const InstalledFontList list = Collector::ListFromFile(folder.config.Path());
        ASSERT_EQ(list.faces.size(), 1u) << c.what;
        ASSERT_TRUE(list.Write(place)) << c.what;
        ASSERT_TRUE(InstalledFontList::Read(place).has_value()) << c.what;
        c.change(folder);
        EXPECT_FALSE(InstalledFontList::Read(place).has_value()) << c.what;
        if (c.undo) {
            c.undo();
            EXPECT_TRUE(InstalledFontList::Read(place).has_value()) << c.what;
        }
    }
}
