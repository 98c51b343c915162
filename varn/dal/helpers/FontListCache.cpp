/*
 * Saves what fontconfig answered about the installed fonts in one binary file, and decides whether
 * that file may still be used. StampFrom records the environment and the state of the files and
 * folders behind the answers, and Write puts these, the faces and the answers into a body behind a
 * checked header. Read takes the same steps backwards and ends with Current, which compares the
 * recorded state with the present one; any doubt gives no list at all, not a partial one. Write
 * and Read must keep the same field order and widths. Write doesn't ask SettledBefore, so that
 * check belongs to the caller before saving.
 */
#include "varn/dal/helpers/FontListCache.h"

#include <fontconfig/fontconfig.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string_view>

#include "bast/Dirs.h"
#include "bast/Files.h"
#include "bast/Strings.h"
#include "varn/Errors.h"

namespace Corvane::Varn::DAL::Helpers {

namespace {

constexpr char fontListMagic[8] = {'T', 'V', 'F', 'O', 'N', 'T', 'S', '\n'};
// Raised whenever what is written changes.
constexpr std::uint32_t fontListFormat = 1;
// Bounds a saved copy must keep (far above any real list).
constexpr std::size_t fontListMaxBytes = std::size_t(64) << 20;
// These limits are inclusive: a string of exactly 65536 bytes is still read, one byte more fails
// the copy.
constexpr std::uint32_t fontListMaxString = 1u << 16;
constexpr std::uint32_t fontListMaxCount = 1u << 20;
constexpr std::uint32_t fontListMaxNames = 1024;
// Magic, format, fontconfig version, body length and checksum: 8 + 4 + 4 + 8 + 8 = 32 bytes, in
// the order Write puts them.
constexpr std::size_t fontListHeaderBytes = sizeof fontListMagic + 4 + 4 + 8 + 8;

// The environment fontconfig reads: its own files and folders, the user's
// folders and the default language of a match.
constexpr const char* fontListVariables[] = {"FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT", "FC_LANG",
                                             "LC_ALL",          "LC_CTYPE",        "LANG",               "HOME",
                                             "XDG_CONFIG_HOME", "XDG_DATA_HOME",   "XDG_CACHE_HOME"};

// Finds accidental damage to the body, such as a changed byte that would still parse.
std::uint64_t FontListChecksum(std::string_view bytes)
{
    std::uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a
    for (const char c : bytes) {
        // The cast matters where char is signed: byte 0xE9 would otherwise widen to
        // 0xFFFFFFFFFFFFFFE9 and change the upper bits of the hash too.
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ull;
    }
    return h;
}

// Gives one pair per variable in the table's order, set or not, so two results can be compared as
// whole vectors.
std::vector<std::pair<std::string, std::string>> FontListEnvironment()
{
    std::vector<std::pair<std::string, std::string>> env;
    for (const char* name : fontListVariables) {
        // LANG set to nothing gives "=", LANG unset gives "", and LANG=C gives "=C".
        const char* v = std::getenv(name);
        // An unset variable and an empty one are kept apart.
        env.emplace_back(name, v != nullptr ? std::string(1, '=') + v : std::string());
    }
    return env;
}

// Appends values to a growing string. Numbers go out in the machine's own byte order, so a copy is
// meant for the kind of machine that wrote it.
class FontListWriter {
public:
    void U8(std::uint8_t v) { out.push_back(char(v)); }
    void U32(std::uint32_t v) { Raw(&v, sizeof v); }
    void U64(std::uint64_t v) { Raw(&v, sizeof v); }
    void I64(std::int64_t v) { Raw(&v, sizeof v); }
    void I32(std::int32_t v) { Raw(&v, sizeof v); }
    // The length goes first and no terminator follows, so Str in the reader knows how much to take
    // before it looks at the text.
    void Str(const std::string& s)
    {
        U32(std::uint32_t(s.size()));
        out += s;
    }
    void Raw(const void* p, std::size_t n) { out.append(static_cast<const char*>(p), n); }
    std::string out;
};

// Reads what FontListWriter wrote; every read past the end or out of
// bounds fails the whole copy.
class FontListReader {
public:
    explicit FontListReader(std::string_view bytes) : data(bytes) {}
    bool U8(std::uint8_t& v) { return Raw(&v, sizeof v); }
    bool U32(std::uint32_t& v) { return Raw(&v, sizeof v); }
    bool U64(std::uint64_t& v) { return Raw(&v, sizeof v); }
    bool I64(std::int64_t& v) { return Raw(&v, sizeof v); }
    bool I32(std::int32_t& v) { return Raw(&v, sizeof v); }
    // Takes only 0 and 1, and leaves v alone on failure.
    bool Bool(bool& v)
    {
        std::uint8_t b = 0;
        if (!U8(b) || b > 1) return false;
        v = b == 1;
        return true;
    }
    // Each counted item takes at least one byte, so a count above the bytes left can't be true:
    // with 40 bytes left, 1000 is refused before a loop starts on it.
    bool Count(std::uint32_t& n, std::uint32_t most) { return U32(n) && n <= most && n <= data.size() - at; }
    bool Str(std::string& s)
    {
        std::uint32_t n = 0;
        if (!U32(n) || n > fontListMaxString || n > data.size() - at) return false;
        s.assign(data.substr(at, n));
        at += n;
        // A zero byte inside would cut the string wherever it is later used through c_str(), as in
        // the stat of a path, so it fails the copy.
        return s.find('\0') == std::string::npos;
    }
    bool Raw(void* p, std::size_t n)
    {
        // Compared by subtraction because at never passes the end, so this can't wrap, while at +
        // n could for a huge n.
        if (n > data.size() - at) return false;
        std::memcpy(p, data.data() + at, n);
        at += n;
        return true;
    }
    bool AtEnd() const { return at == data.size(); }
    // A count of name and language pairs, then the pairs.
    bool Count(std::vector<std::pair<std::string, std::string>>* names, std::uint32_t most)
    {
        // Pairs are appended as they are read, so a failure halfway leaves some behind; the caller
        // must then drop the whole list.
        std::uint32_t n = 0;
        if (!Count(n, most)) return false;
        for (std::uint32_t i = 0; i < n; ++i) {
            std::string name, language;
            if (!Str(name) || !Str(language)) return false;
            names->emplace_back(std::move(name), std::move(language));
        }
        return true;
    }

private:
    std::string_view data;
    std::size_t at = 0;
};

// Takes over the list: the strings belong to it, so each is copied into the set before
// FcStrListDone frees them.
void FontListAddAll(std::set<std::string>& paths, FcStrList* list)
{
    if (list == nullptr) return;
    while (FcChar8* s = FcStrListNext(list)) paths.insert(reinterpret_cast<const char*>(s));
    FcStrListDone(list);
}

// An environment path that counts only when absolute (as the XDG rules say).
std::string FontListEnvFolder(const char* variable, const char* underHome)
{
    // With XDG_CONFIG_HOME=conf and HOME=/home/u the relative value is passed over and the result
    // is /home/u/.config. Without an absolute HOME either, the result is empty and the caller
    // stamps nothing for it.
    const char* v = std::getenv(variable);
    if (v != nullptr && v[0] == '/') return v;
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return {};
    return std::string(home) + "/" + underHome;
}

}  // namespace

ListedStamp ListedStamp::Of(const std::string& path)
{
    ListedStamp s;
    s.path = path;
    struct stat st {};
    // Any failure of stat, not just a missing file, leaves exists unset and the other fields at
    // their defaults. Links are followed, so the stamp describes the target.
    if (::stat(path.c_str(), &st) != 0) return s;
    s.exists = true;
    s.kind = std::uint32_t(st.st_mode & S_IFMT);
    s.mtimeSec = st.st_mtim.tv_sec;
    s.mtimeNsec = st.st_mtim.tv_nsec;
    // The change time also moves when a file's modification time is set back by hand, and the
    // inode tells a replaced file from the old one.
    s.ctimeSec = st.st_ctim.tv_sec;
    s.ctimeNsec = st.st_ctim.tv_nsec;
    s.size = st.st_size;
    s.inode = st.st_ino;
    s.device = st.st_dev;
    return s;
}

// StyleKey("serif", true, false) gives "style serif bold". The first word keeps the three kinds of
// question apart in the one map of answers, and these spellings are stored in saved copies.
std::string InstalledFontList::StyleKey(const char* family, bool bold, bool italic)
{
    return std::string("style ") + family + (bold ? " bold" : "") + (italic ? " italic" : "");
}

std::string InstalledFontList::LanguageKey(const char* language) { return std::string("language ") + language; }

std::string InstalledFontList::CharactersKey(const char* language) { return std::string("characters ") + language; }

// Null means the question isn't in the list, which differs from an answer whose found is false.
// The pointer leads into the map and lives no longer than its entry.
const ListedAnswer* InstalledFontList::Answer(const std::string& key) const
{
    const auto it = answers.find(key);
    return it == answers.end() ? nullptr : &it->second;
}

// Replaces the stamps and environment of an earlier call. Without a configuration only the user's
// own places are stamped.
void InstalledFontList::StampFrom(_FcConfig* config)
{
    // A set, because the sources overlap: a folder can be both a configuration folder and the
    // parent of a file, and is stamped once.
    std::set<std::string> paths;
    if (config != nullptr) {
        std::set<std::string> files;
        FontListAddAll(files, FcConfigGetConfigFiles(config));
        // A file added beside a configuration file (a local.conf, say) shows
        // in its folder's times.
        for (const std::string& f : files) {
            paths.insert(f);
            const std::string parent = std::filesystem::path(f).parent_path().string();
            if (!parent.empty()) paths.insert(parent);
        }
        FontListAddAll(paths, FcConfigGetConfigDirs(config));
        // The configured font folders (present or not) and every folder below them.
        FontListAddAll(paths, FcConfigGetFontDirs(config));
    }
    // Where a user's configuration may appear.
    const std::string configHome = FontListEnvFolder("XDG_CONFIG_HOME", ".config");
    // Inserted without asking whether they exist: a stamp of a missing path is what later shows
    // that the user has created it.
    if (!configHome.empty()) {
        paths.insert(configHome + "/fontconfig");
        paths.insert(configHome + "/fontconfig/fonts.conf");
        paths.insert(configHome + "/fontconfig/conf.d");
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        paths.insert(std::string(home) + "/.fonts.conf");
        paths.insert(std::string(home) + "/.fonts.conf.d");
        paths.insert(std::string(home) + "/.fonts");
    }
    const std::string dataHome = FontListEnvFolder("XDG_DATA_HOME", ".local/share");
    if (!dataHome.empty()) paths.insert(dataHome + "/fonts");
    stamps.clear();
    for (const std::string& p : paths) stamps.push_back(ListedStamp::Of(p));
    environment = FontListEnvironment();
}

// The environment is compared first since it costs no file access; after that each stamp costs one
// stat, up to the first difference.
bool InstalledFontList::Current() const
{
    if (environment != FontListEnvironment()) return false;
    for (const ListedStamp& s : stamps)
        if (!(ListedStamp::Of(s.path) == s)) return false;
    return true;
}

// True when nothing stamped changed shortly before since or later. The margin covers coarse file
// times: with since at 1000, a time of 997 passes and 998 doesn't. Missing paths have no times and
// are passed over.
bool InstalledFontList::SettledBefore(std::time_t since) const
{
    const std::time_t margin = 2;
    for (const ListedStamp& s : stamps)
        if (s.exists && (s.mtimeSec >= since - margin || s.ctimeSec >= since - margin)) return false;
    return true;
}

std::optional<InstalledFontList> InstalledFontList::Read(const std::string& path)
{
    if (path.empty()) return std::nullopt;
    // O_NOFOLLOW makes the open fail when the path's last part is a symbolic link.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    std::string bytes;
    struct stat st {};
    // Kind and size are checked on the open descriptor, before the size is used to allocate
    // memory.
    bool read = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
                std::size_t(st.st_size) >= fontListHeaderBytes && std::size_t(st.st_size) <= fontListMaxBytes;
    if (read) {
        bytes.resize(std::size_t(st.st_size));
        std::size_t got = 0;
        // A read may return less than asked, so it goes on until the buffer is full. A file that
        // became shorter meanwhile ends the loop early and is refused below.
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += std::size_t(n);
        }
        read = got == bytes.size();
    }
    ::close(fd);
    if (!read) return std::nullopt;

