// Annotations of every subtype family, their appearances, borders and
// measures: what is read, what a change writes, and that values outside the
// known sets are kept as read.
#include <gtest/gtest.h>

#include "tests/varn/adp/GraphicsTestUtil.h"
#include "tests/varn/adp/RewriteTestUtil.h"
#include "varn/adp/Annotation.h"
#include "varn/adp/Appearance.h"
#include "varn/adp/Form.h"
#include "varn/adp/PageTree.h"
#include "varn/adp/Walk.h"

using namespace AdpTest;

namespace annotation_test {

using Annot = H<ADP::Dictionary_Annotation>;

Annot Load(TextStore& doc, std::uint64_t n)
{
    return ADP::GetSwapablePtr<ADP::Dictionary_Annotation>(doc, COS::NewObject(COS::ObjID(n, 0)), false);
}

// The written form of a typed object.
template <class T>
std::string Written(const H<T>& h)
{
    return ToText(*h->Serialize());
}

}  // namespace annotation_test

using namespace annotation_test;

TEST(AdpAnnotation, EachSubtypeFamilyReadsItsOwnKeys)
{
    TextStore doc({
        {1, "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /Name /Comment /Open true /State (Accepted)"
            " /T (Ann) /CA 0.5 /RT /Group /IRT 2 0 R /M (D:20240102030405Z) >>"},
        {2, "<< /Subtype /Link /Rect [0 0 10 10] /Dest /Chapter1 /H /O /QuadPoints [1 2 3 4 5 6 7 8] >>"},
        {3, "<< /Subtype /FreeText /Rect [0 0 10 10] /DA (/Helv 9 Tf) /Q 2 /LE /OpenArrow /CL [1 2 3 4]"
            " /IT /FreeTextTypewriter /RD [1 1 1 1] >>"},
        {4, "<< /Subtype /Line /Rect [0 0 10 10] /L [1 2 3 4] /LE [/Circle /Slash] /LL 5 /Cap true /CP /Top"
            " /Measure << /Type /Measure /Subtype /RL /R (1 in = 2 ft) >> >>"},
        {5, "<< /Subtype /Circle /Rect [0 0 10 10] /IC [1 0 0] /BE << /S /C /I 2 >> >>"},
        {6, "<< /Subtype /PolyLine /Rect [0 0 10 10] /Vertices [0 0 5 5 10 0] /LE [/None /ClosedArrow] >>"},
        {7, "<< /Subtype /StrikeOut /Rect [0 0 10 10] /QuadPoints [0 10 10 10 0 0 10 0] >>"},
        {8, "<< /Subtype /Stamp /Rect [0 0 10 10] /Name /Approved /Rotate 90 >>"},
        {9, "<< /Subtype /Caret /Rect [0 0 10 10] /Sy /P >>"},
        {10, "<< /Subtype /Ink /Rect [0 0 10 10] /InkList [[1 2 3 4] [5 6]] >>"},
        {11, "<< /Subtype /Popup /Rect [0 0 10 10] /Parent 1 0 R /Open true >>"},
        {12, "<< /Subtype /FileAttachment /Rect [0 0 10 10] /FS (a.txt) /Name /Paperclip >>"},
        {13, "<< /Subtype /Screen /Rect [0 0 10 10] /T (clip) /MK << /R 90 >> /A << /S /Named /N /NextPage >> >>"},
        {14, "<< /Subtype /Watermark /Rect [0 0 10 10] /FixedPrint << /Type /FixedPrint /Matrix [2 0 0 2 0 0] /H 5 >> >>"},
        {15, "<< /Subtype /3D /Rect [0 0 10 10] /3DD 16 0 R /3DV /F /3DA << /A /PO /TB false >> /3DI false >>"},
        {16, "<< /Type /3D /Subtype /U3D /Length 0 >>\nstream\n\nendstream"},
        {17, "<< /Subtype /Movie /Rect [0 0 10 10] /A << /Mode /Palindrome /Rate 2 >> >>"},
        {18, "<< /Subtype /Sound /Rect [0 0 10 10] /Sound 19 0 R >>"},
        {19, "<< /Type /Sound /R 8000 /C 2 /B 16 /E /muLaw /Length 0 >>\nstream\n\nendstream"},
    });
    using A = ADP::Dictionary_Annotation;
    const Annot text = Load(doc, 1);
    EXPECT_EQ(text->subtype, ADP::Text);
    EXPECT_TRUE(text->IsMarkup());
    EXPECT_EQ(text->text.icon, "Comment");
    EXPECT_TRUE(text->text.open);
    EXPECT_EQ(text->text.state, L"Accepted");
    EXPECT_EQ(text->title, L"Ann");
    EXPECT_DOUBLE_EQ(text->opacity, 0.5);
    EXPECT_EQ(text->replyType, 1);
    const auto modified = text->modified.Get<ADP::Date>();
    ASSERT_TRUE(modified);
    EXPECT_EQ(ToText(*modified->Serialize()), "(D:20240102030405Z) ");
    EXPECT_EQ(text->inReplyTo->subtype, ADP::Link);
    const Annot link = Load(doc, 2);
    EXPECT_FALSE(link->IsMarkup());
    ASSERT_TRUE(link->link.destination.Get<ADP::NameForm>());
    EXPECT_EQ(*link->link.destination.Get<ADP::NameForm>(), "Chapter1");
    EXPECT_EQ(link->link.highlight, 2);
    EXPECT_EQ(link->link.quadPoints.size(), 8u);
    const Annot free = Load(doc, 3);
    EXPECT_EQ(free->freeText.defaultAppearance, "/Helv 9 Tf");
    EXPECT_EQ(free->freeText.quadding, 2);
    EXPECT_EQ(ADP::LineEndingOf(free->freeText.lineEnding), ADP::LineEndOpenArrow);
    EXPECT_EQ(free->Intent(), "FreeTextTypeWriter");
    EXPECT_EQ(free->intent, "FreeTextTypewriter") << "kept as read";
    EXPECT_TRUE(free->freeText.rectDiff);
    const Annot line = Load(doc, 4);
    EXPECT_EQ(line->line.line, (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(line->line.lineEndings, (std::vector<std::string>{"Circle", "Slash"}));
    EXPECT_DOUBLE_EQ(line->line.leaderLength, 5);
    EXPECT_TRUE(line->line.caption);
    EXPECT_EQ(line->line.captionPosition, "Top");
    EXPECT_EQ(line->line.measure->subtype, "RL");
    const Annot circle = Load(doc, 5);
    EXPECT_EQ(circle->circle.interiorColor, (std::vector<double>{1, 0, 0}));
    EXPECT_TRUE(circle->circle.borderEffect->IsCloudy());
    EXPECT_TRUE(circle->square.interiorColor.empty()) << "the square group stays apart";
    EXPECT_EQ(Load(doc, 6)->polyLine.vertices.size(), 6u);
    EXPECT_EQ(Load(doc, 7)->textMarkup.quadPoints.size(), 8u);
    EXPECT_EQ(Load(doc, 8)->stamp.icon, "Approved");
    EXPECT_DOUBLE_EQ(Load(doc, 8)->stamp.rotate, 90);
    EXPECT_EQ(Load(doc, 9)->caret.symbol, "P");
    EXPECT_EQ(Load(doc, 10)->inkList, (std::vector<std::vector<double>>{{1, 2, 3, 4}, {5, 6}}));
    const Annot popup = Load(doc, 11);
    EXPECT_TRUE(popup->popupKeys.open);
    EXPECT_EQ(popup->popupKeys.parent->subtype, ADP::Text);
    ASSERT_TRUE(Load(doc, 12)->fileAttachment.file.Get<ADP::StringForm>());
    EXPECT_EQ(*Load(doc, 12)->fileAttachment.file.Get<ADP::StringForm>(), "a.txt");
    EXPECT_EQ(Load(doc, 12)->fileAttachment.icon, "Paperclip");
    const Annot screen = Load(doc, 13);
    EXPECT_EQ(screen->title, L"clip");
    EXPECT_EQ(screen->screen.characteristics->Rotation(), 90);
    EXPECT_EQ(screen->screen.action->type, ADP::Dictionary_Action::Named);
    EXPECT_EQ(Load(doc, 14)->watermark.fixedPrint->Matrix()[0], 2);
    const Annot threeD = Load(doc, 15);
    EXPECT_TRUE(threeD->threeD.stream.Holds<ADP::Stream>());
    EXPECT_FALSE(threeD->threeD.stream.Holds<ADP::Dictionary_3D_Reference>()) << "a stream is no reference dictionary";
    ASSERT_TRUE(threeD->threeD.view.Get<ADP::NameForm>());
    EXPECT_EQ(*threeD->threeD.view.Get<ADP::NameForm>(), "F");
    EXPECT_EQ(threeD->threeD.activation->activate, "PO");
    EXPECT_FALSE(threeD->threeD.interactive);
    const Annot movie = Load(doc, 17);
    ASSERT_TRUE(movie->movie.activation.Holds<ADP::Dictionary_MovieActivation>());
    EXPECT_EQ(movie->movie.activation.Get<ADP::Dictionary_MovieActivation>()->mode,
              ADP::Dictionary_MovieActivation::Palindrome);
    const Annot sound = Load(doc, 18);
    EXPECT_EQ(sound->sound.sound->encoding, ADP::Stream_Sound::MuLaw);
    EXPECT_EQ(sound->sound.sound->channels, 2);
    (void)sizeof(A);
}

TEST(AdpAnnotation, OddValuesAndUnknownSubtypesAreKeptAsRead)
{
    TextStore doc({
        {1, "<< /Subtype /Redact /Rect [0 0 10 10] /OverlayText (x) /IC [0 0 0] /QuadPoints [1 2 3 4] >>"},
        {2, "<< /Subtype /Ink /Rect [0 0 10 10] /InkList [[]] >>"},
        {3, "<< /Subtype /Square /Rect [100 200 50 20] /BE << /S /X /I 1 >> /IT /SquareCloud >>"},
        {4, "<< /Subtype /Link /Rect [0 0 10 10] /Border [0 0 2 [3 1]] /H /Q >>"},
        {5, "<< /Subtype /RichMedia /Rect [0 0 10 10] /RichMediaContent << >> >>"},
        // A fixed print with a Matrix that is no array still places its
        // watermark (identity), and the value is not rewritten; one without
        // its Type is no fixed print, and stays as read.
        {6, "<< /Subtype /Watermark /Rect [0 0 10 10] /FixedPrint << /Type /FixedPrint /Matrix 3 /H 5 >> >>"},
        {7, "<< /Subtype /Watermark /Rect [0 0 10 10] /FixedPrint << /Matrix 3 /H 5 >> >>"},
    });
    for (std::uint64_t n : {1, 2, 3, 4, 5, 6, 7}) {
        const Annot a = Load(doc, n);
        EXPECT_EQ(Written(a), ToText(*doc.Get(n))) << n << ": written back as read";
    }
    const Annot redact = Load(doc, 1);
    EXPECT_EQ(redact->subtype, ADP::Other);
    EXPECT_EQ(redact->SubtypeName(), "Redact");
    EXPECT_EQ(Load(doc, 5)->SubtypeName(), "RichMedia");
    EXPECT_EQ(Load(doc, 2)->inkList, (std::vector<std::vector<double>>{{}}));
    const Annot square = Load(doc, 3);
    EXPECT_EQ(square->NormalizedRect(), (std::array<double, 4>{50, 20, 100, 200}));
    EXPECT_FALSE(square->square.borderEffect) << "an effect of no known name is no border effect";
    EXPECT_EQ(square->Intent(), "SquareCloud");
    const auto border = Load(doc, 4)->Border();
    EXPECT_DOUBLE_EQ(border.width, 2);
    EXPECT_EQ(border.dash, (std::vector<double>{3, 1}));
    EXPECT_EQ(Load(doc, 4)->link.highlight, 1) << "an unknown mode reads as invert";
    const auto fixed = Load(doc, 6)->watermark.fixedPrint;
    ASSERT_TRUE(fixed);
    EXPECT_EQ(fixed->Matrix(), (std::array<double, 6>{1, 0, 0, 1, 0, 0}));
    EXPECT_DOUBLE_EQ(fixed->horizontal, 5);
    EXPECT_FALSE(Load(doc, 7)->watermark.fixedPrint);
}

// A file attachment's icon given as a string is the icon of that name; it
// is written back as the name. Any other value leaves the push pin, as read.
// Sounds, movie activations and 3D dictionaries: what each reads, and that
// every one comes back as read: a default left absent stays absent, a name
// outside the known sets (an activation mode of another version) is kept, a
// direct projection stays direct and a referenced one a reference. A direct
// stream of another Type is no sound.
TEST(AdpAnnotation, MediaDictionariesComeBackAsRead)
{
    TextStore doc({
        {20, StreamText("/Type /Sound /R 8000", "xy")},
        {21, StreamText("/Type /Sound /R 8000 /E /Signed /B 16", "xy")},
        {22, StreamText("/R 8000", "xy")},
        {23, StreamText("/Type /XObject /Subtype /Form", "xy")},
        {24, "<< /Rate 2 >>"},
        {25, "<< /Mode /Palindrome /ShowControls true >>"},
        {26, "<< /A /XA /AIS /L /TB false >>"},
        {27, "<< /Type /3DView /XN (Front) /U3DPath (root/part) /P << /Subtype /O /OS 2 >> /BG 28 0 R >>"},
        {28, "<< /Type /3DBG /C [1 0 0] >>"},
    });
    const auto sound = [&](std::uint64_t n) {
        return ADP::GetSwapablePtr<ADP::Stream_Sound>(doc, COS::NewObject(COS::ObjID(n, 0)), false);
    };
    struct SoundCase {
        std::uint64_t object;
        ADP::Stream_Sound::Encoding encoding;
        std::int32_t bits;
    };
    for (const SoundCase& c : {SoundCase{20, ADP::Stream_Sound::Raw, 8}, SoundCase{21, ADP::Stream_Sound::Signed, 16},
                               SoundCase{22, ADP::Stream_Sound::Raw, 8}}) {
        SCOPED_TRACE(c.object);
        const auto s = sound(c.object);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->encoding, c.encoding);
        EXPECT_EQ(s->bits, c.bits);
        EXPECT_EQ(Entry(s->Serialize(), "E"), Entry(doc.Get(c.object), "E"));
        EXPECT_EQ(Entry(s->Serialize(), "Type"), Entry(doc.Get(c.object), "Type"));
    }
    EXPECT_FALSE(ADP::GetSwapablePtr<ADP::Stream_Sound>(doc, doc.Get(23), false)) << "a form is no sound";
    EXPECT_TRUE(ADP::GetSwapablePtr<ADP::Stream_Sound>(doc, doc.Get(22), false)) << "no Type is a sound";

    ADP::Dictionary_MovieActivation plain(doc, doc.Get(24));
    EXPECT_EQ(plain.mode, ADP::Dictionary_MovieActivation::Once);
    EXPECT_DOUBLE_EQ(plain.rate, 2);
    ADP::Dictionary_MovieActivation palindrome(doc, doc.Get(25));
    EXPECT_EQ(palindrome.mode, ADP::Dictionary_MovieActivation::Palindrome);
    EXPECT_TRUE(palindrome.showControls);
    ADP::Dictionary_3D_Activation activation(doc, doc.Get(26));
    EXPECT_EQ(activation.activate, "XA");
    EXPECT_FALSE(activation.toolbar);
    ADP::Dictionary_3D_View view(doc, doc.Get(27));
    EXPECT_EQ(view.externalName, L"Front");
    EXPECT_EQ(view.nodePath, L"root/part");
    ASSERT_TRUE(view.projection && view.background);
    EXPECT_TRUE(view.projection.IsDirect());
    EXPECT_EQ(view.background.GetObjID(), COS::ObjID(28, 0));
    EXPECT_EQ(view.type, "3DView");
    // New ones write their keys in the order of their tables, Type first.
    ADP::Dictionary_3D_View made;
    made.nodesRestore = true;
    made.background = ADP::GetSwapablePtr<ADP::Dictionary_3D_Background>(doc, Ref(28));
    made.projection = view.projection;
    made.externalName = L"Side";
    made.type = "3DView";
    EXPECT_EQ(ToText(*made.Serialize()),
              "<< /Type /3DView /XN (Side) /P << /Subtype /O /OS 2 >> /BG 28 0 R /NR true >> ");
    ADP::Dictionary_3D_AnnotationsMarkupExternalData data;
    data.subtype = "3DM";
    data.type = "ExData";
    EXPECT_EQ(ToText(*data.Serialize()), "<< /Type /ExData /Subtype /3DM >> ");
    for (const std::uint64_t n : {24, 25, 26, 27}) {
        SCOPED_TRACE(n);
        const COS::ObjectPtr source = doc.Get(n);
        const COS::ObjectPtr written = n == 24   ? plain.Serialize()
                                       : n == 25 ? palindrome.Serialize()
                                       : n == 26 ? activation.Serialize()
                                                 : view.Serialize();
        EXPECT_EQ(ToText(*written), ToText(*source));
    }
}

TEST(AdpAnnotation, AFileAttachmentsIconGivenAsAStringIsThatIcon)
{
    TextStore doc({
        {1, "<< /Subtype /FileAttachment /Rect [0 0 10 10] /Name (Paperclip) >>"},
        {2, "<< /Subtype /FileAttachment /Rect [0 0 10 10] /Name /Tag >>"},
        {3, "<< /Subtype /FileAttachment /Rect [0 0 10 10] /Name 5 >>"},
        {4, "<< /Subtype /FileAttachment /Rect [0 0 10 10] /Name () >>"},
        {5, "<< /Subtype /FileAttachment /Rect [0 0 10 10] /Name 6 0 R >>"},
        {6, "(Graph)"},
    });
    const struct {
        std::uint64_t n;
        const char* icon;
        const char* written;
    } cases[] = {{1, "Paperclip", "/Name /Paperclip"}, {2, "Tag", "/Name /Tag"}, {3, "PushPin", "/Name 5"},
                 {4, "PushPin", "/Name ()"}, {5, "Graph", "/Name /Graph"}};
    for (const auto& c : cases) {
        const Annot a = Load(doc, c.n);
        EXPECT_EQ(a->fileAttachment.icon, c.icon) << c.n;
        EXPECT_NE(Written(a).find(c.written), std::string::npos) << c.n << ": " << Written(a);
    }
}

// Values outside a subtype's own set read as the default, and the file
// keeps them as they were: a link has no toggle highlighting (a widget's
// T), a free text's Q is 0, 1 or 2.
TEST(AdpAnnotation, ValuesOutsideTheSubtypesSetReadAsTheDefault)
{
    TextStore doc({
        {1, "<< /Subtype /Link /Rect [0 0 10 10] /H /T >>"},
        {2, "<< /Subtype /Link /Rect [0 0 10 10] /H /P >>"},
        {3, "<< /Subtype /FreeText /Rect [0 0 10 10] /DA (/Helv 9 Tf) /Q 3 >>"},
        {4, "<< /Subtype /FreeText /Rect [0 0 10 10] /DA (/Helv 9 Tf) /Q -1 >>"},
        {5, "<< /Subtype /FreeText /Rect [0 0 10 10] /DA (/Helv 9 Tf) /Q 2 >>"},
    });
    const struct {
        std::uint64_t n;
        std::int32_t value;  // the link's mode or the free text's quadding
    } cases[] = {{1, 1}, {2, 3}, {3, 0}, {4, 0}, {5, 2}};
    for (const auto& c : cases) {
        const Annot a = Load(doc, c.n);
        EXPECT_EQ(a->subtype == ADP::Link ? a->link.highlight : a->freeText.quadding, c.value) << c.n;
        EXPECT_EQ(Written(a), ToText(*doc.Get(c.n))) << c.n << ": written back as read";
    }
    // Set from here, the value is written.
    const Annot odd = Load(doc, 3);
    odd->freeText.quadding = 1;
    EXPECT_NE(Written(odd).find("/Q 1"), std::string::npos) << Written(odd);
}

TEST(AdpAnnotation, ChangesAreWrittenAndTheOtherKeysStay)
{
    TextStore doc({
        {1, "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /IC [1 0 0] /Private (mine) >>"},
        {2, "<< /Subtype /Ink /Rect [0 0 10 10] /InkList [[1 2]] >>"},
    });
    const Annot square = Load(doc, 1);
    square->square.interiorColor = {0, 1, 0};
    square->color = {0, 0, 1};
    square->borderStyle.New();
    square->borderStyle->width = 3;
    const std::string written = Written(square);
    EXPECT_NE(written.find("/IC [ 0 1 0 ]"), std::string::npos) << written;
    EXPECT_NE(written.find("/C [ 0 0 1 ]"), std::string::npos) << written;
    EXPECT_NE(written.find("/BS << /Type /Border /W 3 >>"), std::string::npos) << written;
    EXPECT_NE(written.find("/Private (mine)"), std::string::npos) << written;
    const Annot ink = Load(doc, 2);
    ink->inkList.push_back({3, 4, 5, 6});
    EXPECT_NE(Written(ink).find("/InkList [ [ 1 2 ] [ 3 4 5 6 ] ]"), std::string::npos) << Written(ink);

    // A new annotation writes its type first, then its subtype and required
    // Rect; one read without a Type is not given one.
    ADP::Dictionary_Annotation fresh;
    fresh.rect.New();
    const std::string made = ToText(*fresh.Serialize());
    EXPECT_EQ(made.rfind("<< /Type /Annot /Subtype /Text /Rect", 0), 0u) << made;
    EXPECT_EQ(Written(ink).find("/Type"), std::string::npos) << Written(ink);
    // A new markup annotation states its opacity after its author, also at
    // the default; a new link has none, nor does a markup annotation read
    // without one.
    fresh.title = L"me";
    fresh.subject = L"why";
    const std::string markup = ToText(*fresh.Serialize());
    EXPECT_NE(markup.find("/T (me) /CA 1 /Subj (why)"), std::string::npos) << markup;
    ADP::Dictionary_Annotation link;
    link.subtype = ADP::Link;
    link.rect.New();
    EXPECT_EQ(ToText(*link.Serialize()).find("/CA"), std::string::npos) << ToText(*link.Serialize());
    EXPECT_EQ(Written(ink).find("/CA"), std::string::npos) << Written(ink);
}

// An ink list, its strokes and their coordinates may each be given by
// reference; a stroke that is no list of numbers reads empty. Unchanged, the
// list is written back as it stands in the file.
TEST(AdpAnnotation, InkListsByReferenceAreRead)
{
    TextStore doc({
        {1, "<< /Subtype /Ink /Rect [0 0 10 10] /InkList 2 0 R >>"},
        {2, "[[1 2 3 4] 3 0 R]"},
        {3, "[5 6 4 0 R 8]"},
        {4, "7"},
        {5, "<< /Subtype /Ink /Rect [0 0 10 10] /InkList [3 0 R 6 0 R [9 10]] >>"},
        {6, "(no stroke)"},
    });
    const struct {
        std::uint64_t n;
        std::vector<std::vector<double>> strokes;
    } cases[] = {
        {1, {{1, 2, 3, 4}, {5, 6, 7, 8}}},
        {5, {{5, 6, 7, 8}, {}, {9, 10}}},
    };
    for (const auto& c : cases) {
        const Annot ink = Load(doc, c.n);
        EXPECT_EQ(ink->inkList, c.strokes) << c.n;
        EXPECT_EQ(Written(ink), ToText(*doc.Get(c.n))) << c.n << ": written back as read";
    }
    const Annot changed = Load(doc, 1);
    changed->inkList.pop_back();
    EXPECT_NE(Written(changed).find("/InkList [ [ 1 2 3 4 ] ]"), std::string::npos) << Written(changed);
}

// A border array, its numbers, its dash array and the dashes may each be
// given by reference; a ring of references reads as no border (0 0 1).
// Unchanged, the key is written back as it stands in the file.
TEST(AdpAnnotation, BordersByReferenceAreRead)
{
    TextStore doc({
        {1, "<< /Subtype /Link /Rect [0 0 10 10] /Border 20 0 R >>"},
        {2, "<< /Subtype /Square /Rect [0 0 10 10] /Border [0 0 21 0 R] >>"},
        {3, "<< /Subtype /Link /Rect [0 0 10 10] /Border [1 2 3 22 0 R] >>"},
        {4, "<< /Subtype /Circle /Rect [0 0 10 10] /Border [0 0 3 [21 0 R 1]] >>"},
        {5, "<< /Subtype /Link /Rect [0 0 10 10] /Border 23 0 R >>"},
        {20, "[0 0 6 [5 2]]"},
        {21, "4"},
        {22, "[21 0 R 2]"},
        {23, "24 0 R"},
        {24, "23 0 R"},
    });
    const struct {
        std::uint64_t n;
        double radii[2];
        double width;
        std::vector<double> dash;
    } cases[] = {
        {1, {0, 0}, 6, {5, 2}},
        {2, {0, 0}, 4, {}},
        {3, {1, 2}, 3, {4, 2}},
        {4, {0, 0}, 3, {4, 1}},
        {5, {0, 0}, 1, {}},
    };
    for (const auto& c : cases) {
        const Annot a = Load(doc, c.n);
        const auto border = a->Border();
        EXPECT_DOUBLE_EQ(border.horizontalRadius, c.radii[0]) << c.n;
        EXPECT_DOUBLE_EQ(border.verticalRadius, c.radii[1]) << c.n;
        EXPECT_DOUBLE_EQ(border.width, c.width) << c.n;
        EXPECT_EQ(border.dash, c.dash) << c.n;
        EXPECT_EQ(Written(a), ToText(*doc.Get(c.n))) << c.n << ": written back as read";
    }
}

TEST(AdpAnnotation, WidgetsAndDictionariesWithoutSubtypeAreNoAnnotations)
{
    TextStore doc({
        {1, "<< /Subtype /Widget /Rect [0 0 10 10] >>"},
        {2, "<< /T (field) >>"},
    });
    for (std::uint64_t n : {1, 2})
        EXPECT_EQ(CodeOf([&] { (void)Load(doc, n)->subtype; }), "Varn::ERR_PDF_SYNTAX") << n;
    EXPECT_FALSE(ADP::GetSwapablePtr<ADP::Dictionary_Annotation>(doc, COS::NewObject(COS::ObjID(1, 0)), true));
}

TEST(AdpAnnotation, ReplyChainsEndAtACycle)
{
    TextStore doc({
        {1, "<< /Subtype /Text /Rect [0 0 1 1] /IRT 2 0 R >>"},
        {2, "<< /Subtype /Text /Rect [0 0 1 1] /IRT 3 0 R >>"},
        {3, "<< /Subtype /Text /Rect [0 0 1 1] /IRT 1 0 R >>"},
    });
    const auto chain = ADP::ListReplyChain(Load(doc, 1));
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0].GetObjID().number, 2u);
    EXPECT_EQ(chain[1].GetObjID().number, 3u);
}

