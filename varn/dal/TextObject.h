#pragma once
// A text-showing operator of a page or form content as an editable object:
// the text state in force for it, its placement through the text-matrix
// cache of its first TJ (written back as Tm and Td operators that keep the
// text around it where it was), its bounds from the font metrics, painting
// it alone, and deleting it. Text tokens (one TJ) and text blocks (a run of
// TJs joined by line moves and spacing changes) derive from it; the content
// editor makes them.
//
// The cache maps unscaled text space to user space: the text space of the
// line start that holds the token's first TJ, glyph geometry already
// multiplied by the font size. A token that starts in the middle of a line
// measures from that line start; once it is given a Tm of its own, its
// cache is moved onto its own start, so the two always agree.
//
// Every edit checks its arguments and plans its operator changes before it
// changes anything: a refused or failed edit leaves the content and the
// cache as they were.
//
// Once its operators are deleted, every operation but the line walks
// (GetTmOpRel, GetLineFirstOpIt, GetLineLastOpIt) raises
// ERR_OBJECT_NOT_FOUND, the text-state lookups included.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bast/Geometry.h"
#include "varn/adp/Font.h"
#include "varn/dal/PathToken.h"

namespace Corvane::Varn::DAL {

namespace TextDetail {
struct TextCursor;
}

class Font;

class TextObject : public PathToken {
public:
    using Matrix = ADP::Content::CTMCache::BaseMatrix;
    using TextRect = Bast::Rect<UnscaledTextSpace>;
    using FontHandle = ADP::Memory::SwapablePtr<ADP::Dictionary_Font>;

    // One shown glyph: its text, its code as the string holds it (never
    // empty) and its box in unscaled text space.
    struct OldChar {
        // An empty code raises ERR_WRONG_PARAM.
        OldChar(std::wstring text, std::string code, const TextRect& rect);
        std::wstring text;
        std::string code;
        TextRect rect;
    };

    // The first operator must be a TJ (else ERR_WRONG_PARAM, Data1 its code).
    TextObject(std::int32_t kind, std::shared_ptr<Core> core, std::shared_ptr<Content> content, const Position& position);
    ~TextObject() override;

    // ---- text state in force at from (the end: the defaults)
    Position GetTffsOpIt(Position from) const;
    Position GetThOpIt(Position from) const;
    Position GetTlOpIt(Position from) const;
    Position GetTriseOpIt(Position from) const;
    Position GetTcOpIt(Position from) const;
    Position GetTwOpIt(Position from) const;
    Position GetTmodeOpIt(Position from) const;
    FontHandle OpItToTf(Position it) const;
    void OpItToTffs(Position it, FontHandle& font, double& size) const;
    double OpItToTh(Position it) const;
    double OpItToTl(Position it) const;
    double OpItToTrise(Position it) const;
    double OpItToTc(Position it) const;
    double OpItToTw(Position it) const;
    std::int32_t OpItToTmode(Position it) const;
    FontHandle GetTf(Position from) const;
    // The font in force at the first operator as a font of the document;
    // ERR_OBJ_NOT_SUPPORTED_OPERATION for a direct font dictionary.
    std::shared_ptr<Font> GetFont() const;
    void GetTffs(Position from, FontHandle& font, double& size) const;
    double GetTh(Position from) const;
    double GetTl(Position from) const;
    double GetTrise(Position from) const;
    double GetTc(Position from) const;
    double GetTw(Position from) const;
    std::int32_t GetTmode(Position from) const;

    // ---- line structure
    // The nearest BT or Tm at or before from.
    Position GetTmOpRel(Position from) const;
    // The earliest TJ of from's line up to from.
    Position GetLineFirstOpIt(Position from) const;
    // The last TJ of from's line from from on.
    Position GetLineLastOpIt(Position from) const;

    // ---- text-state setters for this text alone
    void SetHorScaling(double fraction);
    void SetTextRise(double rise);
    void SetTmode(std::int32_t mode);
    void ResetPropertiesToDefaults() override;

    bool GetStrokeMode() const override;
    void SetStrokeMode(bool on) override;
    std::int32_t GetFillMode() const override;
    void SetFillMode(std::int32_t mode) override;
    std::int32_t GetClipMode() const override;
    void SetClipMode(std::int32_t mode) override;

    // Replaces the text (text tokens; a block refuses).
    virtual void SetText(const std::wstring& text) = 0;

    // ---- placement
    Matrix CalcTlmRel(Position from) const;
    Matrix CalcTmRel(Position from) const;
    void InitTMCTMCache() const;
    CTMCache& GetTMCTMCacheRef();
    const CTMCache& GetTMCTMCacheRef() const;

    Matrix GetTransMtxN() const override;
    ComponentMatrix GetTransMtxD() const override;
    Matrix GetTransMtxF() const override;
    void SetTransMtxF(const Matrix& m) override;
    UserPoint GetTranslate() const override;
    void Translate(const UserPoint& offset) override;
    double GetRotate() const override;
    void Rotate(const UserPoint& pivot, double degrees) override;
    void GetScale(double& sx, double& sy) const override;
    void Scale(const UserPoint& pivot, double fx, double fy) override;
    void GetSkew(double& a1, double& a2) const override;
    void Skew(const UserPoint& pivot, double a1, double a2) override;
    void Shear(const UserPoint& pivot, double shx, double shy) override;
    void FlattenTransMtx() override;
    void Delete() override;

    // ---- measuring and painting
    TextRect GetBoundingRectOUTS() const;
    OwnRect GetBoundingRectO() const override;
    bool IsInside(const UserPoint& point) const override;
    void Render(void* buffer, std::uint32_t width, std::uint32_t height, std::int32_t colourKind,
                const std::vector<double>& background, bool flag, std::int64_t stride, const PageRect& pageBox,
                PageRotation rotation) const override;

protected:
    using OperatorPtr = Content::OperatorPtr;
    Position First() const { return GetTokenFirstOpIt(); }
    // One planned change of the operator list.
    struct Edit {
        enum Kind { insertBefore, insertAfter, replace } kind;
        Position at;
        OperatorPtr op;
    };
    using Plan = std::vector<Edit>;
    // What keeps the text after this token in place when it stops taking
    // part in its line (deleted, or given a Tm of its own), planned only.
    void PlanExclude(bool useTm, Plan& plan) const;
    // Refuses edits of a content that cannot change, before anything does.
    void RequireWritable(const char* function) const;
    // Applies a plan.
    void Execute(Plan& plan, const char* function);
    // The placement cache changed to next: plan the write-back, then back
    // up, set the cache and carry the plan out.
    void PropagateTMCTMCacheChangesToOps(const CTMCache& next, const char* function);
    // An edit about a pivot: the point under it stays there.
    void PivotEdit(const UserPoint& pivot, const char* function, const std::function<void(CTMCache&)>& change);
    // The advance from the start of the first TJ's line to the first TJ,
    // in unscaled text space.
    Bast::Point<UnscaledTextSpace> AdvanceToFirst() const;
    // The text state read at a position (the leading only when asked).
    void StartCursor(TextDetail::TextCursor& cursor, Position at, bool withLeading) const;
    // One text-state parameter for this text alone.
    void SetStateParam(std::uint64_t bit, std::int32_t code, double value, bool changeOnlyNonZero,
                       const char* function);
    // The rendering mode at the first operator, 0 to 7.
    std::int32_t CurrentMode(const char* function) const;
};

}  // namespace Corvane::Varn::DAL
