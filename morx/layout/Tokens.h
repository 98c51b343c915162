#pragma once
// The layout tokens of a page: text runs, placed images, form-field widgets
// and painted vector paths. The drawers append them to the tokenizer's chain;
// the layout passes write their results into the tokens' fields and the
// writers read them. Page space: points, y growing downwards, so a token's
// lower edge (y1) has the larger y.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bast/Geometry.h"
#include "morx/Image.h"
#include "morx/Spaces.h"

namespace Corvane::Morx {

class TextToken;
class BitmapToken;
class ControlToken;
class VGPictureToken;

using TokenBox = Bast::Rect<Space>;

// Unit image coordinates of a bitmap token's crop rectangle.
struct UnitImageSpace {
    static constexpr const char* name = "Corvane::Morx::UnitImageSpace";
};

enum TokenType : int { textToken = 0, bitmapToken = 1, controlToken = 2, vgPictureToken = 3 };

class Token {
public:
    Token(int type, const TokenBox& box, float x1, float x2, float y1, float y2);
    virtual ~Token() = default;
    // Copies the other token's fields, keeping this token's type, chain
    // links, overlap token and overlap flag.
    virtual void CopyFrom(const Token& other);
    virtual TokenBox GetBoundingRect() const { return boundingRect; }
    TokenBox GetPositionRect() const;

    // Defined in TextToken.h.
    inline TextToken& AsText();
    inline const TextToken& AsText() const;
    BitmapToken& AsBitmap();
    const BitmapToken& AsBitmap() const;
    ControlToken& AsControl();
    const ControlToken& AsControl() const;
    VGPictureToken& AsVGPicture();
    const VGPictureToken& AsVGPicture() const;

    // A new token of the same kind with every field copied, the chain links
    // included; the caller owns and relinks it.
    std::unique_ptr<Token> Clone() const;

    bool IsUpright() const { return rotation == 0 || rotation % 360 == 0; }
    bool IsText() const noexcept { return type == textToken; }

    // The fields the layout passes read for nearly every token come first:
    // with the table pointer they fill the first cache line of the record
    // (tokens are made on line boundaries, see operator new). The passes walk
    // all of a page's tokens again and again, and a large page's tokens do
    // not stay in the processor's cache; the rarely read fields follow.
    int type;
    bool excluded;
    bool use{false};
    bool paragraph{false};
    bool centred{false};
    Token* next{nullptr};
    float x1;
    float x2;
    float rightEdge{0};
    float y1;
    float y2;
    int rotation{0};
    int tableIndex{-1};
    int row{-1};
    int column{-1};
    int rowValue{-1};
    Token* previous{nullptr};
    Token* link{nullptr};
    Token* overlapToken{nullptr};
    int colParColumn{1};
    int colParRegion{0};
    int colParMarker{0};
    int ruleChars{0};
    float finalRightEdge{0};
    int drawOrder{0};
    bool floating{false};
    bool handled{false};
    bool afterLeader{false};
    bool hasOverlap{false};
    float leaderEndX{-1.0f};
    int reserved{0};
    int headerFooter{0};
    int ruledTableIndex{-1};
    bool endsAtRule{false};
    // The paragraph group the document writers write as one block.
    int groupId{0};
    // 1 on the first token of each line of the ordered chain (set by the
    // word-processing layout), else 0.
    int lineStartMarker{0};
    mutable TokenBox boundingRect;

    // Tokens of every kind come from a pool of blocks on cache-line
    // boundaries, carved one after another out of large slabs: a page's
    // tokens then lie side by side, mostly in the chain's order, instead of
    // among their character arrays all over the heap.
    static void* operator new(std::size_t size);
    static void operator delete(void* block, std::size_t size) noexcept;
    // Whether they do: not under the address checker, where each token has a
    // block of the checker's own heap.
    static bool FromPool() noexcept;

    // The operationNotAvailable error of a cast to the wrong kind.
    [[noreturn]] void WrongKind(const char* function) const;

protected:
    Token(const Token&) = default;
    Token& operator=(const Token&) = default;
    void CopyCommon(const Token& other);
};

class BitmapToken : public Token {
public:
    BitmapToken(const TokenBox& box, std::uint8_t paramByte, const std::uint16_t* param16, int drawOrder,
                int maskColour, const Bast::Rect<UnitImageSpace>* crop, std::uint8_t extraFlag, int extra,
                std::shared_ptr<Image> image);
    BitmapToken(const BitmapToken&) = default;
    void CopyFrom(const Token& other) override;
    // The image's picture, scaled down to the limit in pixels per page unit
    // when scaleDown is set; null when nothing can be produced.
    std::shared_ptr<ImageConverter> GetImage(bool scaleDown, const double* limit, int request) const;

    std::shared_ptr<Image> image;
    int maskColour;
    std::uint16_t param16{0};
    std::uint8_t paramByte;
    // Corners in unit image coordinates: (x, y) to (x + width, y + height).
    Bast::Rect<UnitImageSpace> crop{0, 0, 1, 1};
    int extra;
    std::uint8_t extraFlag;
    // The picture's set in the tokenizer's clip-point list; -1: not clipped
    // beyond its box.
    int clipSet{-1};
};

class ControlToken : public Token {
public:
    ControlToken(const TokenBox& box, int drawOrder, int controlKind, std::uint8_t controlFlags, int groupIndex,
                 std::vector<std::wstring> texts);
    ControlToken(const ControlToken&) = default;
    void CopyFrom(const Token& other) override;

    int controlKind;
    std::uint8_t controlFlags;
    int groupIndex;
    std::vector<std::wstring> texts;
};

// One vertex of a vector picture's path, in page space.
struct PathVertex {
    double x{0};
    double y{0};
    unsigned command{0};
};

class VGPictureToken : public Token {
public:
    VGPictureToken(const TokenBox& box, std::vector<PathVertex> path, int fillColour, int strokeColour,
                   int drawOrder);
    VGPictureToken(const VGPictureToken&) = default;
    void CopyFrom(const Token& other) override;

    std::vector<PathVertex> path;
    int fillColour;
    int strokeColour;
};

}  // namespace Corvane::Morx