TEST(AdpAnnotation, AppearancesAndCharacteristics)
{
    const std::string form = "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Length 0 >>\nstream\n\nendstream";
    TextStore doc({
        {1, "<< /N 2 0 R /D << /On 3 0 R /Off 4 0 R /Bad 5 >> /R 6 0 R >>"},
        {2, form},
        {3, form},
        {4, form},
        {6, "<< /On 3 0 R >>"},
        {7, "<< /R -270 /BC [0.5] /BG [1.2 0 0] /TP 7 /IF << /SW /N /A [0.2 1.5] >> >>"},
        {8, "<< /W 0 /S /D >>"},
    });
    const auto ap = ADP::GetSwapablePtr<ADP::Dictionary_Appearance>(doc, COS::NewObject(COS::ObjID(1, 0)));
    using States = ADP::Dictionary_Appearance::StateForms;
    EXPECT_TRUE(ap->normal.Holds<ADP::Stream_XObject_Form>());
    EXPECT_FALSE(ap->normal.Holds<States>());
    const auto downStates = ap->down.Get<States>();
    ASSERT_TRUE(downStates);
    EXPECT_EQ(downStates->entries.size(), 2u);
    EXPECT_FALSE(ap->rollover.Holds<ADP::Stream_XObject_Form>()) << "a reference to states is no form";
    EXPECT_TRUE(ap->rollover.Holds<States>());
    // The state dictionary writes its states in name order, the untyped entry after them.
    EXPECT_EQ(Written(ap), "<< /N 2 0 R /D << /Off 4 0 R /On 3 0 R /Bad 5 >> /R 6 0 R >> ");

    const auto mk = ADP::GetSwapablePtr<ADP::Dictionary_AppearanceCharacteristics>(doc, COS::NewObject(COS::ObjID(7, 0)));
    EXPECT_EQ(mk->Rotation(), 90);
    EXPECT_EQ(ADP::Dictionary_AppearanceCharacteristics::UsableColor(mk->borderColor), std::vector<double>{0.5});
    EXPECT_TRUE(ADP::Dictionary_AppearanceCharacteristics::UsableColor(mk->backgroundColor).empty());
    EXPECT_EQ(mk->CaptionPosition(), 0);
    EXPECT_EQ(mk->iconFit->scaleWhen, ADP::Dictionary_IconFit::Never);
    EXPECT_EQ(mk->iconFit->Position(), (std::array<double, 2>{0.5, 0.5}));
    EXPECT_EQ(Written(mk), ToText(*doc.Get(7)));

    const auto bs = ADP::GetSwapablePtr<ADP::Dictionary_BorderStyle>(doc, COS::NewObject(COS::ObjID(8, 0)));
    EXPECT_EQ(bs->width, 0);
    EXPECT_EQ(bs->style, ADP::Dictionary_BorderStyle::Dashed);
    EXPECT_EQ(bs->DashArray(), std::vector<double>{3});
    // A style outside the five cannot be written.
    ADP::Dictionary_BorderStyle odd;
    odd.style = static_cast<ADP::Dictionary_BorderStyle::Style>(7);
    std::wstring data1;
    EXPECT_EQ(CodeOf([&] { odd.Serialize(); }, &data1), "Varn::ERR_INCONSISTENCY");
    EXPECT_EQ(data1, L"7");
    odd.style = ADP::Dictionary_BorderStyle::Underline;
    EXPECT_EQ(ToText(*odd.Serialize()), "<< /Type /Border /S /U >> ");
}

