#pragma once
// GoogleTest printers for the library's error records, so a failed
// expectation on an error list shows its codes, functions and data.

#include <ostream>

#include "bast/Error.h"
#include "bast/Strings.h"

namespace Corvane::Bast {

inline void PrintTo(const Error& error, std::ostream* os) { *os << U16ToU8(error.ToString(true)); }

inline void PrintTo(const Errors& errors, std::ostream* os)
{
    if (errors.empty()) {
        *os << "(no error records)";
        return;
    }
    *os << errors.what();
}

// For messages streamed into an expectation: EXPECT_TRUE(e.empty()) << e.
inline std::ostream& operator<<(std::ostream& os, const Errors& errors)
{
    PrintTo(errors, &os);
    return os;
}

}  // namespace Corvane::Bast
