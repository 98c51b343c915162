/*
 * Checks how a progress reporter maps values of its own range onto the range of a monitor. A new
 * reporter attaches to the monitor, which may change the range or decline. A value set afterwards
 * is clamped, scaled and rounded, and reaches the monitor only if the result differs from the last
 * one sent, with the abort query coming first unless it is turned off. Destroying an attached
 * reporter detaches it. Strict mocks check the calls and their order, the recording monitor checks
 * the values.
 */
#include "bast/Progress.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bast/Error.h"

namespace Bast = Corvane::Bast;
using ::testing::_;
using ::testing::DoAll;
using ::testing::InSequence;
using ::testing::Return;
using ::testing::SetArgReferee;

namespace {

class MockMonitor : public Bast::ProgressMonitor {
public:
    // Both arguments go in and out: they arrive with the reporter's range, and what they hold on
    // return is the range the reporter scales to.
    MOCK_METHOD(bool, Attach, (std::int64_t & first, std::int64_t& last), (override));
    MOCK_METHOD(void, SetProgress, (std::int64_t value), (override));
    MOCK_METHOD(void, Detach, (), (override));
    MOCK_METHOD(bool, IsAborted, (), (override));
};

// A monitor that takes every reporter into the range 0..100 (or its own) and records the values.
class RecordingMonitor : public Bast::ProgressMonitor {
public:
    RecordingMonitor(std::int64_t f, std::int64_t l) : first(f), last(l) {}
    bool Attach(std::int64_t& f, std::int64_t& l) override
    {
        ++attached;
        f = first;
        l = last;
        return true;
    }
    void SetProgress(std::int64_t value) override { values.push_back(value); }
    void Detach() override { ++detached; }
    bool IsAborted() override
    {
        ++abortQueries;
        // The reporter asks before it sends, so with abortAfter at 2 the first two values still
        // get through and the third query answers true. A negative abortAfter switches this off.
        return abortAfter >= 0 && static_cast<int>(values.size()) >= abortAfter;
    }