TEST(AdpAppearance, IconFitPositionFollowsTheFormOfA)
{
    // Where an icon sits in the leftover space: a pair within 0 to 1 as
    // given, the centre without A or for a pair outside it, and 0 for every
    // number an A of another form does not give.
    const struct {
        const char* a;
        std::array<double, 2> position;
    } fits[] = {
        {"", {0.5, 0.5}},           {"/A [0 1]", {0, 1}},       {"/A [0.25 0.75]", {0.25, 0.75}},
        {"/A [0.2 1.5]", {0.5, 0.5}}, {"/A [-0.1 0]", {0.5, 0.5}}, {"/A [0.2]", {0, 0}},
        {"/A [0.3 /x]", {0.3, 0}},  {"/A [0.2 0.4 0.6]", {0, 0}}, {"/A /Centre", {0, 0}},
    };
    for (const auto& f : fits) {
        TextStore fitDoc({{1, std::string("<< /SW /N ") + f.a + " >>"}});
        ADP::Dictionary_IconFit fit(fitDoc, fitDoc.Get(1));
        EXPECT_EQ(fit.Position(), f.position) << f.a;
    }
    ADP::Dictionary_IconFit made;
    EXPECT_EQ(made.Position(), (std::array<double, 2>{0.5, 0.5})) << "a new icon fit is centred";
}

