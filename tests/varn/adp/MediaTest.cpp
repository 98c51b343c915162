/*
 * Exercises the typed ADP dictionaries for media, web capture, movies and 3D views against small
 * COS objects written as text. A TextStore maps object numbers to bodies, a typed object is built
 * over the result of Get, and the test checks which members were filled. Serialising the typed
 * object and comparing its text with the source shows that entries no member holds survive.
 * Failures run through CodeOf, which gives the error code and can fill a Bast::Errors whose last
 * entry names the raising function. Tables of bodies drive several tests, so a row must agree with
 * the loop that reads it.
 */
#include <gtest/gtest.h>

#include <functional>

#include "tests/varn/adp/GraphicsTestUtil.h"
#include "varn/adp/Catalog.h"
#include "varn/adp/DocumentWalk.h"
#include "varn/adp/Media.h"
#include "varn/adp/Multimedia.h"
#include "varn/adp/WebCapture.h"
#include "varn/adp/Walk.h"

using namespace AdpTest;

namespace {

// One class of the family: its constructor and factory test over a COS
// object, a body that loads, one of another Type (empty: the class checks
// none) and one without a required key (empty: none is required), with the
// function that raises for it.
struct MediaCase {
    // Goes to SCOPED_TRACE, so a failing check inside the shared loop says which class it was
    // running.
    const char* name;
    // The typed class is hidden behind std::function, which lets one vector hold cases for
    // unrelated classes. Nothing is returned: the outcome of interest is whether construction
    // raises.
    std::function<void(ADP::Document&, const COS::ObjectPtr&)> construct;
    // Wraps the class's static Accepts, which answers with a bool where the constructor would
    // raise. The two must agree about Type, and the first test checks them side by side.
    std::function<bool(const COS::Object&)> accepts;
    // Bodies are the text of one COS object. When missing is empty the test skips the required-key
    // check, and missingFunction is then not read.
    std::string good, wrongType, missing, missingFunction;
};

// T appears in no parameter, so it can't be deduced and callers must name the class explicitly.
// The strings come in by value and are moved into the case.
template <class T>
MediaCase MediaCaseOf(const char* name, std::string good, std::string wrongType, std::string missing,
                      std::string missingFunction)
{
    // Aggregate initialisation follows the order of MediaCase's fields, so reordering them would
    // put the four strings in the wrong places without a compile error. The lambdas capture
    // nothing, so a case may outlive this call. The object t is destroyed as soon as it is built.
    return {name, [](ADP::Document& doc, const COS::ObjectPtr& o) { T t(doc, o); },
            [](const COS::Object& o) { return T::Accepts(o, true); }, std::move(good), std::move(wrongType),
            std::move(missing), std::move(missingFunction)};
}

// Kept as std::string on purpose of comparison: the function recorded in an error is a C string,
// and EXPECT_EQ against a std::string compares characters where two C strings would compare
// addresses.
const std::string kMediaCheckName = "Corvane::Varn::ADP::CheckDictionaryNameValue";
// The code expected for a wrong Type, a missing required key, an unknown kind and a value of the
// wrong COS type. One missing S in the timing table below gives a different code.
const std::string kMediaSyntax = "Varn::ERR_PDF_SYNTAX";

// The missing bodies carry no Type, so only the absent key can make them fail. Several have a kind
// whose own entry is absent: an offset with S /T and F 3 still fails, because F belongs to another
// kind and does not stand in for T. A selector rendition needs R, and a clip section needs D. For
// a new class, add a row here and the strict and lenient checks run on it.
std::vector<MediaCase> MediaCases()
{
    using namespace Corvane::Varn::ADP;
    // Errors record qualified names, and a constructor's name repeats its class, as in
    // Dictionary_Timespan::Dictionary_Timespan. The prefix keeps the rows to the part that
    // differs.
    const std::string p = "Corvane::Varn::ADP::";
    return {
        MediaCaseOf<Dictionary_Media_Criteria>("criteria", "<< /Type /MediaCriteria /A true >>",
                                               "<< /Type /Foo /A true >>", "", ""),
        MediaCaseOf<Dictionary_MinimumBitDepth>("bit depth", "<< /Type /MinBitDepth /V 8 >>",
                                                "<< /Type /MinScreenSize /V 8 >>", "<< /M 1 >>",
                                                p + "Dictionary_MinimumBitDepth::Dictionary_MinimumBitDepth"),
        MediaCaseOf<Dictionary_MinimumScreenSize>("screen size", "<< /Type /MinScreenSize /V [1 2] >>",
                                                  "<< /Type /X /V [1 2] >>", "<< /M 2 >>",
                                                  p + "Dictionary_MinimumScreenSize::Dictionary_MinimumScreenSize"),
        MediaCaseOf<Dictionary_Media_PlayerInfo>("player info", "<< /Type /MediaPlayerInfo /PID << /U (x) >> >>",
                                                 "<< /Type /MediaPlayers /PID << >> >>", "<< /MH << >> >>",
                                                 p + "Dictionary_Media_PlayerInfo::Dictionary_Media_PlayerInfo"),
        MediaCaseOf<Dictionary_MediaOffset>("offset", "<< /Type /MediaOffset /S /F /F 3 >>",
                                            "<< /Type /Timespan /S /F /F 3 >>", "<< /S /T /F 3 >>",
                                            p + "Dictionary_MediaOffset::Dictionary_MediaOffset"),
        MediaCaseOf<Dictionary_Timespan>("time span", "<< /Type /Timespan /S /S /V 1.5 >>",
                                         "<< /Type /MediaOffset /S /S /V 1 >>", "<< /S /S >>",
                                         p + "Dictionary_Timespan::Dictionary_Timespan"),
        MediaCaseOf<Dictionary_Media_Duration>("duration", "<< /Type /MediaDuration /S /I /T 5 >>",
                                               "<< /Type /MediaOffset /S /I >>", "<< /S /T >>",
                                               p + "Dictionary_Media_Duration::Dictionary_Media_Duration"),
        MediaCaseOf<Dictionary_MediaClip>("clip", "<< /Type /MediaClip /S /MCD /CT (video/mp4) >>",
                                          "<< /Type /Movie /S /MCD >>", "<< /S /MCS /Alt [] >>",
                                          p + "Dictionary_MediaClip::Dictionary_MediaClip"),
        MediaCaseOf<Dictionary_Media_Permissions>("permissions", "<< /Type /MediaPermissions /TF (TEMPACCESS) >>",
                                                  "<< /Type /Foo >>", "", ""),
        MediaCaseOf<Dictionary_Rendition>("rendition", "<< /Type /Rendition /S /MR >>", "<< /Type /Foo /S /MR >>",
                                          "<< /S /SR /N (no R) >>",
                                          p + "Dictionary_Rendition::Dictionary_Rendition"),
        MediaCaseOf<Dictionary_Media_PlayParameters>("play parameters", "<< /Type /MediaPlayParams /MH << /V 50 >> >>",
                                                     "<< /Type /MediaScreenParams >>", "", ""),
        MediaCaseOf<Dictionary_Media_Players>("players", "<< /Type /MediaPlayers /NU [] >>",
                                              "<< /Type /MediaPlayerInfo >>", "", ""),
        MediaCaseOf<Dictionary_Media_ScreenParameters>("screen parameters",
                                                       "<< /Type /MediaScreenParams /MH << /W 1 >> >>",
                                                       "<< /Type /Foo /MH << /W 1 >> >>", "", ""),
        MediaCaseOf<Dictionary_FloatingWindowParameters>("floating window", "<< /Type /FWParams /D [400 300] >>",
                                                         "<< /Type /Foo >>", "", ""),
    };
}

// Runs the same sequence over each class: a good body, the same body without Type, a foreign Type,
// a missing key and finally a name in place of a dictionary. The constructor reports by raising
// and Accepts by its result, so both are asked about the first three.
TEST(MediaTest, StrictConstructorsAndLenientFactories)
{
    for (const MediaCase& c : MediaCases()) {
        SCOPED_TRACE(c.name);
        // Object 3 gets an empty dictionary when the class requires no key. It only keeps the
        // store's layout uniform, since the block that fetches object 3 is skipped in that case.
        TextStore doc({{1, c.good}, {2, c.wrongType}, {3, c.missing.empty() ? "<< >>" : c.missing}});
        // Loads with its Type, and without it.
        const COS::ObjectPtr good = doc.Get(1);
        // kNone is what CodeOf gives when nothing was raised, so this line asserts that
        // construction succeeds.
        EXPECT_EQ(CodeOf([&] { c.construct(doc, good); }), Tavro::Test::kNone);
        EXPECT_TRUE(c.accepts(*good));
        // Starting from the good body and removing just Type means a failure here can only come
        // from Type being absent. An absent Type is allowed; only a different one is refused.
        const COS::ObjectPtr untyped = COS::NewObject(*good);
        untyped->GetDictionary().Remove("Type");
        EXPECT_EQ(CodeOf([&] { c.construct(doc, untyped); }), Tavro::Test::kNone);
        EXPECT_TRUE(c.accepts(*untyped));
        // Another Type: the constructor raises, the factory's test refuses.
        const COS::ObjectPtr wrong = doc.Get(2);
        Bast::Errors raised;
        EXPECT_EQ(CodeOf([&] { c.construct(doc, wrong); }, &raised), kMediaSyntax);
        // The assertion must be fatal because the next line calls back(), which is undefined on an
        // empty container. A fatal failure leaves the whole test, so later classes are not run.
        ASSERT_FALSE(raised.empty());
        EXPECT_EQ(raised.back().function, kMediaCheckName);
        EXPECT_FALSE(c.accepts(*wrong));
        // A missing required key raises from the constructor.
        if (!c.missing.empty()) {
            // The list still holds the errors of the wrong Type. Clearing it ensures that back()
            // below speaks of the missing key and not of the earlier failure.
            raised.clear();
            EXPECT_EQ(CodeOf([&] { c.construct(doc, doc.Get(3)); }, &raised), kMediaSyntax);
            ASSERT_FALSE(raised.empty());
            EXPECT_EQ(raised.back().function, c.missingFunction);
        }
        // Not a dictionary.
        EXPECT_EQ(CodeOf([&] { c.construct(doc, COS::NewName("X")); }), kMediaSyntax);
    }
}

// A key of two forms keeps the form it had; a value of neither form fills
// neither member, and an element of a content set's pages or images that is
// neither leaves an empty pair in its place. Each comes back as read.
TEST(MediaTest, WebCaptureKeysKeepTheirForm)
{
    // Objects 10 and 11 give P as a string and as a reference to a stream. Objects 12 and 13 give
    // SI as a dictionary and as an array, and R as a number and as an array. Object 14 points both
    // SI and R at the number 7, which suits R and neither form of SI.
    TextStore doc({{1, StreamText("", "a=1")},
                   {2, StreamText("/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 "
                                  "/ColorSpace /DeviceGray",
                                  "x")},
                   {3, "7"},
                   {10, "<< /URL (http://127.0.0.1:9/) /P (a=1) >>"},
                   {11, "<< /URL (http://127.0.0.1:9/) /P 1 0 R /S << /G << /A 1 >> >> >>"},
                   {12, "<< /Type /SpiderContentSet /SI << /AU (http://127.0.0.1:9/) >> /O [2 0 R 9] /R 72 >>"},
                   {13, "<< /SI [<< /AU (x) >> << /AU (y) >>] /R [72 96] /TS (2020) >>"},
                   {14, "<< /SI 3 0 R /R 3 0 R >>"}});
    // Both sides go through ToText, so the spacing of the literals above plays no part; a
    // difference means a changed key, value or order. The object number is printed on failure
    // because the lambda's line is the same for every call.
    const auto same = [&](const auto& typed, std::uint64_t n) {
        EXPECT_EQ(ToText(*typed.Serialize()), ToText(*doc.Get(n))) << n;
    };
    // The form is chosen by the value's type: (a=1) fills the String alternative, while 1 0 R
    // leads to a stream and fills the Stream one. The negative checks show that only one
    // alternative is filled.
    const ADP::Dictionary_WebCapture_Command byString(doc, doc.Get(10)), byStream(doc, doc.Get(11));
    EXPECT_TRUE(byString.postData.Get<ADP::String>());
    EXPECT_FALSE(byString.postData.Get<ADP::Stream>());
    EXPECT_FALSE(byStream.postData.Get<ADP::String>());
    EXPECT_TRUE(byStream.postData.Get<ADP::Stream>());
    EXPECT_TRUE(byStream.settings);
    same(byString, 10);
    same(byStream, 11);

    const ADP::Dictionary_WebCapture_ContentSet one(doc, doc.Get(12)), several(doc, doc.Get(13)),
        neither(doc, doc.Get(14));
    using Sources = ADP::Dictionary_WebCapture_ContentSet::Sources;
    // The one-dictionary form is not turned into an array of one, so code that wants the sources
    // must look at both alternatives.
    EXPECT_TRUE(one.sources.Get<ADP::Dictionary_SourceInformation>());
    EXPECT_FALSE(one.sources.Get<Sources>());
    EXPECT_TRUE(one.resolution.Get<ADP::Integer>());
    ASSERT_TRUE(one.objects);
    // O is [2 0 R 9]. The image stream fills the second half of pair 0, and the number 9 yields
    // pair 1 with both halves empty. The size stays 2, so an index into items is also an index
    // into O.
    ASSERT_EQ(one.objects->items.size(), 2u);
    EXPECT_FALSE(one.objects->items[0].first);
    EXPECT_TRUE(one.objects->items[0].second);
    EXPECT_FALSE(one.objects->items[1].first || one.objects->items[1].second);
    EXPECT_FALSE(several.sources.Get<ADP::Dictionary_SourceInformation>());
    ASSERT_TRUE(several.sources.Get<Sources>());
    EXPECT_EQ(several.sources.Get<Sources>()->items.size(), 2u);
    EXPECT_TRUE((several.resolution.Get<ADP::Array<ADP::Memory::SwapablePtr<ADP::Integer>>>()));
    EXPECT_FALSE(several.timeStamp);  // a date needs its D:
    // SI and R hold the same reference to 7. It fills neither form of sources but does fill the
    // Integer form of resolution, so one bad entry has no effect on its neighbour.
    EXPECT_FALSE(neither.sources.Get<ADP::Dictionary_SourceInformation>() || neither.sources.Get<Sources>());
    EXPECT_TRUE(neither.resolution.Get<ADP::Integer>());  // the reference's target is tested
    // The round trip covers what the members could not hold: the 9 in O, the date (2020) that left
    // timeStamp empty, and the numeric SI of object 14.
    same(one, 12);
    same(several, 13);
    same(neither, 14);
}

// A damaged direct child (a time span without S, a bit depth without V)
// leaves its parent loading with the child's handle empty, the reason among
// the parent's problems, and the parent written back as read.
TEST(MediaTest, DamagedDirectChildrenAreKeptAndNoted)
{
    // Each body has one direct child without its required key: the time span lacks S, the bit
    // depth lacks V and the clip section lacks D. Extra, which no member models, and Z, which
    // loads, show that the damage stays with the child. C under MH is a reference, so its target
    // is not read here.
    TextStore doc({{1, "<< /Type /MediaOffset /S /T /T << /Type /Timespan /V 2 >> /Extra 1 >>"},
                   {2, "<< /Type /MediaCriteria /D << /Type /MinBitDepth /M 1 >> /Z << /V [1] >> >>"},
                   {3, "<< /S /MR /MH << /C 2 0 R >> /C << /S /MCS >> >>"}});
    const COS::ObjectPtr offsetSource = doc.Get(1);
    ADP::Dictionary_MediaOffset offset(doc, offsetSource);
    EXPECT_FALSE(offset.time);
    ASSERT_FALSE(offset.GetProblems().empty());
    // In a noted problem Data1 is the key in the parent and Data2 the class that failed to load
    // there. Both are wide strings, hence the L literals.
    EXPECT_EQ(offset.GetProblems().front().Data1, L"T");
    EXPECT_EQ(offset.GetProblems().front().Data2, L"Dictionary_Timespan");
    // The time handle is empty, yet T must appear in the output. Serialising only from the members
    // would lose the damaged time span and Extra.
    EXPECT_EQ(ToText(*offset.Serialize()), ToText(*offsetSource));

    const COS::ObjectPtr criteriaSource = doc.Get(2);
    ADP::Dictionary_Media_Criteria criteria(doc, criteriaSource);
    EXPECT_FALSE(criteria.bitDepth);
    // The minimum screen size is read from Z although D beside it failed, so loading goes on past
    // a damaged child.
    EXPECT_TRUE(criteria.screenSize);
    ASSERT_FALSE(criteria.GetProblems().empty());
    EXPECT_EQ(criteria.GetProblems().front().Data1, L"D");
    EXPECT_EQ(ToText(*criteria.Serialize()), ToText(*criteriaSource));

    // A clip section without D inside a rendition: the rendition loads.
    const COS::ObjectPtr renditionSource = doc.Get(3);
    ADP::Dictionary_Rendition rendition(doc, renditionSource);
    EXPECT_FALSE(rendition.media.clip);
    // The one damaged clip accounts for an exact count of two entries, so code that reads the
    // problems must not take their number as the number of damaged children.
    EXPECT_EQ(rendition.GetProblems().size(), 2u) << Tavro::Test::Describe(rendition.GetProblems());
    EXPECT_EQ(ToText(*rendition.Serialize()), ToText(*renditionSource));
}

// The timing dictionaries' kinds and required values: each failure comes
// from the function that checks it, with its own code.
TEST(MediaTest, TimingKindsAndValuesRaiseFromTheirChecks)
{
    using namespace Corvane::Varn::ADP;
    const std::string p = "Corvane::Varn::ADP::";
    // A row with an empty code is one that must load. Two pairs are worth comparing. A time span
    // without S gives the damaged-object code, while S /T gives the syntax code from the same
    // function. V /x is accepted by a time span but raises in GetInteger for a bit depth.
    const struct {
        const char* body;
        // Unlike the table at the top, each row names its class in its own lambda, because several
        // rows try one class with different bodies.
        std::function<void(Document&, const COS::ObjectPtr&)> construct;
        // The function tells apart failures that share a code. For an offset, S as the string (F)
        // fails in GetName, before any kind is compared. S /t fails in the constructor, since
        // names are case-sensitive, and so does S /M with no M entry.
        std::string code, function;
    } cases[] = {
        {"<< /V 1 >>", [](Document& d, const COS::ObjectPtr& o) { Dictionary_Timespan t(d, o); },
         "Varn::ERR_PDF_OBJECT_DAMAGED", kMediaCheckName},
        {"<< /S /T /V 1 >>", [](Document& d, const COS::ObjectPtr& o) { Dictionary_Timespan t(d, o); }, kMediaSyntax,
         kMediaCheckName},
        {"<< /S /S /V /x >>", [](Document& d, const COS::ObjectPtr& o) { Dictionary_Timespan t(d, o); }, "", ""},
        {"<< /V /x >>", [](Document& d, const COS::ObjectPtr& o) { Dictionary_MinimumBitDepth t(d, o); },
         kMediaSyntax, p + "GetInteger"},
        {"<< /S /t /T << /S /S /V 1 >> >>",
         [](Document& d, const COS::ObjectPtr& o) { Dictionary_MediaOffset t(d, o); }, kMediaSyntax,
         p + "Dictionary_MediaOffset::Dictionary_MediaOffset"},
        {"<< /S (F) /F 1 >>", [](Document& d, const COS::ObjectPtr& o) { Dictionary_MediaOffset t(d, o); },
         kMediaSyntax, p + "GetName"},
        {"<< /S /M /T << /S /S /V 1 >> >>",
         [](Document& d, const COS::ObjectPtr& o) { Dictionary_MediaOffset t(d, o); }, kMediaSyntax,
         p + "Dictionary_MediaOffset::Dictionary_MediaOffset"},
        {"<< /S /X >>", [](Document& d, const COS::ObjectPtr& o) { Dictionary_Media_Duration t(d, o); },
         kMediaSyntax, p + "Dictionary_Media_Duration::Dictionary_Media_Duration"},
        {"<< /S /F /T 5 >>", [](Document& d, const COS::ObjectPtr& o) { Dictionary_Media_Duration t(d, o); }, "",
         ""},
    };
    for (const auto& c : cases) {
        TextStore doc({{1, c.body}});
        Bast::Errors raised;
        const std::string code = CodeOf([&] { c.construct(doc, doc.Get(1)); }, &raised);
        // Rows that load leave no errors to inspect, so the loop goes on before the checks on
        // raised, whose fatal assertion would otherwise end the test.
        if (c.code.empty()) {
            EXPECT_EQ(code, Tavro::Test::kNone) << c.body;
            continue;
        }
        EXPECT_EQ(code, c.code) << c.body;
        ASSERT_FALSE(raised.empty()) << c.body;
        EXPECT_EQ(raised.back().function, c.function) << c.body;
    }
}

// Kind-selected entries: only the entry of the kind is a member; the others,
// keys no member models and values of other kinds are written back as read.
// A rendition's S: MR or SR; another name fails in the rendition's own
// constructor, a value that is not a name in the name reader; a selector
// needs R, an empty one included.
TEST(MediaTest, RenditionKinds)
{
    const struct {
        const char* body;
        // Also separates two places of failure: GetName for an S that is a string, the constructor
        // for an S that is absent or an unknown name.
        const char* function;  // nullptr: loads
        // Number of places expected in R, read only for selectors that load. For [1 0 R (x) 1 0 R]
        // it is 3: the string keeps its place, and both references to the rendition itself count.
        std::size_t alternatives;
    } cases[] = {
        {"<< /S /MR >>", nullptr, 0},
        {"<< /S /SR /R [] >>", nullptr, 0},
        {"<< /S /SR /R [1 0 R (x) 1 0 R] >>", nullptr, 3},
        {"<< /S /Foo >>", "Corvane::Varn::ADP::Dictionary_Rendition::Dictionary_Rendition", 0},
        {"<< /S (MR) >>", "Corvane::Varn::ADP::GetName", 0},
        {"<< /N (no kind) >>", "Corvane::Varn::ADP::Dictionary_Rendition::Dictionary_Rendition", 0},
        {"<< /S /SR >>", "Corvane::Varn::ADP::Dictionary_Rendition::Dictionary_Rendition", 0},
    };
    for (const auto& c : cases) {
        TextStore doc({{1, c.body}});
        Bast::Errors raised;
        if (!c.function) {
            // Built outside CodeOf because the object is needed afterwards to look at its kind and
            // its alternatives.
            ADP::Dictionary_Rendition r(doc, doc.Get(1));
            if (r.kind == ADP::Dictionary_Rendition::Selector) {
                // An empty R must still give an array with no items. That differs from a missing
                // R, which raises in the last row.
                ASSERT_TRUE(r.selector.renditions) << c.body;
                EXPECT_EQ(r.selector.renditions->items.size(), c.alternatives) << c.body;
            }
            continue;
        }
        EXPECT_EQ(CodeOf([&] { ADP::Dictionary_Rendition(doc, doc.Get(1)); }, &raised), kMediaSyntax) << c.body;
        ASSERT_FALSE(raised.empty()) << c.body;
        // The field and the expected value are both C strings here, so EXPECT_STREQ is needed to
        // compare their characters and not their addresses.
        EXPECT_STREQ(raised.back().function, c.function) << c.body;
    }
    // A new rendition is a media rendition that writes Type and S alone.
    const COS::ObjectPtr made = ADP::Dictionary_Rendition().Serialize();
    EXPECT_EQ(Entry(made, "Type"), "/Rendition");
    EXPECT_EQ(Entry(made, "S"), "/MR");
    // Together with the two entries above, a count of 2 proves that no empty member was written as
    // a key.
    EXPECT_EQ(made->GetDictionary().Count(), 2u);
}

TEST(MediaTest, KindsAndUnmodelledEntriesWriteBackAsRead)
{
    // Each body mixes entries of its kind with others. Object 1 is a frame offset that also has T
    // and M; object 2 is a selector that also has C. Object 3 has a PL that is a number. Object 4
    // gives TF as a name, object 5 has list entries and object 6 an Alt of odd length.
    TextStore doc({{1, "<< /Type /MediaOffset /S /F /F 7 /T << /S /S /V 1 >> /M (m) >>"},
                   {2, "<< /Type /Rendition /S /SR /R [2 0 R (x) 3 0 R] /C << /S /MCD >> /N (sel) >>"},
                   {3, "<< /S /MR /C << /S /MCD /D << /F (a.mp4) >> /CT (video/mp4) /PL 7 >> /SP << /MH << /W 9 >> >> >>"},
                   {4, "<< /Type /MediaPermissions /TF /TEMPACCESS >>"},
                   {5, "<< /U (u) /L [1] /LI true /H [2] /OS [(x)] >>"},
                   {6, "<< /S /MCD /Alt [(en) (Hello) (fr)] >>"}});
    const COS::ObjectPtr offsetSource = doc.Get(1);
    ADP::Dictionary_MediaOffset offset(doc, offsetSource);
    // S /F selects F alone. T holds a time span that would load, and its handle still stays empty
    // because the kind is not time, so a set handle can be relied on to belong to the kind.
    EXPECT_EQ(offset.kind, ADP::Dictionary_MediaOffset::Frame);
    ASSERT_TRUE(offset.frame);
    EXPECT_EQ(offset.frame->value, 7);
    EXPECT_FALSE(offset.time);
    EXPECT_FALSE(offset.marker);
    EXPECT_EQ(ToText(*offset.Serialize()), ToText(*offsetSource));

    // A selector listing itself: its R keeps three places, the middle one empty.
    const COS::ObjectPtr selectorSource = doc.Get(2);
    ADP::Dictionary_Rendition selector(doc, selectorSource);
    EXPECT_EQ(selector.kind, ADP::Dictionary_Rendition::Selector);
    ASSERT_TRUE(selector.selector.renditions);
    ASSERT_EQ(selector.selector.renditions->items.size(), 3u);
    // The first place refers to the rendition being read. It is held as a reference with its
    // object number, so building the selector does not build itself again.
    EXPECT_EQ(selector.selector.renditions->items[0].GetObjID(), COS::ObjID(2, 0));
    EXPECT_FALSE(selector.selector.renditions->items[1]);
    EXPECT_FALSE(selector.media.clip) << "C is no member of a selector";
    EXPECT_EQ(ToText(*selector.Serialize()), ToText(*selectorSource));

    const COS::ObjectPtr mediaSource = doc.Get(3);
    ADP::Dictionary_Rendition media(doc, mediaSource);
    ASSERT_TRUE(media.media.clip && media.media.screen);
    EXPECT_EQ(media.media.clip->GetContentType(), "video/mp4");
    EXPECT_TRUE(media.media.clip->GetFileSpecification());
    EXPECT_EQ(ToText(*media.Serialize()), ToText(*mediaSource));

    ADP::Dictionary_Media_Permissions permissions(doc, doc.Get(4));
    // The name /TEMPACCESS does not count as the string (TEMPACCESS), so the permission falls to
    // TempNever. The unread name is still written back unchanged.
    EXPECT_EQ(permissions.GetTempFilePermission(), ADP::Dictionary_Media_Permissions::TempNever);
    EXPECT_EQ(Entry(permissions.Serialize(), "TF"), "/TEMPACCESS") << "a name stays a name";
    // Assigning the member overrides the entry kept from the source: the permission follows the
    // new value and TF is written as a string, no longer as the name that was read.
    permissions.tempFile = "TEMPALWAYS";
    EXPECT_EQ(permissions.GetTempFilePermission(), ADP::Dictionary_Media_Permissions::TempAlways);
    EXPECT_EQ(Entry(permissions.Serialize(), "TF"), "(TEMPALWAYS)");

    const COS::ObjectPtr softwareSource = doc.Get(5);
    ADP::Dictionary_SoftwareIdentifier software(doc, softwareSource);
    EXPECT_EQ(ToText(*software.Serialize()), ToText(*softwareSource)) << "L, H and OS are kept";

    const COS::ObjectPtr clipSource = doc.Get(6);
    ADP::Dictionary_MediaClip clip(doc, clipSource);
    ASSERT_TRUE(clip.dataKeys.alternateText);
    // Three elements give one pair, en with Hello. The lone (fr) appears in no pair and only
    // survives in the written array.
    EXPECT_EQ(clip.dataKeys.alternateText->items.size(), 1u);
    EXPECT_EQ(ToText(*clip.Serialize()), ToText(*clipSource)) << "the odd element stays";

    // New objects write their Type first.
    EXPECT_EQ(ToText(*ADP::Dictionary_MediaClip().Serialize()), "<< /Type /MediaClip /S /MCD >> ");
    EXPECT_EQ(ToText(*ADP::Dictionary_Rendition().Serialize()), "<< /Type /Rendition /S /MR >> ");
}

// The walk names every class, reports a damaged direct child as a warning of
// the indirect object holding it, and ends the cycle of a selector listing
// itself.
TEST(MediaTest, WalkNamesTheClassesAndWarnsOfDamagedChildren)
{
    // Object 1 leads to 2, 2 to itself and 3, 3 to 4, and 4 to 5. Object 6 leads to 7 and 7 to the
    // stream 8. Object 9 leads to 10 and to the number 11. In object 3 the duration under P has S
    // /T but no T, which is the single damaged child in the set.
    TextStore doc({{1, "<< /Type /Action /S /Rendition /R 2 0 R >>"},
                   {2, "<< /S /SR /R [2 0 R 3 0 R] >>"},
                   {3, "<< /S /MR /C 4 0 R /P << /MH << /D << /S /T >> >> >> >>"},
                   {4, "<< /S /MCS /D 5 0 R >>"},
                   {5, "<< /S /MCD /D << /F (a) >> >>"},
                   {6, "<< /V 1 /C [7 0 R] >>"},
                   {7, "<< /URL (http://127.0.0.1:9/) /P 8 0 R /S << /G << >> >> >>"},
                   {8, "<< /Length 3 >>\nstream\na=1\nendstream"},
                   {9, "<< /LS << /Subtype /Cube >> /RM 10 0 R /P << /PS 11 0 R >> >>"},
                   {10, "<< /Subtype /Solid /FC /BG /AC [/DeviceRGB 1 0 0] >>"},
                   {11, "5"}});
    ADP::TypedWalk walk(doc);
    // Only the three roots are handed over, each as a reference with the class expected for it.
    // The other eight objects must be found by Run, which takes their classes from the members
    // that refer to them.
    walk.Reach(ADP::GetSwapablePtr<ADP::Dictionary_Action>(doc, COS::NewObject(COS::ObjID(1, 0))));
    walk.Reach(ADP::GetSwapablePtr<ADP::Dictionary_WebCapture_Information>(doc, COS::NewObject(COS::ObjID(6, 0))));
    walk.Reach(ADP::GetSwapablePtr<ADP::Dictionary_3D_View>(doc, COS::NewObject(COS::ObjID(9, 0))));
    walk.Run();
    // A plain number has a class name here too, since object 11 is reached through a reference in
    // PS.
    const std::map<std::uint64_t, std::string> expected{
        {1, "Dictionary_Action"},  {2, "Dictionary_Rendition"},  {3, "Dictionary_Rendition"},
        {4, "Dictionary_MediaClip"}, {5, "Dictionary_MediaClip"}, {6, "Dictionary_WebCapture_Information"},
        {7, "Dictionary_WebCapture_Command"}, {8, "Stream"}, {9, "Dictionary_3D_View"},
        {10, "Dictionary_RenderMode"}, {11, "Number"}};
    // Keyed by object number alone, which is enough because every object here has generation 0.
    // Comparing whole maps catches an object that was missed as well as one that should not have
    // been reached.
    std::map<std::uint64_t, std::string> got;
    for (const auto& [id, entry] : walk.Reached()) {
        got[id.number] = entry.className;
        EXPECT_TRUE(entry.errors.empty()) << id.number << ": " << Tavro::Test::Describe(entry.errors);
        // Object 3 must have warnings and the rest must have none. The damaged child counts as a
        // warning and not an error, so errors stay empty for object 3 as well.
        EXPECT_EQ(entry.warnings.empty(), id.number != 3) << id.number;
    }
    EXPECT_EQ(got, expected);
    const auto& warnings = walk.Reached().at(COS::ObjID(3, 0)).warnings;
    ASSERT_FALSE(warnings.empty());
    // The duration sits below P and MH, which are direct dictionaries. The warning names the class
    // that failed, while the object it is filed under is the nearest indirect one, number 3.
    EXPECT_EQ(warnings.front().Data2, L"Dictionary_Media_Duration");
}

// The four parts of a 3D view keep each entry in the member of its kind, an
// entry of another kind in none, and write back what they read.
TEST(MediaTest, ThreeDViewPartsTakeEntriesByKind)
{
    // Object 1 is a number used through references: it suits PS in object 2 but is no colour space
    // for CS in object 7. Other bodies have unknown names such as /Ortho and /Invented, which must
    // still load.
    TextStore doc({{1, "5"},
                   {2, "<< /Subtype /Perspective /PS 1 0 R /FOV 400 >>"},
                   {3, "<< /Subtype /Orthographic /PS /Min /OB /W >>"},
                   {4, "<< /Subtype /Ortho /PS (x) >>"},
                   {5, "<< /Subtype /Nonstandard /FC [1 0 0] /AC [/DeviceRGB 1 0 0] >>"},
                   {6, "<< /Type /3DRenderMode /Subtype /Wireframe /FC /BG /O 0.5 >>"},
                   {7, "<< /CS 1 0 R /C [1 0 0] /EA true >>"},
                   {8, "<< /Type /3DBG /CS [/Indexed /DeviceRGB 1 <000000ffffff>] >>"},
                   {9, "<< /Type /Odd /Subtype /Invented >>"}});
    // The largest std::size_t, which no real alternative index can equal.
    const std::size_t none = std::size_t(-1);
    struct ProjectionCase {
        std::uint64_t object;
        // Matches the Index of the scale member, so the values depend on the order of its
        // alternatives.
        std::size_t scaleForm;  // 0 a number, 1 a name, none
    };
    // Naming the type in the first element lets the compiler deduce the type of the list; the bare
    // braces after it could not supply one.
    for (const ProjectionCase c : {ProjectionCase{2, 0}, {3, 1}, {4, none}}) {
        SCOPED_TRACE(c.object);
        ADP::Dictionary_Projection p(doc, doc.Get(c.object));
        // PS 1 0 R resolves to 5 and gives index 0, /Min gives index 1, and the string (x) gives
        // no scale. Index is not asked for in the last case, where nothing is held.
        if (c.scaleForm == none) EXPECT_FALSE(p.scale);
        else EXPECT_EQ(p.scale.Index(), c.scaleForm);
        // Holds for /Ortho as well: the subtype is stored as any name, without a check against a
        // list of known ones.
        EXPECT_TRUE(p.subtype);
        EXPECT_EQ(ToText(*p.Serialize()), ToText(*doc.Get(c.object)));
    }
    ADP::Dictionary_RenderMode arrayFace(doc, doc.Get(5)), namedFace(doc, doc.Get(6));
    // FC [1 0 0] is an array where the member takes a name, so it stays empty, while /BG in object
    // 6 fills it.
    EXPECT_FALSE(arrayFace.faceColor);
    EXPECT_FALSE(arrayFace.opacity || arrayFace.crease || arrayFace.type);
    EXPECT_TRUE(namedFace.faceColor && namedFace.opacity && namedFace.type);
    ADP::Dictionary_3D_Background numberSpace(doc, doc.Get(7)), indexed(doc, doc.Get(8));
    // The reference in CS is followed to the number 5, which is no colour space. The colour and
    // the flag beside it are read all the same.
    EXPECT_FALSE(numberSpace.colorSpace);
    EXPECT_TRUE(numberSpace.color && numberSpace.entireAnnotation);
    EXPECT_TRUE(indexed.colorSpace);
    ADP::Dictionary_3D_LightingScheme lights(doc, doc.Get(9));
    // A lighting scheme with Type /Odd loads and keeps that name. It is not refused for its Type
    // as the media classes in the first test are.
    EXPECT_TRUE(lights.type && lights.subtype);
    // Objects 5 and 6 are render modes, 7 and 8 backgrounds, so the comparison with 7 picks the
    // class. Renumbering the bodies means changing that bound.
    for (std::uint64_t n : {5, 6, 7, 8})
        EXPECT_EQ(ToText(*(n < 7 ? ADP::Dictionary_RenderMode(doc, doc.Get(n)).Serialize()
                                 : ADP::Dictionary_3D_Background(doc, doc.Get(n)).Serialize())),
                  ToText(*doc.Get(n)))
            << n;
    EXPECT_EQ(ToText(*lights.Serialize()), ToText(*doc.Get(9)));
}

}  // namespace