    std::int64_t first, last;
    int attached = 0, detached = 0, abortQueries = 0;
    int abortAfter = -1;  // values reported before IsAborted answers true
    std::vector<std::int64_t> values;
};

TEST(ProgressReporterTest, NullMonitorAndEmptyRangeAreSilent)
{
    Bast::ProgressReporter none(nullptr, 0, 10);
    none.Step();
    none.SetProgress(5);
    EXPECT_TRUE(none.IsSilent());

    ::testing::StrictMock<MockMonitor> monitor;  // any call fails the test
    {
        // A range from 5 to 5 has no width to scale by, so the reporter does not even attach.
        Bast::ProgressReporter empty(&monitor, 5, 5);
        empty.SetProgress(5);
        empty.Step();
        EXPECT_TRUE(empty.IsSilent());
    }
}

TEST(ProgressReporterTest, DeclinedAttachSilencesEverythingIncludingDetach)
{
    ::testing::StrictMock<MockMonitor> monitor;
    // No Detach is expected, so the strict mock would fail the test if the reporter's destructor
    // called it after a refusal.
    EXPECT_CALL(monitor, Attach(_, _)).WillOnce(Return(false));
    {
        Bast::ProgressReporter r(&monitor, 0, 10);
        r.SetProgress(3);
        r.Step();
    }
}

TEST(ProgressReporterTest, AttachSeesOwnRangeAndDetachesOnce)
{
    ::testing::StrictMock<MockMonitor> monitor;
    {
        // Expectations made while this object lives must be met in the order written; they stay in
        // force after the block ends.
        InSequence seq;
        // The lambda leaves the range as it came, so 3..9 maps onto itself and 4 is sent as 4.
        EXPECT_CALL(monitor, Attach(_, _)).WillOnce([](std::int64_t& f, std::int64_t& l) {
            EXPECT_EQ(f, 3);
            EXPECT_EQ(l, 9);
            return true;
        });
        EXPECT_CALL(monitor, IsAborted()).WillOnce(Return(false));
        EXPECT_CALL(monitor, SetProgress(4));
        EXPECT_CALL(monitor, Detach());
    }
    // Declared after the monitor and therefore destroyed before it, so Detach arrives in time for
    // the mock's final check.
    Bast::ProgressReporter r(&monitor, 3, 9);
    r.SetProgress(4);
    r.SetProgress(4);  // unchanged: nothing reaches the monitor
}

TEST(ProgressReporterTest, ScalesWithRoundingHalfAwayFromZeroAndReportsChangesOnly)
{
    RecordingMonitor monitor(0, 300);
    Bast::ProgressReporter r(&monitor, 0, 7);
    r.SetProgress(1);  // 42.857...
    r.SetProgress(1);
    EXPECT_EQ(monitor.values, (std::vector<std::int64_t>{43}));

    // 0..4 into 0..10: 2.5 and 7.5 are the halves.
    RecordingMonitor halves(0, 10);
    Bast::ProgressReporter h(&halves, 0, 4);
    // The four steps scale to 2.5, 5, 7.5 and 10.
    for (int i = 0; i < 4; ++i) h.Step();
    EXPECT_EQ(halves.values, (std::vector<std::int64_t>{3, 5, 8, 10}));

    // Negative monitor values round away from zero too: -2.5 -> -3.
    RecordingMonitor negative(0, -10);
    Bast::ProgressReporter n(&negative, 0, 4);
    n.SetProgress(1);
    EXPECT_EQ(negative.values, (std::vector<std::int64_t>{-3}));
}

TEST(ProgressReporterTest, ManyStepsCallTheMonitorOncePerUnit)
{
    RecordingMonitor monitor(0, 100);
    {
        // A unit takes 1000 steps, and the rounded value changes at steps 500, 1500 and so on up
        // to 99500: 100 changes, plus the 0 sent by the first step.
        Bast::ProgressReporter r(&monitor, 0, 100000);
        for (int i = 0; i < 100000; ++i) r.Step();
        EXPECT_EQ(r.GetCurrent(), 100000);
    }
    // Every value 0..100 once: the first step still rounds to 0, which is new.
    EXPECT_EQ(monitor.values.size(), 101u);
    EXPECT_EQ(monitor.values.back(), 100);
    EXPECT_EQ(monitor.abortQueries, 101);
    EXPECT_EQ(monitor.attached, 1);
    EXPECT_EQ(monitor.detached, 1);
}

TEST(ProgressReporterTest, ReversedRangeAndOutOfRangeValuesAreClamped)
{
    RecordingMonitor monitor(0, 100);
    Bast::ProgressReporter r(&monitor, 10, 0);
    // With first at 10 and last at 0, progress runs downwards: 10 gives 0, 5 gives 50 and 0 gives
    // 100.
    r.SetProgress(10);
    r.SetProgress(0);
    r.SetProgress(5);
    r.SetProgress(-50);  // beyond last
    r.SetProgress(99);   // beyond first
    EXPECT_EQ(monitor.values, (std::vector<std::int64_t>{0, 100, 50, 100, 0}));
    // Clamping affects what is sent, not the current value, which stays as it was set.
    EXPECT_EQ(r.GetCurrent(), 99);
}

// A value set beyond the range is kept as the current one; a step from the
// largest value stays there instead of wrapping round to below the range.
TEST(ProgressReporterTest, StepFromTheLargestValueStaysAtTheEnd)
{
    RecordingMonitor monitor(0, 100);
    Bast::ProgressReporter r(&monitor, 0, 10);
    r.SetProgress(std::numeric_limits<std::int64_t>::max());
    r.Step();
    EXPECT_EQ(monitor.values, (std::vector<std::int64_t>{100}));
    EXPECT_EQ(r.GetCurrent(), std::numeric_limits<std::int64_t>::max());
}

TEST(ProgressReporterTest, ExtremeRangesDoNotOverflow)
{
    constexpr auto lo = std::numeric_limits<std::int64_t>::min();
    constexpr auto hi = std::numeric_limits<std::int64_t>::max();
    // The width of this range is 2^64 - 1, which a signed 64-bit difference cannot hold.
    RecordingMonitor monitor(lo, hi);
    Bast::ProgressReporter r(&monitor, lo, hi);
    r.SetProgress(lo);
    r.SetProgress(hi);
    r.SetProgress(0);
    ASSERT_EQ(monitor.values.size(), 3u);
    EXPECT_EQ(monitor.values[0], lo);
    EXPECT_EQ(monitor.values[1], hi);
    // The middle may be off by the rounding of the scaling, so it is checked with a tolerance,
    // while both ends must be exact.
    EXPECT_NEAR(static_cast<double>(monitor.values[2]), 0.0, 4096.0);

    RecordingMonitor small(0, 100);
    Bast::ProgressReporter s(&small, hi, lo);
    s.SetProgress(lo);
    EXPECT_EQ(small.values, (std::vector<std::int64_t>{100}));
}

TEST(ProgressReporterTest, CancellationStopsAtTheNextChangeOnly)
{
    RecordingMonitor monitor(0, 10);
    monitor.abortAfter = 2;
    int steps = 0;
    try {
        Bast::ProgressReporter r(&monitor, 0, 100);
        for (; steps < 100; ++steps) r.Step();
        FAIL() << "not aborted";
    } catch (const Bast::Errors& e) {
        ASSERT_EQ(e.size(), 1u);
        EXPECT_EQ(e[0].code, "Bast::aborted");
        EXPECT_STREQ(e[0].function, "Corvane::Bast::ProgressReporter::SetProgress");
        EXPECT_TRUE(e[0].Data1.empty());
    }
    // 0 and 1 went out (progress 1 and 5, 0.5 rounding up); the abort comes with
    // the next change, 2 at progress 15, not with the steps in between.
    EXPECT_EQ(monitor.values, (std::vector<std::int64_t>{0, 1}));
    // The throwing call does not reach the increment: step 15 scales to 1.5, rounds to 2 and
    // raises while the counter is still 14.
    EXPECT_EQ(steps, 14);
    // Unwinding destroys the reporter, so an abort detaches it like a normal end.
    EXPECT_EQ(monitor.detached, 1);
}

TEST(ProgressReporterTest, NotAbortableNeverAsks)
{
    RecordingMonitor monitor(0, 10);
    // The first query would already answer true, so ten steps without an exception show that none
    // was made.
    monitor.abortAfter = 0;
    Bast::ProgressReporter r(&monitor, 0, 10);
    r.SetAbortable(false);
    for (int i = 0; i < 10; ++i) EXPECT_NO_THROW(r.Step());
    EXPECT_EQ(monitor.abortQueries, 0);
    EXPECT_EQ(monitor.values.size(), 10u);
}

TEST(ProgressReporterTest, NestedReportersShareOneMonitor)
{
    RecordingMonitor monitor(0, 10);
    {
        Bast::ProgressReporter outer(&monitor, 0, 2);
        {
            Bast::ProgressReporter inner(&monitor, 0, 5);
            inner.SetProgress(5);
        }
        outer.Step();
    }
    EXPECT_EQ(monitor.attached, 2);
    EXPECT_EQ(monitor.detached, 2);
    // The inner reporter sends 10 at its end, then the outer one sends 5 for step 1 of 2. Nesting
    // does not divide the range, so the monitor can see its value go back.
    EXPECT_EQ(monitor.values, (std::vector<std::int64_t>{10, 5}));
}

}  // namespace
