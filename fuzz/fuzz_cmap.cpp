// CMap text through the three loads, then look-ups of codes, CIDs and text
// taken from the input. The first byte chooses the class.

#include <boost/make_shared.hpp>

#include "fuzz/Harness.h"
#include "varn/dal/helpers/CMap.h"
#include "varn/io/Buffers.h"

namespace Corvane::Fuzz {

// Each class gets the same treatment: load the text, then look every code up and feed the answer
// to the reverse look-up. A refused load leaves through the outer catch and ends the run quietly.
inline void CMap(const std::uint8_t* data, std::size_t size)
{
    namespace H = Varn::DAL::Helpers;
    if (size < 1) return;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    // Codes to look up: the input's last 64 bytes in windows of one to five.
    std::vector<std::string> codes;
    const std::size_t tail = text.size() > 64 ? text.size() - 64 : 0;
    // The first byte of a window sets its length: 0x44 is 68, 68 % 5 is 3, so four bytes are
    // taken, fewer where the text ends. The cast matters, since a negative char would give a
    // negative remainder and so a huge length.
    for (std::size_t i = tail; i < text.size(); ++i)
        codes.push_back(text.substr(i, 1 + (static_cast<std::uint8_t>(text[i]) % 5)));
    auto stream = std::make_shared<Varn::IO::ConstStringBuffer>(text);
    try {
        switch (data[0] % 3) {
        case 0: {
            auto map = boost::make_shared<H::EncodingCMap>();
            map->Load(stream);
            for (const std::string& c : codes) {
                std::uint32_t len = 0, cid = 0;
                map->CharCode2CID(c, len, cid);
                // Aborts instead of throwing, because a library error would be swallowed by the
                // catch below.
                if (len == 0 || len > c.size()) std::abort();  // a code never has no length
                std::string back;
                try {
                    // The inner try covers just the way back, so a refusal here moves on to the
                    // next code, whereas one from CharCode2CID ends the loop.
                    if (cid != 0) map->CID2CharCode(cid, back);
                } catch (const Bast::Errors&) {
                }
            }
            break;
        }
        case 1: {
            auto map = boost::make_shared<H::ToUnicodeCMap>();
            map->Load(stream);
            for (const std::string& c : codes) {
                try {
                    std::uint32_t len = 0;
                    std::u16string u;
                    map->CharCode2Unicode(c, len, u);
                    std::string back;
                    std::uint32_t count = 0;
                    map->Unicode2CharCode(u, count, back);
                } catch (const Bast::Errors&) {
                }
            }
            break;
        }
        default: {
            auto map = boost::make_shared<H::CIDToUnicodeCMap>();
            map->Load(stream);
            for (const std::string& c : codes) {
                try {
                    std::u16string u;
                    // Multiplying by 257 repeats the byte in both halves, so 0x41 gives CID 0x4141
                    // and the range is 0 to 0xFFFF. No window is empty, so c[0] exists.
                    const std::uint32_t cid = static_cast<std::uint8_t>(c[0]) * 257u;
                    map->CID2Unicode(cid, u);
                    std::uint32_t count = 0, back = 0;
                    map->Unicode2CID(u, count, back);
                } catch (const Bast::Errors&) {
                }
            }
            break;
        }
        }
    } catch (const Bast::Errors&) {
    }
}

}  // namespace Corvane::Fuzz

TAVRO_FUZZ_TARGET(CMap)
