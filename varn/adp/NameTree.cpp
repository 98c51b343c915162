/*
 * Computes page labels by filling in decimal numbers first and then overwriting them range by
 * range from the sorted entries of the number tree, so pages no range reaches keep their number.
 */
#include "varn/adp/NameTree.h"

#include "varn/adp/PageTree.h"

namespace Corvane::Varn::ADP {

std::vector<std::wstring> ComputePageLabels(
    const Memory::SwapablePtr<Dictionary_NumberTreeNode<Memory::SwapablePtr<Dictionary_PageLabel>>>& root,
    std::size_t pageCount, Bast::Errors* problems)
{
    std::vector<std::wstring> labels(pageCount);
    for (std::size_t i = 0; i < pageCount; ++i) labels[i] = std::to_wstring(i + 1);
    if (!root) return labels;
    auto entries = ListTreeEntries(root, problems);
    // Ranges start at their keys; a later key wins where keys are out of order.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
    for (std::size_t r = 0; r < entries.size(); ++r) {
        const std::int64_t from = entries[r].key;
        if (from < 0 || static_cast<std::uint64_t>(from) >= pageCount) continue;
        // A range ends before the next greater key: with 5 pages and keys 0 and 3, pages 0 to 2
        // and 3 to 4. With equal keys the later entry overwrites the earlier from the same page.
        std::uint64_t to = pageCount;
        if (r + 1 < entries.size() && entries[r + 1].key > from)
            to = std::min<std::uint64_t>(pageCount, static_cast<std::uint64_t>(entries[r + 1].key));
        // Caught per range, so one label that fails to load does not stop the ranges after it.
        try {
            const Memory::SwapablePtr<Dictionary_PageLabel>& label = entries[r].value.value;
            if (!label) continue;
            for (std::uint64_t p = static_cast<std::uint64_t>(from); p < to; ++p)
                labels[p] = label->Label(static_cast<std::int64_t>(p) - from, kMaxPageLabelPrefix);
        } catch (const Bast::Errors& e) {
            if (problems) problems->insert(problems->end(), e.begin(), e.end());
        }
    }
    return labels;
}

}  // namespace Corvane::Varn::ADP
