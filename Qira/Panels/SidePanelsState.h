#pragma once
// What a document view keeps of the left side panels: whether a start panel
// was chosen for it, whether the panel stack is collapsed, the dock's width
// and the current panel.

namespace Corvane::Qira {

struct SidePanelsState {
    bool valid = false;
    bool collapsed = false;
    int width = 0;
    int panelIndex = 0;
};

}  // namespace Corvane::Qira
