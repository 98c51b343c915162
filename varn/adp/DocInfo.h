#pragma once
// The document information dictionary: the trailer's Info and an article
// thread's I. Texts are read in PDFDocEncoding or UTF-16 (with its
// byte-order mark), never refused for damage; every key the class does not
// model (custom document properties among them) is written back as read.
// An empty text stands for an absent entry, as does the unknown trapping
// state.

#include <cstdint>
#include <string>

#include "varn/adp/Bases.h"
#include "varn/adp/Date.h"

namespace Corvane::Varn::ADP {

namespace Names {
inline constexpr NameChoice trapped[] = {{"True", 0}, {"False", 1}, {"Unknown", 2}};
}  // namespace Names

class Dictionary_DocumentInformation final : public TypedDictionary<Dictionary_DocumentInformation> {
public:
    enum TrappedState : std::int32_t { trappedTrue = 0, trappedFalse = 1, trappedUnknown = 2 };

    Dictionary_DocumentInformation() { SetKeyDefaults(); }
    Dictionary_DocumentInformation(Document& doc, const COS::ObjectPtr& object) : TypedDictionary(doc, object)
    {
        ReadKeys(doc);
    }

    // The dates as the file holds them (written back byte for byte while
    // unchanged); ParseDate reads them.
    bool GetCreationDate(Date& out) const { return ParseDate(creationDate, out); }
    bool GetModDate(Date& out) const { return ParseDate(modDate, out); }
    // False (out at its defaults) for an empty or unreadable date and for a
    // text without the "D:" (or "d:") prefix, which is kept but names no date.
    static bool ParseDate(const std::string& text, Date& out);

    // An empty text stands for an absent entry (an empty string read stays).
    std::wstring title, author, subject, keywords, creator, producer;
    std::string creationDate, modDate;
    TrappedState trapped;
    using I = Dictionary_DocumentInformation;
    static constexpr KeyDef keys[] = {
        Key<&I::title>("Title"),
        Key<&I::author>("Author"),
        Key<&I::subject>("Subject"),
        Key<&I::keywords>("Keywords"),
        Key<&I::creator>("Creator"),
        Key<&I::producer>("Producer"),
        Key<&I::creationDate>("CreationDate"),
        Key<&I::modDate>("ModDate"),
        ChoiceKey<&I::trapped, Names::trapped>("Trapped", optional, trappedUnknown),
    };
    static constexpr const char* walkName = "Dictionary_DocumentInformation";

protected:
    // A text emptied and the trapping state set to unknown leave the
    // dictionary (an empty string or /Unknown the file holds stays).
    void SaveRules(COS::Dictionary& dict) const override;
};

// A date as seconds since 1970 in universal time (its offset applied).
std::int64_t DateToUnixTime(const COS::Date& date) noexcept;
// A date in universal time as "Tue Dec 15 02:18:38 2026 UTC".
std::string FormatDateUtc(const COS::Date& date);

}  // namespace Corvane::Varn::ADP