// Clip data's D and a movie's Poster each take one of two forms: the form
// the value has is set, a value of neither form sets neither, and each is
// written back as read. A clip's S must be the name MCD or MCS.
TEST(MediaTest, ClipDataAndPosterForms)
{
    // Objects 2 to 5 are targets; 10 to 14 are clips and 20 to 22 movies. Object 4 has the F of a
    // file specification under a foreign Type, and object 5 is a stream that does not declare
    // itself an image.
    TextStore doc({{2, "<< /Type /Filespec /F (a.mp4) >>"},
                   {3, StreamText("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "")},
                   {4, "<< /Type /Foo /F (b.mp4) >>"},
                   {5, StreamText("/Width 1 /Height 1", "x")},
                   {10, "<< /S /MCD /D 2 0 R >>"},
                   {11, "<< /S /MCD /D 3 0 R >>"},
                   {12, "<< /S /MCD /D (a.mp4) >>"},
                   {13, "<< /S /MCD /D << /F (c.mp4) >> >>"},
                   {14, "<< /S /MCD /D 4 0 R >>"},
                   {20, "<< /Poster true /Rotate 90 >>"},
                   {21, "<< /Poster 5 0 R /F (m.mov) >>"},
                   {22, "<< /Poster (x) /Aspect [1 2] >>"}});
    // Clip 13 shows that a direct dictionary without Type passes as a file specification, and clip
    // 14 that Type /Foo does not. The plain string in clip 12 is not taken as a file specification
    // either.
    const struct {
        std::uint64_t clip;
        bool fileSpec, form;
    } clips[] = {{10, true, false}, {11, false, true}, {12, false, false}, {13, true, false}, {14, false, false}};
    for (const auto& c : clips) {
        SCOPED_TRACE(c.clip);
        const COS::ObjectPtr source = doc.Get(c.clip);
        ADP::Dictionary_MediaClip clip(doc, source);
        EXPECT_EQ(clip.kind, ADP::Dictionary_MediaClip::Data);
        EXPECT_EQ(clip.dataKeys.data.Holds<ADP::Dictionary_FileSpecification>(), c.fileSpec);
        EXPECT_EQ(clip.dataKeys.data.Holds<ADP::Stream_XObject_Form>(), c.form);
        // The accessor must follow the form that is held: for clip 11, whose D is a form XObject,
        // it gives an empty handle.
        EXPECT_EQ(static_cast<bool>(clip.GetFileSpecification()), c.fileSpec);
        EXPECT_EQ(ToText(*clip.Serialize()), ToText(*source));
    }
    // Movie 21 shows that a poster needs only to be a stream, since object 5 has no Type or
    // Subtype. In movie 22 the string fits neither form.
    const struct {
        std::uint64_t movie;
        bool flag, image;
    } movies[] = {{20, true, false}, {21, false, true}, {22, false, false}};
    for (const auto& m : movies) {
        SCOPED_TRACE(m.movie);
        const COS::ObjectPtr source = doc.Get(m.movie);
        ADP::Dictionary_Movie movie(doc, source);
        EXPECT_EQ(movie.poster.Holds<ADP::Boolean>(), m.flag);
        EXPECT_EQ(movie.poster.Holds<ADP::Stream>(), m.image);
        EXPECT_EQ(ToText(*movie.Serialize()), ToText(*source));
    }
    // The last row has no S either, yet the error comes from the Type check, so Type is tested
    // before S. Callers see the Type failure first when both are wrong.
    const struct {
        const char* body;
        const char* function;
    } kinds[] = {
        {"<< /S (MCD) >>", "Corvane::Varn::ADP::GetName"},
        {"<< /S /MCX >>", "Corvane::Varn::ADP::Dictionary_MediaClip::Dictionary_MediaClip"},
        {"<< /CT (video/mp4) >>", "Corvane::Varn::ADP::Dictionary_MediaClip::Dictionary_MediaClip"},
        {"<< /Type /Movie >>", "Corvane::Varn::ADP::CheckDictionaryNameValue"},
    };
    for (const auto& k : kinds) {
        TextStore bad({{1, k.body}});
        Bast::Errors raised;
        EXPECT_EQ(CodeOf([&] { ADP::Dictionary_MediaClip(bad, bad.Get(1)); }, &raised), kMediaSyntax) << k.body;
        ASSERT_FALSE(raised.empty()) << k.body;
        EXPECT_STREQ(raised.back().function, k.function) << k.body;
    }
}

// A reference is bound to its object unread, whatever the object is (a
// number, or no object at all), and is written back as the same reference;
// only a URL alias reads its target first and binds a dictionary alone.
TEST(MediaTest, ReferencesBindUnreadExceptAnAlias)
{
    // Object 1 is a number and object 99 is not in the store, so neither could load as the
    // dictionaries the referring keys expect. Only the binding is tested.
    TextStore doc({{1, "5"},
                   {2, "<< /U (http://127.0.0.1:9/) >>"},
                   {10, "<< /Type /MediaPlayerInfo /PID 1 0 R >>"},
                   {11, "<< /S /T /T 1 0 R >>"},
                   {12, "<< /S /T /T 99 0 R >>"},
                   {13, "<< /D 1 0 R /V 99 0 R /Z 1 0 R >>"},
                   {14, "<< /D 1 0 R >>"}});
    const auto same = [&](const auto& typed, std::uint64_t n) {
        EXPECT_EQ(ToText(*typed.Serialize()), ToText(*doc.Get(n))) << n;
    };
    const ADP::Dictionary_Media_PlayerInfo player(doc, doc.Get(10));
    // The handle is asked for its object number and not dereferenced. A bound handle therefore
    // says nothing about whether its target can be loaded.
    EXPECT_EQ(player.software.GetObjID(), COS::ObjID(1, 0));
    same(player, 10);
    const ADP::Dictionary_MediaOffset offset(doc, doc.Get(11)), missing(doc, doc.Get(12));
    EXPECT_EQ(offset.time.GetObjID(), COS::ObjID(1, 0));
    EXPECT_EQ(missing.time.GetObjID(), COS::ObjID(99, 0));
    same(offset, 11);
    same(missing, 12);
    const ADP::Dictionary_Media_Criteria criteria(doc, doc.Get(13));
    // D, V and Z take the same path, V with a reference to an object that does not exist. A bad
    // target raises nothing while the parent is built.
    EXPECT_EQ(criteria.bitDepth.GetObjID(), COS::ObjID(1, 0));
    EXPECT_EQ(criteria.viewers.GetObjID(), COS::ObjID(99, 0));
    EXPECT_EQ(criteria.screenSize.GetObjID(), COS::ObjID(1, 0));
    same(criteria, 13);
    const ADP::Dictionary_Media_PlayParameters_MH_BE play(doc, doc.Get(14));
    EXPECT_EQ(play.duration.GetObjID(), COS::ObjID(1, 0));

    // Expected result by target: the dictionary 2 is bound, while the number 1 and the absent 99
    // give an empty handle.
    struct AliasCase {
        const char* ref;
        bool bound;
    } aliases[] = {{"2 0 R", true}, {"1 0 R", false}, {"99 0 R", false}};
    for (const AliasCase& c : aliases) {
        // Each round gets a small store of its own, with the reference under test as AU in object
        // 3.
        TextStore one({{1, "5"}, {2, "<< /U (http://127.0.0.1:9/) >>"}, {3, std::string("<< /AU ") + c.ref + " >>"}});
        const COS::ObjectPtr au = one.Get(3)->GetDictionary().Get("AU");
        EXPECT_EQ(static_cast<bool>(ADP::GetSwapablePtr<ADP::Dictionary_URL_Alias>(one, au)), c.bound) << c.ref;
    }
}

// The software-identifier array keeps a place for every element, and a
// strict Fill of a value that is no array raises from its own instance.
TEST(MediaTest, SoftwareIdentifierArrayKeepsPlacesAndFillsStrictly)
{
    TextStore doc({{1, "<< /V [<< /U (a) >> 7 << /U (b) >>] >>"}});
    const ADP::Dictionary_Media_Criteria criteria(doc, doc.Get(1));
    ASSERT_TRUE(criteria.viewers);
    // The 7 in the middle leaves an empty handle at index 1 and the identifiers stay at 0 and 2.
    // Code that walks items must test a handle before using it.
    ASSERT_EQ(criteria.viewers->items.size(), 3u);
    EXPECT_TRUE(criteria.viewers->items[0]);
    EXPECT_FALSE(criteria.viewers->items[1]);
    EXPECT_TRUE(criteria.viewers->items[2]);
    using Viewers = ADP::Array<ADP::Memory::SwapablePtr<ADP::Dictionary_SoftwareIdentifier>>;
    Viewers filled;
    Bast::Errors raised;
    // The second argument of Fill selects strictness: true raises for a value that is not an
    // array, false reports the same value by returning false.
    EXPECT_EQ(CodeOf([&] { filled.Fill(doc, true, COS::NewName("X")); }, &raised), kMediaSyntax);
    ASSERT_FALSE(raised.empty());
    // The text must match exactly, including the class keywords and the space between the closing
    // brackets. Renaming one of the nested types changes the expected string.
    EXPECT_STREQ(raised.back().function,
                 "Corvane::Varn::ADP::Array<class Corvane::Varn::ADP::Memory::SwapablePtr<class "
                 "Corvane::Varn::ADP::Dictionary_SoftwareIdentifier> >::Fill");
    EXPECT_FALSE(filled.Fill(doc, false, COS::NewName("X")));
    // Neither failed call may leave elements behind, so the array is as empty as when it was made.
    EXPECT_TRUE(filled.items.empty());
}

// Texts in several languages are taken two elements at a time: a pair of
// another kind and a trailing element give no pair, and the array as read
// is written back.
TEST(MediaTest, MultiLanguageTextPairs)
{
    // In the fourth row (en) is taken with 5 and gives nothing, then (ru) is taken with its text
    // and gives a pair. The step is always two elements: a bad pair does not shift the reading by
    // one.
    const struct {
        const char* alt;
        std::vector<std::string> languages;
    } cases[] = {
        {"[]", {}},
        {"[(en)]", {}},
        {"[(en) (Hello) (fr)]", {"en"}},
        {"[(en) 5 (ru) <FEFF041F04400438>]", {"ru"}},
        {"[(en) (Hello) (he) <FEFF05E905DC05D505DD>]", {"en", "he"}},
    };
    for (const auto& c : cases) {
        TextStore doc({{1, std::string("<< /S /MCD /Alt ") + c.alt + " >>"}});
        const COS::ObjectPtr source = doc.Get(1);
        const ADP::Dictionary_MediaClip clip(doc, source);
        // Even [] and [(en)] give a set member with no items. Presence of Alt and presence of a
        // usable text are separate questions.
        ASSERT_TRUE(clip.dataKeys.alternateText) << c.alt;
        std::vector<std::string> languages;
        for (const auto& item : clip.dataKeys.alternateText->items) {
            // Unlike the page and image pairs of a content set, a pair listed here has both
            // halves, because an unsuitable pair is left out and holds no place.
            ASSERT_TRUE(item.first && item.second) << c.alt;
            languages.push_back(item.first->value);
        }
        EXPECT_EQ(languages, c.languages) << c.alt;
        EXPECT_EQ(ToText(*clip.Serialize()), ToText(*source)) << c.alt;
    }
}

// Screen parameters, floating window parameters and players keep what they
// read; a direct screen-parameter dictionary of another Type is dropped by
// the rendition without a problem noted. A new rendition writes Type and S,
// then the entries of its kind, then N, MH and BE; a title in another
// script comes back as written.
TEST(MediaTest, ScreenWindowAndPlayerDictionaries)
{
    // Object 2 is a media rendition whose SP has a foreign Type but is otherwise like object 1, so
    // Type alone decides whether the screen member is filled.
    TextStore doc({{1, "<< /Type /MediaScreenParams /MH << /W 1 >> >>"},
                   {2, "<< /S /MR /SP << /Type /Foo /MH << /W 1 >> >> >>"},
                   {3, "<< /Type /FWParams /D [400 300] /TT [(en) (Title)] >>"},
                   {4, "<< /Type /MediaPlayers /NU [] >>"}});
    const COS::ObjectPtr screenSource = doc.Get(1);
    ADP::Dictionary_Media_ScreenParameters screen(doc, screenSource);
    ASSERT_TRUE(screen.mustHonour);
    ASSERT_TRUE(screen.mustHonour->window);
    EXPECT_EQ(screen.mustHonour->window->value, 1);
    EXPECT_FALSE(screen.bestEffort);
    EXPECT_EQ(ToText(*screen.Serialize()), ToText(*screenSource));

    ADP::Dictionary_Rendition foreign(doc, doc.Get(2));
    EXPECT_FALSE(foreign.media.screen);
    // This is the difference from a child that lacks a required key, which also leaves an empty
    // handle but is noted. An empty handle with no problems does not prove that the key was
    // absent.
    EXPECT_TRUE(foreign.GetProblems().empty()) << Tavro::Test::Describe(foreign.GetProblems());

    const COS::ObjectPtr windowSource = doc.Get(3);
    ADP::Dictionary_FloatingWindowParameters window(doc, windowSource);
    ASSERT_TRUE(window.dimensions && window.title);
    EXPECT_EQ(window.dimensions->items.size(), 2u);
    ASSERT_EQ(window.title->items.size(), 1u);
    EXPECT_TRUE(window.title->items[0].first && window.title->items[0].second);
    EXPECT_EQ(ToText(*window.Serialize()), ToText(*windowSource));

    ADP::Dictionary_Media_Players players(doc, doc.Get(4));
    // NU [] is present and empty, so the handle is set; the absent keys leave theirs empty. The
    // written text keeps the empty array.
    EXPECT_TRUE(players.mustNotUse);
    EXPECT_FALSE(players.mustUse || players.mayUse);
    EXPECT_EQ(ToText(*players.Serialize()), "<< /Type /MediaPlayers /NU [ ] >> ");

    ADP::Dictionary_Rendition made;
    // Text is built in a unique_ptr and moved into Make, which takes over ownership; name must not
    // be used after that.
    auto name = std::make_unique<ADP::TextString>();
    name->text = L"Фильм 映画";
    made.name = ADP::Memory::SwapablePtr<ADP::TextString>::Make(std::move(name));
    made.mustHonour.New();
    // Must come before the next line, which reaches through the screen handle and needs an object
    // there.
    made.media.screen.New();
    made.media.screen->mustHonour.New();
    const COS::ObjectPtr out = made.Serialize();
    std::vector<std::string> order;
    for (const COS::DictionaryEntry& e : out->GetDictionary()) order.push_back(e.key);
    // The name was set before the screen parameters, yet SP precedes N: the order comes from
    // Serialize and not from the assignments. BE is missing because it was never created, while
    // the empty MH is written because it was.
    EXPECT_EQ(order, (std::vector<std::string>{"Type", "S", "SP", "N", "MH"}));
    EXPECT_EQ(Entry(out, "SP"), "<< /Type /MediaScreenParams /MH << >> >>");
    // Reading N back through TextString tests encoding and decoding together, with two scripts in
    // one string. It does not fix which bytes are written.
    ADP::TextString back(doc, out->GetDictionary().Get("N"));
    EXPECT_EQ(back.text, L"Фильм 映画");

    // A new clip the same way: Type, S, the entries of its kind, then N.
    ADP::Dictionary_MediaClip clip;
    auto clipName = std::make_unique<ADP::TextString>();
    clipName->text = L"مقطع";
    clip.name = ADP::Memory::SwapablePtr<ADP::TextString>::Make(std::move(clipName));
    auto type = std::make_unique<ADP::String>();
    type->value = "video/mp4";
    clip.dataKeys.contentType = ADP::Memory::SwapablePtr<ADP::String>::Make(std::move(type));
    const COS::ObjectPtr clipOut = clip.Serialize();
    // The vector is reused, so the rendition's keys must go before the clip's are collected.
    order.clear();
    for (const COS::DictionaryEntry& e : clipOut->GetDictionary()) order.push_back(e.key);
    // Again the name was set first and still comes last, after CT, which belongs to the data kind
    // that a new clip starts with.
    EXPECT_EQ(order, (std::vector<std::string>{"Type", "S", "CT", "N"}));
    EXPECT_EQ(ADP::TextString(doc, clipOut->GetDictionary().Get("N")).text, L"مقطع");
}
