// The installed-font reader of the document access layer over arbitrary
// font files: the first byte chooses whether the program is embedded; the
// rest is written to a file and read as an installed font is (the face's
// checks, its metrics and widths, the Type 1 split), and the Type 1 split
// also runs over the bytes alone. Only crashes, hangs and leaks count:
// refusals are fine.
#include <fstream>
#include <string>

#include "fuzz/Harness.h"
#include "varn/dal/SystemFont.h"

namespace Corvane::Fuzz {

void SysFontFuzz(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    Varn::DAL::Detail::Type1Program split;
    (void)Varn::DAL::Detail::SplitType1Program(bytes, split);
    const std::string path = DataFolder() + "/font";
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    try {
        const Varn::DAL::Detail::SystemFontProgram program(Bast::StrToWStr(path));
        (void)program.Make((data[0] & 1) != 0);
    } catch (const Bast::Errors&) {
    }
}

}  // namespace Corvane::Fuzz

TAVRO_FUZZ_TARGET(SysFontFuzz)