// A rollover or down caption is there or not: an empty text is there and
// is written back as read; a value that is no text reads as none and stays;
// a caption taken away removes its key, one given writes it.
TEST(AdpAnnotation, RolloverAndDownCaptionsKeepTheirPresence)
{
    using Caption = std::optional<std::wstring>;
    const struct {
        const char* mk;
        Caption rollover, down;
        Caption newRollover, newDown;
        const char* written;
    } cases[] = {
        {"<< /CA (OK) /RC () /AC () >>", L"", L"", L"", L"", "<< /CA (OK) /RC () /AC () >> "},
        {"<< /CA (OK) /RC () >>", L"", std::nullopt, std::nullopt, L"", "<< /CA (OK) /AC () >> "},
        {"<< /RC (A) /AC 5 >>", L"A", std::nullopt, L"A", std::nullopt, "<< /RC (A) /AC 5 >> "},
        {"<< /CA () >>", std::nullopt, std::nullopt, L"B", std::nullopt, "<< /CA () /RC (B) >> "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mk);
        TextStore doc({{1, c.mk}});
        const auto mk = ADP::GetSwapablePtr<ADP::Dictionary_AppearanceCharacteristics>(doc, COS::NewObject(COS::ObjID(1, 0)));
        EXPECT_EQ(mk->rolloverCaption, c.rollover);
        EXPECT_EQ(mk->downCaption, c.down);
        EXPECT_EQ(Written(mk), ToText(*doc.Get(1)));
        mk->rolloverCaption = c.newRollover;
        mk->downCaption = c.newDown;
        EXPECT_EQ(Written(mk), c.written);
    }
}

