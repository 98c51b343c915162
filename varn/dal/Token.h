#pragma once
// The base of every editable object of page content (text tokens, text
// blocks, image tokens): a handle on a run of operators of one DAL::Content,
// named by the position of its first operator.
//
// The base owns the token's placement. It reads the transformation from the
// CTM cache of the first operator, changes it (set, translate, rotate,
// scale, skew, shear) by editing that cache and then rewrites cm, q and Q
// around the token so that the content draws it in the new place. It also
// offers the graphics-state searches every property setter uses: which
// earlier operator sets a parameter, and whether changing a parameter at
// one place would change how later operators draw.
//
// Placement edits check their arguments and the resulting matrix (finite,
// not singular) and work out every operator they will write before the
// content changes; a failed edit leaves the token, its cache and the
// operator list as they were.
//
// A token keeps its content and the document core alive. It is used under
// the document lock, like the content it edits.

#include <cstdint>
#include <memory>
#include <vector>

#include "bast/Geometry.h"
#include "varn/adp/content/CTMCache.h"
#include "varn/dal/Content.h"
#include "varn/dal/Core.h"
#include "varn/dal/Page.h"

namespace Corvane::Varn::DAL {

// A set of graphics-state parameters, one bit each.
using GSParm = std::uint64_t;

namespace GSParms {
inline constexpr GSParm CTM = 0x2;
inline constexpr GSParm StrokeColorSpace = 0x8, StrokeColor = 0x10;
inline constexpr GSParm FillColorSpace = 0x20, FillColor = 0x40;
inline constexpr GSParm LineWidth = 0x80, LineCap = 0x100, LineJoin = 0x200, MiterLimit = 0x400, Dash = 0x800;
inline constexpr GSParm RenderingIntent = 0x1000, StrokeAdjustment = 0x2000, BlendMode = 0x4000,
                        SoftMask = 0x8000, StrokeAlpha = 0x10000, FillAlpha = 0x20000, AlphaSource = 0x40000;
inline constexpr GSParm TextLinePosition = 0x80000, TextMatrix = 0x100000, CharSpacing = 0x200000,
                        WordSpacing = 0x400000, HorizontalScaling = 0x800000, Leading = 0x1000000,
                        TextFont = 0x2000000, TextRenderingMode = 0x4000000, TextRise = 0x8000000,
                        TextKnockout = 0x10000000;
inline constexpr GSParm StrokeOverprint = 0x20000000, FillOverprint = 0x40000000, OverprintMode = 0x80000000,
                        BlackGeneration = 0x100000000, UndercolorRemoval = 0x200000000,
                        TransferFunction = 0x400000000, Halftone = 0x800000000, Flatness = 0x1000000000,
                        Smoothness = 0x2000000000;
// Every parameter above.
inline constexpr GSParm All = 0x3ffffffffa;
}  // namespace GSParms

// Makes tokens for the tests (defined by them); the editor makes them otherwise.
struct TokenTestAccess;

class Token {
public:
    using Position = Content::Position;
    using CTMCache = ADP::Content::CTMCache;
    using Matrix = CTMCache::BaseMatrix;                // content space to user space
    using ComponentMatrix = CTMCache::ComponentMatrix;  // the placement components
    using UserPoint = Bast::Point<UserSpace>;
    using OwnRect = Bast::Rect<ContentSpace>;  // the token's own space, before the CTM
    using UserRect = Bast::Rect<UserSpace>;

    // Token kinds.
    static constexpr std::int32_t kTextToken = 0, kImageToken = 2, kTextBlock = 3;

    virtual ~Token();
    Token(const Token&) = delete;
    Token& operator=(const Token&) = delete;

    // SetTransMtxF(identity).
    virtual void ResetPropertiesToDefaults();
    // The base matrix, the component matrix and the full matrix (base then
    // components) of the token's CTM cache.
    virtual Matrix GetTransMtxN() const;
    virtual ComponentMatrix GetTransMtxD() const;
    virtual Matrix GetTransMtxF() const;
    // Draws the token with the full matrix m; a singular or non-finite m
    // raises ERR_WRONG_PARAM. The same matrix changes nothing.
    virtual void SetTransMtxF(const Matrix& m);
    virtual UserPoint GetTranslate() const;
    // Moves by (dx, dy) in user space.
    virtual void Translate(const UserPoint& delta);
    // The clockwise rotation component in degrees, in [0, 360).
    virtual double GetRotate() const;
    // Turns clockwise by angle degrees about p (user space), which stays
    // where it is.
    virtual void Rotate(const UserPoint& p, double angle);
    virtual void GetScale(double& sx, double& sy) const;
    // Scales by the factors about p.
    virtual void Scale(const UserPoint& p, double sx, double sy);
    // The skew angles in radians.
    virtual void GetSkew(double& alpha, double& beta) const;
    // Adds the angles (radians) to the skews, about p.
    virtual void Skew(const UserPoint& p, double alpha, double beta);
    // A horizontal shear factor shx and a vertical one shy, about p.
    virtual void Shear(const UserPoint& p, double shx, double shy);
    // Moves the components into the base; the full matrix stays.
    virtual void FlattenTransMtx();
    // Whether the user-space point lies on the token.
    virtual bool IsInside(const UserPoint& p) const = 0;
    // The token's box in its own space, before the CTM.
    virtual OwnRect GetBoundingRectO() const = 0;
    // Paints the token alone onto a raster target (the arguments of
    // Page::Render's target: pixels, size, colour kind, background, alpha
    // flag, stride, the page box shown and the rotation).
    virtual void Render(void* buffer, std::uint32_t width, std::uint32_t height, std::int32_t colourKind,
                        const std::vector<double>& background, bool flag, std::int64_t stride,
                        const PageRect& pageBox, PageRotation rotation) const = 0;
    virtual void Delete() = 0;
    virtual Position GetTokenFirstOpIt() const;
    // The last operator; the first for tokens of one operator.
    virtual Position GetTokenLastOpIt() const;

