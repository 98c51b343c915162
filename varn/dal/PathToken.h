#pragma once
// The token that owns the graphics-state properties of a painted object:
// stroke and fill colour, line width, cap, join, miter limit and dash. A
// property reads as the value in force at the token's first operator (the
// operator that last set it, found with Token::GetParamChangingOp, or the
// default). A change edits the operator list so that the new value applies
// to the token's own operators while everything after them keeps the old
// one: the setting operator is rewritten where nothing between depends on
// it, else a new one is inserted before the token, and the old value is
// restored after the token unless nothing later depends on it.
//
// Abstract: the text classes build on it and supply the painting modes.

#include <cstdint>
#include <vector>

#include "varn/adp/ColorSpace.h"
#include "varn/adp/Function.h"
#include "varn/dal/Annotation.h"
#include "varn/dal/Token.h"

namespace Corvane::Varn::DAL {

class PathToken : public Token {
public:
    using ColorSpaceHandle = ADP::Memory::SwapablePtr<ADP::ColorSpace>;
    using FunctionHandle = ADP::Memory::SwapablePtr<ADP::Function>;

    // The tables the setters work from (one line-style property; one side
    // of the colours).
    struct Style;
    struct ColorSide;

    // The token's placement to the identity, then black stroke and fill in
    // the preferred RGB kind, line width 1, cap 0, join 0, miter limit 10
    // and a solid line.
    void ResetPropertiesToDefaults() override;

    // Painting modes, supplied by the text classes.
    virtual bool GetStrokeMode() const = 0;
    virtual void SetStrokeMode(bool on) = 0;
    // The colour in force converted to the colour-space kind (1 and 2 gray,
    // 3 to 5 RGB, 6 CMYK).
    virtual std::vector<double> GetStrokeColor(std::int32_t kind) const;
    // Paints the token with the colour of the kind; the component count
    // must fit the kind (ERR_WRONG_PARAM). The colour already in force
    // changes nothing.
    virtual void SetStrokeColor(std::int32_t kind, const std::vector<double>& components);
    virtual std::int32_t GetFillMode() const = 0;
    virtual void SetFillMode(std::int32_t mode) = 0;
    virtual std::vector<double> GetFillColor(std::int32_t kind) const;
    virtual void SetFillColor(std::int32_t kind, const std::vector<double>& components);
    virtual std::int32_t GetClipMode() const = 0;
    virtual void SetClipMode(std::int32_t mode) = 0;

    // The colour space in force, the positions of the operators that set
    // the space and the colour (the list end for none) and the components
    // in that space.
    void GetStrokeColor(ColorSpaceHandle& space, Position& spaceAt, Position& colorAt,
                        std::vector<double>& components) const;
    void GetFillColor(ColorSpaceHandle& space, Position& spaceAt, Position& colorAt,
                      std::vector<double>& components) const;

    // The line style in force (a dash as DashPattern: array and phase); at holds the setting operator (w, J, j, M,
    // d or gs), or the list end when the default applies.
    double GetLineWidth(Position& at) const;
    std::int32_t GetLineCap(Position& at) const;
    std::int32_t GetLineJoin(Position& at) const;
    double GetMiterLimit(Position& at) const;
    DashPattern GetLineDashPattern(Position& at) const;
    // A negative or non-finite width or limit raises ERR_OUT_OF_RANGE; a
    // cap or join outside 0 to 2 ERR_WRONG_PARAM; a dash element that is
    // not above 0, or a non-finite phase, ERR_WRONG_PARAM.
    void SetLineWidth(double width);
    void SetLineCap(std::int32_t cap);
    void SetLineJoin(std::int32_t join);
    void SetMiterLimit(double limit);
    void SetLineDashPattern(const DashPattern& dash);

    // The undercolour-removal and black-generation functions in force
    // (empty for none or Default), with the gs that gave them.
    FunctionHandle GetUCR(Position& at) const;
    FunctionHandle GetBG(Position& at) const;

protected:
    PathToken(std::int32_t kind, std::shared_ptr<Core> core, std::shared_ptr<Content> content,
              const Position& position);

private:
    double GetStyleNumber(const Style& style, Position& at, const char* function) const;
    void SetStyle(const Style& style, const DashPattern& value, const char* function);
    void ReadColor(const ColorSide& side, ColorSpaceHandle& space, Position& spaceAt, Position& colorAt,
                   std::vector<double>& components, const char* function) const;
    std::vector<double> ConvertedColor(const ColorSide& side, std::int32_t kind, const char* function) const;
    void SetColor(const ColorSide& side, std::int32_t kind, const std::vector<double>& components,
                  const char* function);
    FunctionHandle GetColorFunction(bool ucr, Position& at, const char* function) const;
    // The operator before the token that sets param (the list end when none).
    Position FindSetter(GSParm param) const;
};

}  // namespace Corvane::Varn::DAL