// The border and fixed-print dictionaries check their Type (the border
// effect its S): the constructor refuses what the factory leaves unbound,
// and a new one names its Type.
// A sound's Type and encoding and a movie activation's play mode are read
// strictly: the constructor refuses what the factory leaves unbound.
TEST(AdpAnnotation, SoundEncodingsAndMoviePlayModesAreChecked)
{
    const struct {
        bool sound;  // else a movie activation
        const char* entries;
        const char* code;
        const char* data;
    } cases[] = {
        {true, "/Type /Sound /E /Signed", "none", ""},
        {true, "/R 8000", "none", ""},
        {true, "/E /Mulaw", "Varn::ERR_PDF_SYNTAX", "Mulaw"},
        {true, "/E (Signed)", "Varn::ERR_PDF_SYNTAX", ""},
        {true, "/Type /XObject", "Varn::ERR_PDF_SYNTAX", ""},
        {false, "/Mode /Palindrome", "none", ""},
        {false, "/Rate 2", "none", ""},
        {false, "/Mode /Twice", "Varn::ERR_PDF_SYNTAX", "Twice"},
        {false, "/Mode 1", "Varn::ERR_PDF_SYNTAX", ""},
    };
    for (const auto& c : cases) {
        TextStore doc({{1, c.sound ? StreamText(c.entries, "xy") : std::string("<< ") + c.entries + " >>"}});
        std::wstring data;
        bool taken = false;
        if (c.sound) {
            EXPECT_EQ(CodeOf([&] { ADP::Stream_Sound(doc, doc.Get(1)); }, &data), c.code) << c.entries;
            taken = ADP::GetSwapablePtr<ADP::Stream_Sound>(doc, Ref(1)).IsSet();
        } else {
            EXPECT_EQ(CodeOf([&] { ADP::Dictionary_MovieActivation(doc, doc.Get(1)); }, &data), c.code) << c.entries;
            taken = ADP::GetSwapablePtr<ADP::Dictionary_MovieActivation>(doc, Ref(1)).IsSet();
        }
        EXPECT_EQ(taken, std::string(c.code) == "none") << c.entries;
        if (*c.data) {
            EXPECT_EQ(data, Corvane::Bast::ToWStr(std::string(c.data))) << c.entries;
        }
    }
    TextStore doc({{1, "<< >>"}});  // the library, to encode the new samples
    ADP::Stream_Sound fresh;
    fresh.SetData("xy");
    EXPECT_EQ(Entry(fresh.Serialize(), "Type"), "/Sound");
}

