/*
 * Turns page label, thread and bead dictionaries into typed objects and back, and computes label
 * text and bead lists from them. The constructors check the dictionary's Type before they read its
 * keys, and SaveRules adjusts the dictionary on writing, adding a Type only to an object that has
 * no source. Label joins a range's prefix with the text FormatPageNumber gives for the page's
 * number. ListBeads follows the next handles from a thread's first bead and loads beads as it
 * goes, so damage can show up midway.
 */
#include "varn/adp/Navigation.h"

#include <limits>
#include <set>

#include "varn/Errors.h"
#include "varn/adp/LeadingEntries.h"
#include "varn/adp/Library.h"
#include "varn/adp/PageTree.h"
#include "varn/adp/Placeholders.h"
#include "varn/adp/Walk.h"

namespace Corvane::Varn::ADP {

// ---------------------------------------------------------------- page labels

Dictionary_PageLabel::Dictionary_PageLabel(Document& doc, const COS::ObjectPtr& object)
    : TypedDictionary(doc, object)
{
    CheckDictionaryType(doc, object, "PageLabel", true, true);
    ReadKeys(doc);
}

bool Dictionary_PageLabel::Accepts(const COS::Object& o, bool) noexcept
{
    return o.IsDictionary() && Detail::NameAbsentOr(o, "Type", {"PageLabel"});
}

void Dictionary_PageLabel::SaveRules(COS::Dictionary& dict) const
{
    // One read keeps the Type it had, or its lack of one.
    if (!GetSource()) PutEntriesFirst(dict, {{"Type", COS::NewName("PageLabel")}});
    // A first number written anew is one that counts: 1 and below are left out.
    if (!EntryAsRead(dict, Value("St"), "St")) {
        // FirstNumber turns a start of 0 or -3 into 1, the value the key table assumes without St,
        // so the key can go; a start of 7 is written as 7.
        if (FirstNumber() == 1) dict.Remove("St");
        else dict.Set("St", COS::NewObject(FirstNumber()));
    }
}

std::wstring FormatPageNumber(Dictionary_PageLabel::Style style, std::int64_t number)
{
    using S = Dictionary_PageLabel;
    switch (style) {
    case S::none: return {};
    case S::upperRoman:
    case S::lowerRoman: {
        // Leaving the switch here falls through to the decimal form at the end, so 0 or 5000 still
        // gets a label.
        if (number < 1 || number > 4999) break;
        static constexpr struct {
            int value;
            const wchar_t* text;
        } digits[] = {{1000, L"m"}, {900, L"cm"}, {500, L"d"}, {400, L"cd"}, {100, L"c"}, {90, L"xc"}, {50, L"l"},
                      {40, L"xl"}, {10, L"x"}, {9, L"ix"}, {5, L"v"}, {4, L"iv"}, {1, L"i"}};
        std::wstring out;
        // Greedy subtraction works because the values descend and include the pairs such as cm and
        // iv: 1994 gives m, cm, xc, iv. With v ahead of ix, 9 would come out as viv.
        for (const auto& d : digits)
            while (number >= d.value) out += d.text, number -= d.value;
        if (style == S::upperRoman)
            for (wchar_t& c : out) c = static_cast<wchar_t>(c - L'a' + L'A');
        return out;
    }
    case S::upperLetters:
    case S::lowerLetters: {
        if (number < 1) break;
        // A..Z, AA..ZZ, AAA..: the letter repeats once per round of 26.
        const std::int64_t repeat = (number - 1) / 26 + 1;
        // Bounds the string a huge number could ask for: 26000 is still 1000 letters, 26001 is
        // written in decimal.
        if (repeat > 1000) break;
        const wchar_t base = style == S::upperLetters ? L'A' : L'a';
        // Counting from number - 1 keeps 26 at Z in the first round; 28 gives repeat 2 and letter
        // index 1, so BB.
        return std::wstring(static_cast<std::size_t>(repeat), static_cast<wchar_t>(base + (number - 1) % 26));
    }
    case S::decimal: break;
    }
    return std::to_wstring(number);
}

std::wstring Dictionary_PageLabel::Label(std::int64_t offset, std::size_t maxPrefix) const
{
    const std::wstring shown = prefix.substr(0, maxPrefix);
    const std::int64_t first = FirstNumber();
    // A range that starts near the top of the integers counts on past it:
    // such numbers are beyond every Roman and letter form, so they are
    // decimal (64-bit unsigned holds every sum of two such numbers).
    if (offset > 0 && first > std::numeric_limits<std::int64_t>::max() - offset) {
        if (style == none) return shown;
        return shown + std::to_wstring(static_cast<std::uint64_t>(first) + static_cast<std::uint64_t>(offset));
    }
    // The sum cannot overflow here: first is at least 1, so a negative offset is harmless, and
    // large positive ones were handled above.
    return shown + FormatPageNumber(style, first + offset);
}

// ---------------------------------------------------------------- threads and beads

const KeyDef Dictionary_Thread::keys[2] = {
    Key<&Dictionary_Thread::first>("F"),
    Key<&Dictionary_Thread::info>("I"),
};

Dictionary_Thread::Dictionary_Thread(Document& doc, const COS::ObjectPtr& object) : TypedDictionary(doc, object)
{
    CheckDictionaryType(doc, object, "Thread", true, true);
    ReadKeys(doc);
}

bool Dictionary_Thread::Accepts(const COS::Object& o, bool) noexcept
{
    return o.IsDictionary() && Detail::NameAbsentOr(o, "Type", {"Thread"});
}

void Dictionary_Thread::SaveRules(COS::Dictionary& dict) const
{
    if (!GetSource()) PutEntriesFirst(dict, {{"Type", COS::NewName("Thread")}});
}

const KeyDef Dictionary_Bead::keys[5] = {
    Key<&Dictionary_Bead::thread>("T"),
    Key<&Dictionary_Bead::next>("N"),
    Key<&Dictionary_Bead::previous>("V"),
    Key<&Dictionary_Bead::page>("P"),
    Key<&Dictionary_Bead::rect>("R"),
};

Dictionary_Bead::Dictionary_Bead(Document& doc, const COS::ObjectPtr& object) : TypedDictionary(doc, object)
{
    CheckDictionaryType(doc, object, "Bead", true, true);
    ReadKeys(doc);
}

bool Dictionary_Bead::Accepts(const COS::Object& o, bool) noexcept
{
    return o.IsDictionary() && Detail::NameAbsentOr(o, "Type", {"Bead"});
}

void Dictionary_Bead::SaveRules(COS::Dictionary& dict) const
{
    // A bead that was read leaves here, so the rectangle rule below touches new beads only.
    if (GetSource()) return;
    if (rect.size() != 4) {
        COS::ObjectPtr zeros = COS::NewArray();
        for (int i = 0; i < 4; ++i) zeros->GetArray().PushBack(COS::NewObject(std::int64_t{0}));
        dict.Set("R", std::move(zeros));
    }
    PutEntriesFirst(dict, {{"Type", COS::NewName("Bead")}});
}

std::vector<Memory::SwapablePtr<Dictionary_Bead>> ListBeads(const Dictionary_Thread& thread, Bast::Errors* problems)
{
    std::vector<Memory::SwapablePtr<Dictionary_Bead>> out;
    std::set<const void*> seen;
    Memory::SwapablePtr<Dictionary_Bead> bead = thread.first;
    // Beads are told apart by the address of their representation. The insert stands last so that
    // it runs only for a bead about to be visited; a ring A, B, C, A stops at the second A with
    // three beads.
    while (bead && out.size() < kMaxBeads && seen.insert(bead.GetRep()).second) {
        Memory::SwapablePtr<Dictionary_Bead> next;
        try {
            next = bead->next;
        } catch (const Bast::Errors& e) {
            if (problems) problems->insert(problems->end(), e.begin(), e.end());
            break;
        }
        // Added only after its next handle was read, so a bead that fails to load is not listed
        // while those before it stay.
        out.push_back(bead);
        bead = next;
    }
    return out;
}

// ---------------------------------------------------------------- navigation nodes

}  // namespace Corvane::Varn::ADP