    FontListReader header(std::string_view(bytes).substr(0, fontListHeaderBytes));
    char magic[sizeof fontListMagic];
    std::uint32_t format = 0, version = 0;
    std::uint64_t length = 0, checksum = 0;
    // A copy made under another fontconfig version is refused, as that library might answer
    // differently. The length must match exactly, so a cut or extended file fails here.
    if (!header.Raw(magic, sizeof magic) || std::memcmp(magic, fontListMagic, sizeof magic) != 0 ||
        !header.U32(format) || format != fontListFormat || !header.U32(version) ||
        version != std::uint32_t(FcGetVersion()) || !header.U64(length) || !header.U64(checksum) ||
        length != bytes.size() - fontListHeaderBytes)
        return std::nullopt;
    const std::string_view body = std::string_view(bytes).substr(fontListHeaderBytes);
    if (FontListChecksum(body) != checksum) return std::nullopt;

    FontListReader in(body);
    InstalledFontList list;
    std::uint32_t n = 0;
    // Fewer variables than the table has would still parse, but then Current finds the
    // environments unequal.
    if (!in.Count(n, std::size(fontListVariables))) return std::nullopt;
    for (std::uint32_t i = 0; i < n; ++i) {
        std::string name, value;
        if (!in.Str(name) || !in.Str(value)) return std::nullopt;
        list.environment.emplace_back(std::move(name), std::move(value));
    }
    if (!in.Count(n, fontListMaxCount)) return std::nullopt;
    for (std::uint32_t i = 0; i < n; ++i) {
        ListedStamp s;
        // Only absolute paths are taken, since a relative one would mean another file in another
        // working folder.
        if (!in.Str(s.path) || s.path.empty() || s.path[0] != '/' || !in.Bool(s.exists) || !in.U32(s.kind) ||
            !in.I64(s.mtimeSec) || !in.I64(s.mtimeNsec) || !in.I64(s.ctimeSec) || !in.I64(s.ctimeNsec) ||
            !in.I64(s.size) || !in.U64(s.inode) || !in.U64(s.device))
            return std::nullopt;
        list.stamps.push_back(std::move(s));
    }
    if (!in.Count(n, fontListMaxCount)) return std::nullopt;
    for (std::uint32_t i = 0; i < n; ++i) {
        ListedFace f;
        // Read into locals of fixed width first, so the format doesn't depend on the types of the
        // face's fields.
        std::int32_t index = 0, weight = 0, slant = 0, spacing = 0;
        std::uint32_t names = 0;
        if (!in.Str(f.format) || !in.Str(f.file) || !in.I32(index) || !in.Count(names, fontListMaxNames))
            return std::nullopt;
        for (std::uint32_t k = 0; k < names; ++k) {
            std::string s;
            if (!in.Str(s) || s.empty()) return std::nullopt;
            f.fullNames.push_back(std::move(s));
        }
        if (!in.Str(f.postscriptName) || !in.Str(f.family) || !in.I32(weight) || !in.I32(slant) || !in.I32(spacing))
            return std::nullopt;
        f.index = index, f.weight = weight, f.slant = slant, f.spacing = spacing;
        // The order of these three lists is part of the format and must match the loop in Write.
        for (auto* names : {&f.familyNames, &f.fullNamesByLanguage, &f.styleNames}) {
            if (!in.Count(names, fontListMaxNames)) return std::nullopt;
        }
        std::uint64_t weightBits = 0;
        if (!in.U64(weightBits)) return std::nullopt;
        std::memcpy(&f.weightValue, &weightBits, sizeof weightBits);
        list.faces.push_back(std::move(f));
    }
    if (!in.Count(n, fontListMaxCount)) return std::nullopt;
    for (std::uint32_t i = 0; i < n; ++i) {
        std::string key;
        ListedAnswer a;
        std::int32_t index = 0;
        if (!in.Str(key) || !in.Bool(a.found) || !in.Str(a.file) || !in.I32(index)) return std::nullopt;
        a.index = index;
        // Write takes the keys from a map, so a repeated key means a damaged copy.
        if (!list.answers.emplace(std::move(key), std::move(a)).second) return std::nullopt;
    }
    // Bytes left over mean that reader and writer disagree. Current comes last because it may stat
    // every stamped path, which is wasted on a copy that doesn't parse.
    if (!in.AtEnd() || !list.Current()) return std::nullopt;
    return list;
}

