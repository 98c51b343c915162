#pragma once
// A private fontconfig configuration over chosen font folders with a cache
// folder of its own, so that font tests see the same fonts on every machine,
// and the collector most font tests share.

#include <memory>
#include <string>
#include <vector>

#include "TestUtil.h"
#include "varn/dal/helpers/FontCollector.h"

namespace Tavro::Test {

class FontConfigFile {
public:
    // Folders that do not exist are left out; Usable() tells whether all were there.
    explicit FontConfigFile(const std::vector<std::string>& folders) : dir("tavro-fonts")
    {
        std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n";
        for (const auto& f : folders) {
            if (!fs::is_directory(f)) {
                missing = f;
                continue;
            }
            xml += "  <dir>" + f + "</dir>\n";
        }
        xml += "  <cachedir>" + (dir / "cache").string() + "</cachedir>\n</fontconfig>\n";
        path = (dir / "fonts.conf").string();
        WriteFile(path, xml);
    }
    bool Usable() const { return missing.empty(); }
    const std::string& Missing() const { return missing; }
    const std::string& Path() const { return path; }

private:
    TempDir dir;
    std::string path, missing;
};

inline const std::string kLiberationDir = "/usr/share/fonts/truetype/liberation2";
inline const std::string kUrwDir = "/usr/share/fonts/opentype/urw-base35";
inline const std::string kDejaVuDir = "/usr/share/fonts/truetype/dejavu";
inline const std::string kLiberationSans = kLiberationDir + "/LiberationSans-Regular.ttf";

// A collector over the Liberation and URW fonts, made once for the test
// program; null when a folder is missing.
inline std::shared_ptr<Corvane::Varn::DAL::Helpers::Fonts::FontCollector> LiberationUrwCollector()
{
    static FontConfigFile config({kLiberationDir, kUrwDir});
    static std::shared_ptr<Corvane::Varn::DAL::Helpers::Fonts::FontCollector> c =
        config.Usable() ? std::make_shared<Corvane::Varn::DAL::Helpers::Fonts::FontCollector>(config.Path()) : nullptr;
    return c;
}

}  // namespace Tavro::Test
