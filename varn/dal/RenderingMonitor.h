#pragma once
// The renderer's monitor for painting one text object alone: the object's
// line is replayed from its first TJ so that earlier strings place it, and
// only the TJs from the object's own first one on paint. Nothing else of
// the replayed list paints.

#include "varn/dal/render/Renderer.h"

namespace Corvane::Varn::DAL {

class RenderingMonitor final : public Rendering::Renderer::Monitor {
public:
    // target: the TJ (the very object in the list rendered) from which
    // painting starts; null or another operator raises ERR_WRONG_PARAM
    // (Data1 its type code).
    explicit RenderingMonitor(const ADP::Content::Operator* target);
    RenderingMonitor(const RenderingMonitor&) = delete;
    RenderingMonitor& operator=(const RenderingMonitor&) = delete;

    bool OnOperator(const ADP::Content::Operator& op) override;
    void EnteringXObjectForm(const std::string&) override {}
    void ExitingXObjectForm(const std::string&) override {}

private:
    const ADP::Content::Operator* target;
    bool painting = false;
};

}  // namespace Corvane::Varn::DAL