TEST(AdpAnnotation, BorderAndFixedPrintDictionariesCheckTheirType)
{
    const auto check = []<class T>(const char* dict, const std::string& code) {
        TextStore doc({{1, dict}});
        EXPECT_EQ(CodeOf([&] { T(doc, doc.Get(1)); }), code) << dict;
        const bool taken = code == Tavro::Test::kNone;
        EXPECT_EQ(ADP::GetSwapablePtr<T>(doc, Ref(1)).IsSet(), taken) << dict;
        EXPECT_EQ(ADP::GetSwapablePtr<T>(doc, doc.Get(1)).IsSet(), taken) << dict;
    };
    using BS = ADP::Dictionary_BorderStyle;
    using BE = ADP::Dictionary_BorderEffect;
    using FP = ADP::Dictionary_FixedPrint;
    check.operator()<BS>("<< /W 2 >>", Tavro::Test::kNone);
    check.operator()<BS>("<< /Type /Border /S /X >>", Tavro::Test::kNone);
    check.operator()<BS>("<< /Type /Foo /W 2 >>", "Varn::ERR_PDF_SYNTAX");
    check.operator()<BE>("<< /S /C /I 2 >>", Tavro::Test::kNone);
    check.operator()<BE>("<< /I 1 >>", Tavro::Test::kNone);
    check.operator()<BE>("<< /S /X >>", "Varn::ERR_PDF_SYNTAX");
    check.operator()<BE>("<< /S (C) >>", "Varn::ERR_PDF_SYNTAX");
    check.operator()<FP>("<< /Type /FixedPrint /H 1 >>", Tavro::Test::kNone);
    check.operator()<FP>("<< /Matrix [1 0 0 1 0 0] /H 1 >>", "Varn::ERR_PDF_OBJECT_DAMAGED");
    check.operator()<FP>("<< /Type /Watermark >>", "Varn::ERR_PDF_SYNTAX");

    BS border;
    border.width = 2;
    EXPECT_EQ(ToText(*border.Serialize()), "<< /Type /Border /W 2 >> ");
    FP fixed;
    fixed.horizontal = 3;
    EXPECT_EQ(ToText(*fixed.Serialize()), "<< /Type /FixedPrint /H 3 >> ");
    // One read keeps what it had.
    TextStore doc({{1, "<< /W 2 >>"}});
    EXPECT_EQ(ToText(*BS(doc, doc.Get(1)).Serialize()), "<< /W 2 >> ");
}

// A border style's D: its numbers, as many as lead the array; a value of
// no use gives none (and the default dash of one 3-unit dash). A new border
// style leaves that default unsaid, and writes any other dash.
TEST(AdpAnnotation, BorderStyleDashTakesTheLeadingNumbers)
{
    const struct {
        const char* dict;
        std::vector<double> dash, drawn;
    } cases[] = {
        {"<< /S /D >>", {}, {3}},
        {"<< /D [3 2] >>", {3, 2}, {3, 2}},
        {"<< /D [2 /x 4] >>", {2}, {2}},
        {"<< /D [/x 4] >>", {}, {3}},
        {"<< /D /Foo >>", {}, {3}},
    };
    for (const auto& c : cases) {
        TextStore doc({{1, c.dict}});
        const ADP::Dictionary_BorderStyle bs(doc, doc.Get(1));
        EXPECT_EQ(bs.dash, c.dash) << c.dict;
        EXPECT_EQ(bs.DashArray(), c.drawn) << c.dict;
        EXPECT_EQ(ToText(*bs.Serialize()), ToText(*doc.Get(1))) << c.dict << ": written back as read";
    }
    ADP::Dictionary_BorderStyle fresh;
    fresh.style = ADP::Dictionary_BorderStyle::Dashed;
    fresh.dash = {3};
    EXPECT_EQ(ToText(*fresh.Serialize()), "<< /Type /Border /S /D >> ");
    fresh.style = ADP::Dictionary_BorderStyle::Solid;
    fresh.dash = {4};
    EXPECT_EQ(ToText(*fresh.Serialize()), "<< /Type /Border /D [ 4 ] >> ");
}

