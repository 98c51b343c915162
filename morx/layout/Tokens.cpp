// The common token record and the image, widget and vector-picture kinds.

#include "morx/layout/Tokens.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>
#include <tuple>

#include "morx/Errors.h"
#include "morx/layout/TextToken.h"

namespace Corvane::Morx {

namespace {

#if defined(__SANITIZE_ADDRESS__)
#define MORX_TOKEN_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MORX_TOKEN_POOL 0
#endif
#endif
#ifndef MORX_TOKEN_POOL
// Under the address checker every token keeps a block of its own from the
// checker's heap, which then reports a token read after its deletion.
#define MORX_TOKEN_POOL 1
#endif

#if MORX_TOKEN_POOL
// The blocks of the pool: 64 to 512 bytes in steps of a cache line, each
// size carved in order out of its own slabs. A deleted token's block goes
// onto its size's free list and serves the next token of that size (a page
// drops its tokens in chain order and the next page's take the blocks back
// in the reverse order, side by side again). The slabs are kept for the
// life of the process, as the heap keeps most of what it once handed out;
// one lock, as tokens made on the drawing thread may be deleted on another.
constexpr std::size_t kLine = 64;
constexpr std::size_t kSizes = 8;
constexpr std::size_t kSlabBytes = std::size_t(256) << 10;

struct FreeBlock {
    FreeBlock* next;
};

struct TokenPool {
    std::mutex lock;
    FreeBlock* free[kSizes]{};
    char* carve[kSizes]{};
    char* end[kSizes]{};
};

// Never destroyed: tokens may go after every static object did.
TokenPool& Pool()
{
    static TokenPool* const pool = new TokenPool;
    return *pool;
}
#endif

}  // namespace

void* Token::operator new(std::size_t size)
{
#if MORX_TOKEN_POOL
    const std::size_t k = (size + kLine - 1) / kLine - 1;
    if (size != 0 && k < kSizes) {
        TokenPool& pool = Pool();
        const std::lock_guard<std::mutex> hold(pool.lock);
        if (FreeBlock* const b = pool.free[k]) {
            pool.free[k] = b->next;
            return b;
        }
        const std::size_t bytes = (k + 1) * kLine;
        if (std::size_t(pool.end[k] - pool.carve[k]) < bytes) {
            // The rest of the old slab (less than one block) stays unused.
            pool.carve[k] = static_cast<char*>(::operator new(kSlabBytes, std::align_val_t(kLine)));
            pool.end[k] = pool.carve[k] + kSlabBytes;
        }
        void* const block = pool.carve[k];
        pool.carve[k] += bytes;
        return block;
    }
#endif
    return ::operator new(size);
}

void Token::operator delete(void* block, [[maybe_unused]] std::size_t size) noexcept
{
    if (!block) return;
#if MORX_TOKEN_POOL
    const std::size_t k = (size + kLine - 1) / kLine - 1;
    if (size != 0 && k < kSizes) {
        TokenPool& pool = Pool();
        const std::lock_guard<std::mutex> hold(pool.lock);
        auto* const b = static_cast<FreeBlock*>(block);
        b->next = pool.free[k];
        pool.free[k] = b;
        return;
    }
#endif
    ::operator delete(block);
}

bool Token::FromPool() noexcept { return MORX_TOKEN_POOL != 0; }

Token::Token(int type, const TokenBox& box, float x1, float x2, float y1, float y2)
    : type(type), excluded(type == textToken), x1(x1), x2(x2), y1(y1), y2(y2), boundingRect(box)
{
}

void Token::CopyCommon(const Token& other)
{
    if (&other == this) return;
    const int keepType = type;
    Token* const keepNext = next;
    Token* const keepPrevious = previous;
    Token* const keepLink = link;
    Token* const keepOverlap = overlapToken;
    const bool keepHasOverlap = hasOverlap;
    *this = other;
    type = keepType;
    next = keepNext;
    previous = keepPrevious;
    link = keepLink;
    overlapToken = keepOverlap;
    hasOverlap = keepHasOverlap;
}

void Token::CopyFrom(const Token& other) { CopyCommon(other); }

TokenBox Token::GetPositionRect() const
{
    return TokenBox(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
}

void Token::WrongKind(const char* function) const
{
    CORVANE_THROW(operationNotAvailable, function, Bast::ToWStr(type));
}

#define MORX_TOKEN_CAST(Name, Kind, Code)                                                      \
    Kind& Token::Name()                                                                        \
    {                                                                                          \
        if (type != Code) CORVANE_THROW(operationNotAvailable, "Corvane::Morx::Token::" #Name, \
                                        Bast::ToWStr(type));                                   \
        return static_cast<Kind&>(*this);                                                      \
    }                                                                                          \
    const Kind& Token::Name() const { return const_cast<Token*>(this)->Name(); }

MORX_TOKEN_CAST(AsBitmap, BitmapToken, bitmapToken)
MORX_TOKEN_CAST(AsControl, ControlToken, controlToken)
MORX_TOKEN_CAST(AsVGPicture, VGPictureToken, vgPictureToken)

#undef MORX_TOKEN_CAST

std::unique_ptr<Token> Token::Clone() const
{
    switch (type) {
    case textToken: return std::make_unique<TextToken>(AsText());
    case bitmapToken: return std::make_unique<BitmapToken>(AsBitmap());
    case controlToken: return std::make_unique<ControlToken>(AsControl());
    case vgPictureToken: return std::make_unique<VGPictureToken>(AsVGPicture());
    default: CORVANE_THROW(inconsistency, "Corvane::Morx::Token::Clone", Bast::ToWStr(type));
    }
}

BitmapToken::BitmapToken(const TokenBox& box, std::uint8_t paramByte, const std::uint16_t* param16, int drawOrder,
                         int maskColour, const Bast::Rect<UnitImageSpace>* candidate, std::uint8_t extraFlag,
                         int extra, std::shared_ptr<Image> image)
    : Token(bitmapToken, box, float(box.x0), float(box.x1), float(box.y1), float(box.y0)), image(std::move(image)),
      maskColour(maskColour), paramByte(paramByte), extra(extra), extraFlag(extraFlag)
{
    this->drawOrder = drawOrder;
    if (param16) this->param16 = *param16;
    if (candidate) {
        const double x = candidate->x0, y = candidate->y0, w = candidate->Width(), h = candidate->Height();
        if (w > 0 && h > 0 && x > -0.01 && x < 1 && y > -0.01 && y < 1 && x + w < 1.01 && y + h < 1.01)
            crop = *candidate;
    }
    rightEdge = float(box.x1);
    excluded = false;
}

void BitmapToken::CopyFrom(const Token& other)
{
    CopyCommon(other);
    const BitmapToken& o = other.AsBitmap();
    if (&o == this) return;
    image = o.image;
    maskColour = o.maskColour;
    param16 = o.param16;
    paramByte = o.paramByte;
    crop = o.crop;
    extra = o.extra;
    extraFlag = o.extraFlag;
    clipSet = o.clipSet;
}

std::shared_ptr<ImageConverter> BitmapToken::GetImage(bool scaleDown, const double* limit, int request) const
{
    if (!image) return {};
    // The crop's part of the image, upright, in the asked colour format.
    // The crop is a part of the image as the page shows it; the image is
    // asked for that part of its own rows and columns, which it then
    // mirrors (rows bottom up when flipped) and turns clockwise.
    double left = crop.x0, top = crop.y0, right = crop.x1, bottom = crop.y1;
    switch (((int(param16) % 360) + 360) % 360) {
    case 90: left = crop.y0, right = crop.y1, top = 1 - crop.x1, bottom = 1 - crop.x0; break;
    case 180: left = 1 - crop.x1, right = 1 - crop.x0, top = 1 - crop.y1, bottom = 1 - crop.y0; break;
    case 270: left = 1 - crop.y1, right = 1 - crop.y0, top = crop.x0, bottom = crop.x1; break;
    default: break;
    }
    if (paramByte != 0) std::tie(top, bottom) = std::make_pair(1 - bottom, 1 - top);
    const double region[4] = {left, top, right - left, bottom - top};
    std::shared_ptr<ImageConverter> out =
        image->ProduceImage(static_cast<std::uint32_t>(maskColour) & 0xFFFFFFu, region, paramByte != 0,
                            static_cast<std::int16_t>(param16), request);
    if (!out || !scaleDown || !limit) return out;
    // A flat or zero-width token gives no resolution to scale against.
    const double height = std::fabs(double(y1) - double(y2)), width = std::fabs(double(rightEdge) - double(x1));
    if (!(height > 0) || !(width > 0)) return out;
    const double m = std::max(out->Height() / height, out->Width() / width);
    if (m > 0 && *limit / m < 1) out->Scale(*limit / m);
    return out;
}

ControlToken::ControlToken(const TokenBox& box, int drawOrder, int controlKind, std::uint8_t controlFlags,
                           int groupIndex, std::vector<std::wstring> texts)
    : Token(controlToken, box, float(box.x0), float(box.x1), float(box.y1), float(box.y0)),
      controlKind(controlKind), controlFlags(controlFlags), groupIndex(groupIndex), texts(std::move(texts))
{
    this->drawOrder = drawOrder;
    rightEdge = float(box.x1);
    excluded = false;
}

void ControlToken::CopyFrom(const Token& other)
{
    CopyCommon(other);
    const ControlToken& o = other.AsControl();
    if (&o == this) return;
    controlKind = o.controlKind;
    controlFlags = o.controlFlags;
    groupIndex = o.groupIndex;
    texts = o.texts;
}

VGPictureToken::VGPictureToken(const TokenBox& box, std::vector<PathVertex> path, int fillColour, int strokeColour,
                               int drawOrder)
    : Token(vgPictureToken, box, float(box.x0), float(box.x1), float(box.y1), float(box.y0)), path(std::move(path)),
      fillColour(fillColour), strokeColour(strokeColour)
{
    this->drawOrder = drawOrder;
    rightEdge = x2;
    excluded = false;
}

void VGPictureToken::CopyFrom(const Token& other)
{
    CopyCommon(other);
    const VGPictureToken& o = other.AsVGPicture();
    if (&o == this) return;
    path = o.path;
    fillColour = o.fillColour;
    strokeColour = o.strokeColour;
}

}  // namespace Corvane::Morx
