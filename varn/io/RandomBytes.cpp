/*
 * Fills a buffer from the replacement source if one is set, otherwise from getrandom, with OpenSSL
 * supplying whatever getrandom left unfilled.
 */
#include "varn/io/RandomBytes.h"

#include <openssl/rand.h>
#include <sys/random.h>

#include <atomic>
#include <cerrno>
#include <climits>

#include "varn/Errors.h"

namespace Corvane::Varn::IO {

namespace {

std::atomic<RandomSource> replacement{nullptr};

}  // namespace

RandomSource SetRandomSource(RandomSource source) noexcept { return replacement.exchange(source); }

void RandomBytes(std::uint8_t* out, std::size_t count)
{
    static const char* const fn = "Corvane::Varn::IO::RandomBytes";
    // Loaded once, so a concurrent SetRandomSource(nullptr) cannot clear the pointer between the
    // test and the call.
    if (const RandomSource source = replacement.load()) {
        source(out, count);
        return;
    }
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = getrandom(out + done, count - done, 0);
        if (got > 0) {
            done += static_cast<std::size_t>(got);
        } else if (got < 0 && errno != EINTR) {
            // An error other than EINTR ends the loop; bytes already written stay, and the
            // fallback goes on from done.
            break;
        }
    }
    if (done == count) return;
    // Kernels without getrandom: OpenSSL seeds itself from the system source.
    while (done < count) {
        // RAND_bytes takes an int count, so larger requests go in pieces of at most INT_MAX bytes.
        const std::size_t chunk = count - done < std::size_t(INT_MAX) ? count - done : std::size_t(INT_MAX);
        if (RAND_bytes(out + done, static_cast<int>(chunk)) != 1)
            CORVANE_THROW(ERR_NOT_ENOUGH_RESOURCES, fn, L"no random source");
        done += chunk;
    }
}

std::string RandomBytes(std::size_t count)
{
    std::string bytes(count, '\0');
    RandomBytes(reinterpret_cast<std::uint8_t*>(bytes.data()), count);
    return bytes;
}

}  // namespace Corvane::Varn::IO
