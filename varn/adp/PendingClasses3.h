#pragma once
// Stand-ins for classes the graphics classes refer to that are built
// elsewhere or later (see Placeholders.h).

#include "varn/adp/Placeholders.h"

namespace Corvane::Varn::ADP {

class Dictionary_Resource final : public PlaceholderDictionary<Dictionary_Resource> {
public:
    using PlaceholderDictionary::PlaceholderDictionary;
};

class Dictionary_GroupAttributes final : public PlaceholderDictionary<Dictionary_GroupAttributes> {
public:
    using PlaceholderDictionary::PlaceholderDictionary;
};

class Dictionary_OPI_Version final : public PlaceholderDictionary<Dictionary_OPI_Version> {
public:
    using PlaceholderDictionary::PlaceholderDictionary;
};

class Stream_Metadata final : public PlaceholderStream<Stream_Metadata> {
public:
    using PlaceholderStream::PlaceholderStream;
};

}  // namespace Corvane::Varn::ADP

namespace Corvane::Varn::ADP {

class Dictionary_SoftMask final : public PlaceholderDictionary<Dictionary_SoftMask> {
public:
    using PlaceholderDictionary::PlaceholderDictionary;
};

}  // namespace Corvane::Varn::ADP
