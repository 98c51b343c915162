#pragma once
// The multimedia annotations: screens (where a rendition plays), movies and
// sounds. The layer identifies them and reads their few entries; none
// builds an appearance or draws anything without one.

#include <memory>
#include <string>
#include <vector>

#include "varn/dal/MarkupAnnotation.h"

namespace Corvane::Varn::DAL {

class Action;

class Screen final : public Annotation {
public:
    // ERR_WRONG_PARAM (subtype as data) over a dictionary of another subtype.
    Screen(AnnotHandle annot, PageHandle page, std::shared_ptr<Core> core);
    ~Screen() override;

    // T, empty when absent.
    std::wstring GetTitle() const;
    // Null without A; a rendition action is a RenditionAction (Rendition.h).
    std::shared_ptr<Action> GetAction() const;
    // The first stroking "RG" or "G" of a single-form normal appearance,
    // converted from RGB into the colour kind (1 to 6); without such a form,
    // C's numbers as they are (none, a gray or RGB). ERR_WRONG_PARAM for an
    // appearance that sets neither.
    std::vector<double> GetLineColor(std::int32_t kind) const;
};

class Movie final : public Annotation {
public:
    Movie(AnnotHandle annot, PageHandle page, std::shared_ptr<Core> core);
    ~Movie() override;
};

class Sound final : public MarkupAnnotation {
public:
    Sound(AnnotHandle annot, PageHandle page, std::shared_ptr<Core> core);
    ~Sound() override;
    // Name ("Speaker" when absent).
    std::string GetIcon() const;
};

}  // namespace Corvane::Varn::DAL