TEST(AdpAnnotation, PageAnnotationsWalkAndRewrite)
{
    if (!TestCommand::HaveQpdf()) GTEST_SKIP() << "qpdf is not installed";
    Tavro::Test::TempDir dir("tavro-annotation");
    const std::string form = "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Length 0 >>\nstream\n\nendstream";
    const auto r = RewriteThroughWalk(dir, {
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Annots [4 0 R 5 0 R 6 0 R 7 0 R"
            " << /Subtype /Square /Rect [1 1 2 2] >>] >>"},
        {4, "<< /Type /Annot /Subtype /Text /Rect [1 1 9 9] /Popup 5 0 R /AP << /N 8 0 R >> >>"},
        {5, "<< /Type /Annot /Subtype /Popup /Rect [10 10 50 50] /Parent 4 0 R >>"},
        {6, "<< /Type /Annot /Subtype /Projection /Rect [1 1 2 2] >>"},
        {7, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (a) /Rect [1 1 2 2] /Border [0 0 0] /C [1 0 0] >>"},
        {8, form},
    });
    EXPECT_EQ(r.walkErrors, "");
    EXPECT_EQ(r.checkStatus, 0) << r.checkText;
    EXPECT_EQ(r.classes.at(4), "Dictionary_Annotation");
    EXPECT_EQ(r.classes.at(5), "Dictionary_Annotation");
    EXPECT_EQ(r.classes.at(6), "Dictionary_Annotation");
    EXPECT_EQ(r.classes.at(7), "Dictionary_InteractiveForm_Field");
    EXPECT_EQ(r.classes.at(8), "Stream_XObject_Form");
    const std::string widget = ShowObject(r, 7);
    EXPECT_NE(widget.find("/Border [ 0 0 0 ]"), std::string::npos) << widget;
    EXPECT_NE(widget.find("/C [ 1 0 0 ]"), std::string::npos) << widget;
    EXPECT_NE(ShowObject(r, 6).find("/Subtype /Projection"), std::string::npos);
}

// Viewports and measures: the names they model, a BBox of no use left
// unread, and every entry written back as read while unchanged.
TEST(AdpAnnotation, ViewportsAndMeasuresReadTheirNames)
{
    TextStore doc({
        {1, "<< /Type /Viewport /BBox [0 0 100] /Name <FEFF00560031> /Measure << /Type /Measure /Subtype /RL"
            " /R (1 in = 2 ft) /X [<< /U (ft) /C 2 >>] >> >>"},
        {2, "<< /BBox [100 200 0 0] /Measure 3 0 R >>"},
        {3, "<< /Type /Measure /Subtype /GEO >>"},
    });
    const COS::ObjectPtr source = doc.Get(1);
    ADP::Dictionary_Viewport vp(doc, source);
    EXPECT_EQ(vp.type, "Viewport");
    EXPECT_FALSE(vp.bbox) << "three numbers make no region";
    EXPECT_EQ(vp.name, std::string("\xFE\xFF\x00\x56\x00\x31", 6));
    ASSERT_TRUE(vp.measure);
    EXPECT_EQ(vp.measure->type, "Measure");
    EXPECT_EQ(vp.measure->subtype, "RL");
    EXPECT_EQ(vp.measure->ratio, "1 in = 2 ft");
    EXPECT_EQ(ToText(*vp.Serialize()), ToText(*source)) << "the short BBox and the number formats kept";

    ADP::Dictionary_Viewport referenced(doc, doc.Get(2));
    EXPECT_EQ(referenced.type, "");
    ASSERT_TRUE(referenced.bbox);
    EXPECT_EQ(referenced.bbox->urx.GetValue(), 100);
    ASSERT_TRUE(referenced.measure);
    EXPECT_EQ(referenced.measure->type, "Measure");
    EXPECT_EQ(referenced.measure->subtype, "GEO");
    EXPECT_EQ(Entry(referenced.Serialize(), "Type"), "none");

    // New ones write the names they are given.
    ADP::Dictionary_Viewport made;
    made.type = "Viewport";
    made.name = "V2";
    auto measure = std::make_unique<ADP::Dictionary_Measure>();
    measure->type = "Measure";
    measure->subtype = "RL";
    made.measure = ADP::Memory::SwapablePtr<ADP::Dictionary_Measure>::Make(std::move(measure));
    const COS::ObjectPtr out = made.Serialize();
    EXPECT_EQ(Entry(out, "Type"), "/Viewport");
    EXPECT_EQ(Entry(out, "Name"), "(V2)");
    EXPECT_EQ(Entry(out, "BBox"), "none");
    const COS::ObjectPtr written = out->GetDictionary().Get("Measure");
    ASSERT_TRUE(written && written->IsDictionary());
    EXPECT_EQ(Entry(written, "Type"), "/Measure");
    EXPECT_EQ(Entry(written, "Subtype"), "/RL");
}

// A widget's rotation is its R brought to 0, 90, 180 or 270 when R is a
// multiple of 90, read as a 64-bit integer (a real by its integer part, a
// reference followed); anything else turns the widget by nothing. R stays
// as read.
TEST(AdpAppearance, CharacteristicsRotationNormalisesAMultipleOfNinety)
{
    const struct {
        const char* r;
        std::int32_t rotation;
    } cases[] = {
        {"", 0},           {"/R 90", 90},          {"/R -90", 270},         {"/R -270", 90},
        {"/R 450", 90},    {"/R -360", 0},         {"/R 45", 0},            {"/R 90.7", 90},
        {"/R 2 0 R", 180}, {"/R /Ninety", 0},      {"/R 4294967490", 90},   {"/R -4294967490", 270},
    };
    for (const auto& c : cases) {
        TextStore doc({{1, std::string("<< ") + c.r + " /TP 1 >>"}, {2, "180"}});
        const ADP::Dictionary_AppearanceCharacteristics mk(doc, doc.Get(1));
        EXPECT_EQ(mk.Rotation(), c.rotation) << c.r;
        EXPECT_EQ(ToText(*mk.Serialize()), ToText(*doc.Get(1))) << c.r;
    }
}

// The factory of appearance states reads a reference at once and binds it
// only to a dictionary, with or without the check flag: a number or a form
// behind it gives no states.
TEST(AdpAppearance, StatesFactoryBindsOnlyADictionary)
{
    TextStore doc({
        {1, "<< /On 4 0 R >>"},
        {2, "7"},
        {3, "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Length 0 >>\nstream\n\nendstream"},
        {4, "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Length 0 >>\nstream\n\nendstream"},
    });
    using States = ADP::Dictionary_Appearance::StateForms;
    for (const bool check : {false, true}) {
        const auto states = ADP::GetSwapablePtr<States>(doc, COS::NewObject(COS::ObjID(1, 0)), check);
        ASSERT_TRUE(states) << check;
        EXPECT_EQ(states->entries.count("On"), 1u) << check;
        for (const std::uint64_t n : {2, 3, 9})
            EXPECT_FALSE(ADP::GetSwapablePtr<States>(doc, COS::NewObject(COS::ObjID(n, 0)), check)) << n << " " << check;
    }
}

// What the appearance classes make of values they cannot use: an image as
// the normal appearance is neither a form nor states, a dictionary given as
// an icon is taken unread, a colour of another count or beyond 0 to 1 is no
// colour, and a caption position outside 1 to 6 is 0; each such value stays
// in the file as read.
TEST(AdpAppearance, UnusableValuesReadAsTheDefaults)
{
    TextStore doc({
        {1, "<< /N 2 0 R /D 3 0 R >>"},
        {2, "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /Length 0 >>\nstream\n\nendstream"},
        {3, "<< /On 4 0 R >>"},
        {4, "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Length 0 >>\nstream\n\nendstream"},
        {5, "<< /I 3 0 R /RI 2 0 R >>"},
    });
    using States = ADP::Dictionary_Appearance::StateForms;
    const auto ap = ADP::GetSwapablePtr<ADP::Dictionary_Appearance>(doc, COS::NewObject(COS::ObjID(1, 0)));
    EXPECT_FALSE(ap->normal);
    EXPECT_TRUE(ap->down.Holds<States>());
    EXPECT_EQ(Written(ap), ToText(*doc.Get(1)));
    const auto icons = ADP::GetSwapablePtr<ADP::Dictionary_AppearanceCharacteristics>(doc, COS::NewObject(COS::ObjID(5, 0)));
    EXPECT_EQ(icons->icon.GetObjID(), COS::ObjID(3, 0)) << "an icon by reference is taken unread";
    EXPECT_EQ(icons->rolloverIcon.GetObjID(), COS::ObjID(2, 0));

    const struct {
        const char* entries;
        std::vector<double> border;
        std::int32_t captionPosition;
    } cases[] = {
        {"/BC [0.5] /TP 6", {0.5}, 6},
        {"/BC [1 0.5 0] /TP 1", {1, 0.5, 0}, 1},
        {"/BC [0 0 0 1] /TP 0", {0, 0, 0, 1}, 0},
        {"/BC [] /TP 7", {}, 0},
        {"/BC [1 0] /TP -1", {}, 0},
        {"/BC [1 0 0 0 0] /TP /Six", {}, 0},
        {"/BC [1.2 0 0]", {}, 0},
        {"/BC /Red", {}, 0},
        {"/BC [1 0 /X]", {}, 0},
    };
    for (const auto& c : cases) {
        TextStore one({{1, std::string("<< ") + c.entries + " >>"}});
        const ADP::Dictionary_AppearanceCharacteristics mk(one, one.Get(1));
        EXPECT_EQ(ADP::Dictionary_AppearanceCharacteristics::UsableColor(mk.borderColor), c.border) << c.entries;
        EXPECT_TRUE(mk.backgroundColor.empty()) << c.entries;
        EXPECT_EQ(mk.CaptionPosition(), c.captionPosition) << c.entries;
        EXPECT_EQ(ToText(*mk.Serialize()), ToText(*one.Get(1))) << c.entries;
    }
}

// Appearance characteristics and icon fits made or changed by the program
// write the values that mean something: R brought to 0, 90, 180 or 270 (a
// new dictionary always has it, first), a colour only when it has 1, 3 or 4
// components within 0 to 1, TP only when 1 to 6, an icon position only when
// it is off the centre (one outside 0 to 1 is the centre). Values read and
// left alone stay as read.
TEST(AdpAppearance, ValuesWrittenAnewAreTheMeaningfulOnes)
{
    const struct {
        std::int64_t rotation;
        std::vector<double> border, background;
        std::int32_t captionPosition;
        const char* written;
    } cases[] = {
        {0, {}, {}, 0, "<< /R 0 >>"},
        {-90, {0.5}, {1, 1, 1}, 3, "<< /R 270 /BC [0.5] /BG [1 1 1] /TP 3 >>"},
        {450, {0, 0, 0, 1}, {}, 6, "<< /R 90 /BC [0 0 0 1] /TP 6 >>"},
        {45, {1.2, 0, 0}, {1, 0}, 7, "<< /R 0 >>"},
        {-270, {}, {0.2, 0.4, 0.6}, -1, "<< /R 90 /BG [0.2 0.4 0.6] >>"},
    };
    for (const auto& c : cases) {
        ADP::Dictionary_AppearanceCharacteristics mk;
        mk.rotation = c.rotation;
        mk.borderColor = c.border;
        mk.backgroundColor = c.background;
        mk.captionPosition = c.captionPosition;
        TextStore expected({{1, c.written}});
        EXPECT_EQ(ToText(*mk.Serialize()), ToText(*expected.Get(1))) << c.written;
    }

    TextStore doc({{1, "<< /BC [1.2 0 0] /TP 7 /R 45 /CA (a) >>"}, {2, "<< /CA (a) >>"}, {3, "<< /SW /N /A [0.2 1.5] >>"}});
    ADP::Dictionary_AppearanceCharacteristics odd(doc, doc.Get(1));
    EXPECT_EQ(ToText(*odd.Serialize()), ToText(*doc.Get(1))) << "left alone, as read";
    odd.rotation = -180;
    odd.captionPosition = 9;
    odd.borderColor = {0, 1, 0};
    TextStore changed({{1, "<< /BC [0 1 0] /R 180 /CA (a) >>"}});
    EXPECT_EQ(ToText(*odd.Serialize()), ToText(*changed.Get(1)));
    ADP::Dictionary_AppearanceCharacteristics plain(doc, doc.Get(2));
    EXPECT_EQ(ToText(*plain.Serialize()), ToText(*doc.Get(2))) << "no R added to one read without it";

    ADP::Dictionary_IconFit fit;
    fit.position = {0.2, 1.5};
    EXPECT_EQ(ToText(*fit.Serialize()), "<< >> ");
    fit.position = {0.5, 0.5};
    EXPECT_EQ(ToText(*fit.Serialize()), "<< >> ");
    fit.position = {0, 1};
    fit.scaleWhen = ADP::Dictionary_IconFit::Never;
    TextStore placed({{1, "<< /SW /N /A [0 1] >>"}});
    EXPECT_EQ(ToText(*fit.Serialize()), ToText(*placed.Get(1)));
    ADP::Dictionary_IconFit read(doc, doc.Get(3));
    EXPECT_EQ(ToText(*read.Serialize()), ToText(*doc.Get(3))) << "left alone, as read";
    read.position = {0.3, 2};
    EXPECT_EQ(Entry(read.Serialize(), "A"), "none");
}
