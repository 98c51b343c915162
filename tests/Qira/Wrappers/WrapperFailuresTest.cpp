// How the document wrappers record a failure that is no error list: the
// document, page and attachment wrappers and the action and media wrappers
// each log it in their own words, and both report ERR_UNKNOWN of the
// operation.
#include "Annotations/AnnotationTestUtil.h"

#include <stdexcept>

#include "Qira/Wrappers/WrapperFailures.h"

namespace {

using namespace Corvane::Qira;
namespace Bast = Corvane::Bast;

class WrapperFailuresTest : public Tavro::Test::AnnotationFixture {};

int DocumentProbe()
{
    return QIRA_OR_VALUE("Corvane::Qira::PdfDocument::Probe", nullptr, 7,
                         []() -> int { throw std::runtime_error("not an error list"); });
}

int MediaProbe()
{
    return QIRA_ACTION_OR_VALUE("Corvane::Qira::MediaClipData::Probe", nullptr, 7,
                                []() -> int { throw std::runtime_error("not an error list"); });
}

TEST_F(WrapperFailuresTest, ForeignExceptionsAreLoggedInTheWrappersOwnWords)
{
    const QString some = QStringLiteral("Some unknown exception is caught");
    const QString plain = QStringLiteral("Unknown exception is caught");
    const struct {
        const char* what;
        int (*probe)();
        int someAdded;
        int plainAdded;
    } cases[] = {
        {"document wrapper", &DocumentProbe, 1, 0},
        {"media wrapper", &MediaProbe, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int someBefore = LogLines(some), plainBefore = LogLines(plain);
        EXPECT_EQ(c.probe(), 7);
        EXPECT_EQ(LogLines(some) - someBefore, c.someAdded);
        EXPECT_EQ(LogLines(plain) - plainBefore, c.plainAdded);
    }
    // The action wrappers' form reports the operation's ERR_UNKNOWN into a
    // given list, as the other does.
    Bast::Errors errors;
    EXPECT_FALSE(QIRA_ACTION_OR_VALUE("Corvane::Qira::PDFGoToAction::Probe", &errors, false,
                                      []() -> bool { throw 3; }));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors.LastCode(), "Qira::ERR_UNKNOWN");
}

}  // namespace