bool InstalledFontList::Write(const std::string& path) const
{
    if (path.empty()) return false;
    // The body is built first because the header in front of it holds its length and checksum.
    FontListWriter body;
    body.U32(std::uint32_t(environment.size()));
    for (const auto& [name, value] : environment) {
        body.Str(name);
        body.Str(value);
    }
    body.U32(std::uint32_t(stamps.size()));
    for (const ListedStamp& s : stamps) {
        body.Str(s.path);
        body.U8(s.exists ? 1 : 0);
        body.U32(s.kind);
        for (std::int64_t v : {s.mtimeSec, s.mtimeNsec, s.ctimeSec, s.ctimeNsec, s.size}) body.I64(v);
        body.U64(s.inode);
        body.U64(s.device);
    }
    body.U32(std::uint32_t(faces.size()));
    for (const ListedFace& f : faces) {
        body.Str(f.format);
        body.Str(f.file);
        body.I32(f.index);
        body.U32(std::uint32_t(f.fullNames.size()));
        for (const std::string& s : f.fullNames) body.Str(s);
        body.Str(f.postscriptName);
        body.Str(f.family);
        body.I32(f.weight);
        body.I32(f.slant);
        body.I32(f.spacing);
        for (const auto* names : {&f.familyNames, &f.fullNamesByLanguage, &f.styleNames}) {
            body.U32(std::uint32_t(names->size()));
            for (const auto& [name, language] : *names) {
                body.Str(name);
                body.Str(language);
            }
        }
        std::uint64_t weightBits = 0;
        // The weight is stored as its bit pattern, so it comes back exactly, without rounding
        // through text.
        std::memcpy(&weightBits, &f.weightValue, sizeof weightBits);
        body.U64(weightBits);
    }
    body.U32(std::uint32_t(answers.size()));
    for (const auto& [key, a] : answers) {
        body.Str(key);
        body.U8(a.found ? 1 : 0);
        body.Str(a.file);
        body.I32(a.index);
    }
    FontListWriter file;
    file.Raw(fontListMagic, sizeof fontListMagic);
    file.U32(fontListFormat);
    file.U32(std::uint32_t(FcGetVersion()));
    file.U64(body.out.size());
    file.U64(FontListChecksum(body.out));
    file.out += body.out;
    // The same bound Read applies: a larger file would be refused there at every start.
    if (file.out.size() > fontListMaxBytes) return false;

    std::error_code ec;
    // An error here isn't looked at; whether the copy can be stored is decided by the write that
    // follows.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    try {
        Bast::FileReplaceContent(Bast::U8SysToU16(path), file.out);
    } catch (const Bast::Errors&) {
        return false;
    }
    return true;
}

// An empty result, when there is no cache folder, makes Read and Write do nothing. Each program
// name gets its own file.
std::string InstalledFontList::DefaultPath()
{
    std::string folder;
    try {
        folder = Bast::U16ToU8Sys(Bast::GetUserCacheDir());
    } catch (const Bast::Errors&) {
        return {};
    }
    // fontconfig's rules may match the program's name (its executable's).
    std::string program;
    char buf[4096];
    // readlink adds no terminator, so the string is made from the returned length. On failure the
    // program stays empty and the name falls back to "program".
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) program = std::filesystem::path(std::string(buf, std::size_t(n))).filename().string();
    // Keeps at most 64 plain ASCII characters: "my tool+2" becomes "mytool2". Names that differ
    // only in dropped characters share one file.
    std::string name;
    for (const char c : program)
        if (name.size() < 64 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                 c == '-' || c == '_' || c == '.'))
            name += c;
    return folder + "installed-fonts-" + (name.empty() ? std::string("program") : name);
}

}  // namespace Corvane::Varn::DAL::Helpers