    // The CTM cache of the first operator; ERR_INCONSISTENCY (the type code
    // as data) when that is no painting operator.
    CTMCache& GetCTMCacheRef();
    const CTMCache& GetCTMCacheRef() const;
    // Makes the content draw the token with CTM newMatrix where it was drawn
    // with oldMatrix: the cm in force is rewritten where nothing else depends
    // on it, else a cm is inserted before the token, bracketed by q and Q
    // when later content depends on the CTM. Text tokens and text blocks
    // place themselves otherwise (ERR_OBJ_NOT_SUPPORTED_OPERATION).
    void UpdateCTMOps(const Matrix& oldMatrix, const Matrix& newMatrix);
    // The nearest operator at or before from (the list end: the last
    // operator) that sets param, skipping q/Q blocks that close before
    // from; the list end when none does. param holds exactly one parameter
    // that operators set (CTM, colours and spaces, line style, text state
    // but the text matrix and line position), else ERR_WRONG_PARAM.
    Position GetParamChangingOp(Position from, GSParm param) const;
    // The nearest gs before it at its save level or an enclosing one, into
    // it; false when there is none. The first argument is not read.
    bool FindLastOpSameContext(std::int32_t ignored, Position& it) const;
    // Whether changing the parameters of param just before from cannot
    // change how any operator in [from, to) draws. The save level of from
    // ending counts as the end.
    bool IsGSParmSafeToChange(GSParm param, Position from, Position to) const;
    // Whether the token's operators were deleted. Every operation here but
    // construction, IsNull and GetParamChangingOp raises
    // ERR_OBJECT_NOT_FOUND on a deleted token.
    bool IsNull() const;
    // The own box mapped by the full matrix, bounded.
    UserRect GetBoundingRectF() const;

    std::int32_t GetKind() const noexcept { return kind; }
    const std::shared_ptr<Core>& GetCore() const noexcept { return core; }
    const std::shared_ptr<Content>& GetContent() const noexcept { return content; }

protected:
    // An empty core raises ERR_WRONG_PARAM (from the content guard); an
    // empty content, the list end or a node without an operator raise
    // ERR_WRONG_PARAM.
    Token(std::int32_t kind, std::shared_ptr<Core> core, std::shared_ptr<Content> content, const Position& position);

    using GSHandle = ADP::Memory::SwapablePtr<ADP::Dictionary_GraphicsStateParameter>;
    // The value of a graphics-state dictionary's entry (a reference
    // resolved once), or empty when it has none.
    COS::ObjectPtr GSEntry(const GSHandle& gs, const char* key) const;

    // ERR_OBJECT_NOT_FOUND under function when the token is null.
    void RequireLive(const char* function) const;
    // The operator at a position; a node without one raises ERR_INCONSISTENCY.
    const ADP::Content::Operator& OperatorAt(Position position, const char* function) const;

private:
    struct CTMPlan;
    CTMPlan PlanCTMOps(const Matrix& oldMatrix, const Matrix& newMatrix, const char* function) const;
    void ApplyCTMPlan(const CTMPlan& plan);
    // Sets the cache to next and rewrites the content, or changes nothing.
    void Place(const CTMCache& next, const char* function);
    // A placement edit about p: the cache after change, with the point
    // under p kept there.
    CTMCache AboutPoint(const UserPoint& p, const char* function, void (*change)(CTMCache&, double, double),
                        double u, double v) const;
    // The bits of param that op sets, and those it draws with.
    GSParm SetBits(const ADP::Content::Operator& op, const char* function) const;
    GSParm UsedBits(const ADP::Content::Operator& op) const;

    std::int32_t kind;
    std::shared_ptr<Core> core;
    Core::AutoContentRelease guard;
    std::shared_ptr<Content> content;
    Position first;
};

}  // namespace Corvane::Varn::DAL
