#pragma once
// Bytes from the operating system's cryptographic random source, for AES
// initialisation vectors, file identifiers and unique file names.

#include <cstddef>
#include <cstdint>
#include <string>

namespace Corvane::Varn::IO {

// Fills out with count random bytes; ERR_NOT_ENOUGH_RESOURCES when the
// system cannot supply them.
void RandomBytes(std::uint8_t* out, std::size_t count);
std::string RandomBytes(std::size_t count);

// A source that replaces the system's for the whole process, so that tests
// can check vectors and identifiers against known answers. nullptr restores
// the system source; the one replaced is returned.
using RandomSource = void (*)(std::uint8_t* out, std::size_t count);
RandomSource SetRandomSource(RandomSource source) noexcept;

}  // namespace Corvane::Varn::IO
