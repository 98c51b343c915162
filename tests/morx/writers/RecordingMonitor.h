#pragma once
// A conversion progress monitor for the tests that records every reporter
// that attaches: its range and the values it sent. Each reporter reports
// into a range of its own, shifted by its number, so that the values of
// reporters attached at once are told apart. The page-drawing worker and
// the page loop attach and report from two threads.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "morx/Progress.h"

namespace Tavro::Test {

class RecordingMonitor final : public Corvane::Morx::ProgressMonitor {
public:
    static constexpr std::int64_t kShift = std::int64_t(1) << 32;
    struct Attachment {
        std::int64_t first, last;
        std::vector<std::int64_t> values;
    };
    bool Attach(std::int64_t& first, std::int64_t& last) override
    {
        std::lock_guard<std::mutex> guard(lock);
        all.push_back({first, last, {}});
        const std::int64_t base = std::int64_t(all.size()) * kShift;
        first += base;
        last += base;
        return true;
    }
    void SetProgress(std::int64_t value) override
    {
        // Rounded to the nearest shift, as a value lies near its range.
        const std::int64_t index = (value + kShift / 2) / kShift;
        std::lock_guard<std::mutex> guard(lock);
        ASSERT_GE(index, 1);
        ASSERT_LE(std::size_t(index), all.size());
        all[std::size_t(index - 1)].values.push_back(value - index * kShift);
    }
    void Detach() override {}
    bool IsAborted() override { return false; }
    void SetMessage(int) override {}

    std::mutex lock;
    std::vector<Attachment> all;
};

}  // namespace Tavro::Test
