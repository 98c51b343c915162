#pragma once
// Stand-ins, for the font classes, of typed classes built elsewhere at the
// same time: the resource dictionary (a Type 3 font's Resources), the plain
// data stream (glyph procedures, CIDToGIDMap, CIDSet) and the metadata
// stream of a font program.

#include "varn/adp/Placeholders.h"

namespace Corvane::Varn::ADP {

class Dictionary_Resource final : public PlaceholderDictionary<Dictionary_Resource> {
public:
    using PlaceholderDictionary::PlaceholderDictionary;
};

class Stream final : public PlaceholderStream<Stream> {
public:
    using PlaceholderStream::PlaceholderStream;
};

class Stream_Metadata final : public PlaceholderStream<Stream_Metadata> {
public:
    using PlaceholderStream::PlaceholderStream;
};

}  // namespace Corvane::Varn::ADP
