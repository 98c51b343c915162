#pragma once
// The entries a new typed object names its kind by (Type, Subtype,
// PatternType), written ahead of its other entries, as readers expect them.
// Objects read from a file keep their own entries in their own order.

#include <initializer_list>
#include <string_view>
#include <utility>

#include "varn/cos/Object.h"

namespace Corvane::Varn::ADP {

// Puts the given entries first, in the order given; a key dict already holds
// keeps its value there, and an entry given without a value only moves the
// one dict holds (none: nothing). The other entries follow in their order.
inline void PutEntriesFirst(COS::Dictionary& dict, std::initializer_list<COS::DictionaryEntry> first)
{
    COS::Dictionary ordered;
    for (const COS::DictionaryEntry& e : first) {
        COS::ObjectPtr held = dict.Get(e.key);
        if (held || e.value) ordered.Set(e.key, held ? std::move(held) : e.value);
    }
    for (const COS::DictionaryEntry& e : dict)
        if (!ordered.Get(e.key)) ordered.Set(e.key, e.value);
    dict = std::move(ordered);
}

// Whether dict's value under key is the one the object was read with (read:
// the source's value, empty for none): a value left alone is written back
// as it was, one written anew may be brought to its meaningful form.
inline bool EntryAsRead(const COS::Dictionary& dict, const COS::ObjectPtr& read, std::string_view key)
{
    const COS::ObjectPtr now = dict.Get(key);
    if (!now || !read) return !now && !read;
    return now == read || *now == *read;
}

}  // namespace Corvane::Varn::ADP
