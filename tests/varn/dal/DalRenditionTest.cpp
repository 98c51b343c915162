/*
 * Reads rendition actions and follows them to their screen, rendition, media clip and embedded
 * file, then exports that file to disk. Tests supply the action as object 10 of a small PDF. The
 * fixture opens the file, creates the action from the catalog's OpenAction entry and keeps the
 * core and the action's handle, which the next opened file replaces. The tests cover which actions
 * are refused, what is written back, where names and bytes come from, and how an export treats
 * files and links already at the target.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/varn/adp/StoreTestUtil.h"
#include "tests/varn/dal/DalTestUtil.h"
#include "varn/Errors.h"
#include "varn/adp/Catalog.h"
#include "varn/dal/Core.h"
#include "varn/dal/MediaAnnotations.h"
#include "varn/dal/Rendition.h"

namespace {

using namespace DalTest;
using Tavro::Test::CodeOf;
using Tavro::Test::kNone;
namespace fs = std::filesystem;
namespace COS = Corvane::Varn::COS;

// The length 8 is given because the text starts with a zero byte, which would otherwise end it at
// once. With the 3000 letters the clip is 3008 bytes long, and its bytes are not plain text, so a
// text conversion on the way would show.
const std::string kRenditionClipBytes = std::string("\x00\x01media\xff", 8) + std::string(3000, 'm');

// The catalog's OpenAction is object 10; page 3 holds the screen 5 and the
// link 6; the embedded clip is object 8 (its file dictionary is 7).
std::string DalRenditionFile(const std::map<std::uint64_t, std::string>& extra)
{
    // There is no object 10 here although the catalog refers to it: each caller has to supply the
    // action itself.
    std::map<std::uint64_t, std::string> objects = {
        {1, "<< /Type /Catalog /Pages 2 0 R /OpenAction 10 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 100 100] >>"},
        {3, "<< /Type /Page /Parent 2 0 R /Annots [5 0 R 6 0 R] >>"},
        {5, "<< /Type /Annot /Subtype /Screen /Rect [0 0 50 50] /P 3 0 R >>"},
        {6, "<< /Type /Annot /Subtype /Link /Rect [50 50 90 90] >>"},
        {7, "<< /Type /Filespec /F (clip.mp4) /UF (../../x.sh) /EF << /F 8 0 R >> >>"},
        {8, StreamObject(kRenditionClipBytes, " /Type /EmbeddedFile")},
        {9, StreamObject("play();")},
    };
    // An entry with a number already in use replaces the default body, as one test does with page
    // 3. Other numbers are added.
    for (const auto& [n, body] : extra) objects[n] = body;
    return BuildPdf(objects);
}

// Keeps the core and the action's handle of the file opened last, so that tests can compare a
// written action with what was read and create further objects from the same document.
class DalRendition : public DalFixture {
protected:
    // Gives null when the created action is of another kind. Errors raised while creating it pass
    // through to the caller, and the tests of refused actions depend on that.
    std::shared_ptr<DAL::RenditionAction> OpenAction(const std::string& bytes)
    {
        DAL::Document& doc = Open(bytes);
        core = doc.GetCore();
        handle = core->GetCatalog()->openAction.Get<ADP::Dictionary_Action>();
        return std::dynamic_pointer_cast<DAL::RenditionAction>(DAL::Action::Create(handle, core));
    }
    // Gives null when the rendition is not a media rendition or its clip is not a data clip, for
    // instance a clip section. The action itself must not be null, and a media rendition without a
    // clip raises an error instead.
    std::shared_ptr<DAL::MediaClipData> ClipOf(const std::shared_ptr<DAL::RenditionAction>& a)
    {
        const auto media = std::dynamic_pointer_cast<DAL::MediaRendition>(a->GetRendition());
        return media ? std::dynamic_pointer_cast<DAL::MediaClipData>(media->GetMediaClip()) : nullptr;
    }
    void TearDown() override
    {
        // Both are let go first, so the fixture holds neither while the base class tears down.
        handle.Reset();
        core.reset();
        DalFixture::TearDown();
    }
    std::shared_ptr<DAL::Core> core;
    DAL::Action::Handle handle;
};

// Unknown sits inside the rendition and Extra in the action itself. They are there to show that
// entries the code has no use for survive being written back.
const std::string kRenditionMediaAction = "<< /Type /Action /S /Rendition /OP 2 /AN 5 0 R /JS 9 0 R "
                                 "/R << /S /MR /C << /S /MCD /CT (video/mp4) /D 7 0 R >> /SP << /MH << /W 2 >> >> "
                                 "/Unknown 1 >> /Extra (kept) >>";

TEST_F(DalRendition, ActionReadsRenditionScreenOperationAndScriptAndWritesBackAsRead)
{
    const auto a = OpenAction(DalRenditionFile({{10, kRenditionMediaAction}}));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->GetType(), DAL::ActionType::Rendition);
    EXPECT_EQ(a->GetOperation(), 2);
    EXPECT_EQ(a->GetScript(), L"play();") << "a script stream read as text, never run";
    ASSERT_TRUE(a->GetScreen());
    // Found through the action's AN entry, and checked by object number to be the page's own
    // annotation.
    EXPECT_EQ(a->GetScreen()->GetHandle().GetObjID(), COS::ObjID(5, 0));
    ASSERT_TRUE(a->GetRendition());
    EXPECT_EQ(a->GetRendition()->GetRenditionType(), DAL::RenditionType::Media);
    const auto media = std::dynamic_pointer_cast<DAL::MediaRendition>(a->GetRendition());
    ASSERT_TRUE(media);
    // Comes from W inside the MH dictionary of the rendition's SP entry.
    EXPECT_EQ(media->GetWindowType(), 2);
    // Each call makes a new clip object over the same stored dictionary. To tell whether two clips
    // are the same, compare their handles, not the clip pointers.
    const auto first = media->GetMediaClip(), second = media->GetMediaClip();
    EXPECT_NE(first, second);
    EXPECT_EQ(first->GetHandle().GetRep(), second->GetHandle().GetRep());
    const auto clip = ClipOf(a);
    ASSERT_TRUE(clip);
    // The UF name wins over F and is returned with its path parts untouched. Only the export to a
    // folder cuts it down to a file name.
    EXPECT_EQ(clip->GetFileName(), L"../../x.sh") << "for display only";
    EXPECT_EQ(clip->GetContentType(), "video/mp4");
    EXPECT_EQ(clip->GetDataSource(), DAL::MediaClipData::DataSource::Embedded);
    EXPECT_EQ(clip->GetEmbededFileStream(), kRenditionClipBytes);

    // Unchanged, the action is written as read: the script stays a stream,
    // the rendition keeps its entries.
    const auto out = a->MakeADPObject({});
    const COS::ObjectPtr written = out->Serialize();
    // The fixture's handle is the dictionary as it was read, so equal text means that nothing was
    // added, lost or expanded.
    EXPECT_EQ(AdpTest::ToText(*written), AdpTest::ToText(*handle->Serialize()));
    EXPECT_EQ(AdpTest::Entry(written, "JS"), "9 0 R");
    EXPECT_EQ(AdpTest::Entry(written, "Extra"), "(kept)");
}

TEST_F(DalRendition, OperationScreenAndWindowTypeRules)
{
    // A row gives the action, the expected error code, the error's data where it matters, and the
    // window type for actions that are accepted.
    const struct {
        std::string action;
        std::string code;
        std::wstring data;
        std::int32_t window;
    } cases[] = {
        {"<< /S /Rendition /OP 5 >>", "Varn::ERR_PDF_STRUCTURE", L"5", 0},
        {"<< /S /Rendition /OP -1 >>", "Varn::ERR_PDF_STRUCTURE", L"-1", 0},
        {"<< /S /Rendition /OP 0 /AN 6 0 R >>", "Varn::ERR_WRONG_PARAM", L"", 0},
        {"<< /S /Rendition /R << /S /MR >> >>", kNone, L"", 0},
        {"<< /S /Rendition /R << /S /MR /SP << /MH << /W 7 >> >> >> >>", kNone, L"", 0},
        {"<< /S /Rendition /R << /S /MR /SP << /MH << /W -1 >> >> >> >>", kNone, L"", 0},
        {"<< /S /Rendition /R << /S /MR /SP << /BE << /W 1 >> >> >> >>", kNone, L"", 0},
        {"<< /S /Rendition /R << /S /MR /SP << /MH << /W 3 >> >> >> >>", kNone, L"", 3},
    };
    // An OP of 5 or -1 is refused with that number as data, and so is an AN naming the link 6,
    // which is no screen. Window types are lenient: a W of 7 or -1 reads as 0, and a W found only
    // under BE is ignored, while 3 under MH is kept.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        std::wstring data;
        std::shared_ptr<DAL::RenditionAction> a;
        EXPECT_EQ(CodeOf([&] { a = OpenAction(DalRenditionFile({{10, c.action}})); }, &data), c.code);
        // A refused action fails while it is created, so nothing was assigned and there is nothing
        // further to look at.
        if (c.code != kNone) {
            if (!c.data.empty()) {
                EXPECT_EQ(data, c.data);
            }
            continue;
        }
        ASSERT_TRUE(a);
        EXPECT_FALSE(a->GetScreen());
        const auto media = std::dynamic_pointer_cast<DAL::MediaRendition>(a->GetRendition());
        ASSERT_TRUE(media);
        EXPECT_EQ(media->GetWindowType(), c.window);
        // The renditions that get this far have no C entry. They can still be created, and only
        // asking for the clip raises an error.
        if (!media->GetClipHandle()) {
            EXPECT_EQ(CodeOf([&] { media->GetMediaClip(); }), "Varn::ERR_MM_GENERAL_FAILURE");
        }
    }
}

// A selector listing itself builds, reports its kind and is written back
// with its alternatives.
// A screen annotation without its P entry (files leave it out) is still
// found on the page that lists it; one that no page lists leaves the action
// playable, without a screen.
TEST_F(DalRendition, AScreenWithoutItsPageEntryIsTakenOnThePageThatListsIt)
{
    // Replaces the page so that it lists 11 but not 12. The two annotations are otherwise alike
    // and neither has a P entry, so being listed is all that sets them apart.
    const std::map<std::uint64_t, std::string> extra = {
        {3, "<< /Type /Page /Parent 2 0 R /Annots [5 0 R 6 0 R 11 0 R] >>"},
        {11, "<< /Type /Annot /Subtype /Screen /Rect [0 0 50 50] >>"},
        {12, "<< /Type /Annot /Subtype /Screen /Rect [0 0 50 50] >>"},
    };
    const struct {
        const char* target;
        bool screen;
    } cases[] = {{"11 0 R", true}, {"12 0 R", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        auto objects = extra;
        objects[10] = std::string("<< /S /Rendition /OP 0 /AN ") + c.target + " /R << /S /MR >> >>";
        std::shared_ptr<DAL::RenditionAction> a;
        EXPECT_EQ(CodeOf([&] { a = OpenAction(DalRenditionFile(objects)); }), kNone);
        ASSERT_TRUE(a);
        EXPECT_TRUE(a->GetRendition());
        // The cast is needed because a shared pointer does not turn into a bool by itself when
        // passed as an argument.
        ASSERT_EQ(bool(a->GetScreen()), c.screen);
        if (c.screen) {
            EXPECT_EQ(a->GetScreen()->GetHandle().GetObjID(), COS::ObjID(11, 0));
            // The annotation names no page, so this handle can only come from the page whose
            // Annots list it.
            EXPECT_EQ(a->GetScreen()->GetPageHandle().GetObjID(), COS::ObjID(3, 0));
        }
    }
}

// Selector 11 has itself as its first alternative. Following alternatives while creating or
// writing the action would never end.
TEST_F(DalRendition, SelectorListingItselfIsKeptWhole)
{
    const auto a = OpenAction(DalRenditionFile({{10, "<< /S /Rendition /R 11 0 R >>"},
                                                {11, "<< /S /SR /R [11 0 R 12 0 R] >>"},
                                                {12, "<< /S /MR /C << /S /MCS /D << /S /MCD /D 7 0 R >> >> >>"}}));
    ASSERT_TRUE(a && a->GetRendition());
    EXPECT_EQ(a->GetRendition()->GetRenditionType(), DAL::RenditionType::Selector);
    // The rendition is written as a reference, not copied into the action, which is also what
    // keeps the loop from being unrolled.
    EXPECT_EQ(AdpTest::Entry(a->MakeADPObject({})->Serialize(), "R"), "11 0 R");
    // Item 0 is the selector itself and item 1 is object 12. The core is the one the fixture kept
    // from the file opened above.
    const auto section = DAL::Rendition::Create(a->GetRendition()->GetHandle()->selector.renditions->items[1], core);
    const auto clip = std::dynamic_pointer_cast<DAL::MediaRendition>(section)->GetMediaClip();
    // The kind comes from the outer clip's own S entry, even though the clip it wraps is a data
    // clip.
    EXPECT_EQ(clip->GetMediaClipType(), DAL::MediaClipType::Section);
}

// A clip whose data is a URL is reported, never fetched; one whose D is a
// form XObject has no file.
TEST_F(DalRendition, UrlAndFormClipsHaveNoEmbeddedData)
{
    // FS set to URL makes F a web address instead of a file name. The name is returned as it
    // stands, and asking for embedded bytes is an error.
    const auto url = OpenAction(DalRenditionFile(
        {{10, "<< /S /Rendition /R << /S /MR /C << /S /MCD /D << /FS /URL /F (http://127.0.0.1:9/a.mp3) >> >> >> >>"}}));
    const auto clip = ClipOf(url);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->GetDataSource(), DAL::MediaClipData::DataSource::URL);
    EXPECT_EQ(clip->GetFileName(), L"http://127.0.0.1:9/a.mp3");
    EXPECT_EQ(CodeOf([&] { clip->GetEmbededFileStream(); }), "Varn::ERR_OBJECT_NOT_FOUND");

    const auto form = OpenAction(DalRenditionFile(
        {{10, "<< /S /Rendition /R << /S /MR /C << /S /MCD /D 11 0 R >> >> >>"},
         {11, StreamObject("0 0 m", " /Type /XObject /Subtype /Form /BBox [0 0 1 1]")}}));
    const auto formClip = ClipOf(form);
    ASSERT_TRUE(formClip);
    // A form is a stream, not a file dictionary, so asking for a name is an error, while the data
    // source can still be asked and answers None.
    EXPECT_EQ(CodeOf([&] { formClip->GetFileName(); }), "Varn::ERR_OBJECT_NOT_FOUND");
    EXPECT_EQ(formClip->GetDataSource(), DAL::MediaClipData::DataSource::None);
}

TEST_F(DalRendition, ExportIsExclusivePrivateAndNeverFollowsLinks)
{
    // Only the clip is held here, not the action or rendition object it came from. The export has
    // to work from the clip alone.
    const auto clip = ClipOf(OpenAction(DalRenditionFile({{10, kRenditionMediaAction}})));
    ASSERT_TRUE(clip);
    Tavro::Test::TempDir dir("media-export");

    // The document's "../../x.sh" lands as x.sh inside the folder.
    const std::wstring path = clip->ExportToFolder(dir.WPath());
    // The returned path is that of the file written, not of the folder passed in.
    EXPECT_EQ(path, dir.WPath("x.sh"));
    EXPECT_EQ(Tavro::Test::ReadFile(dir / "x.sh"), kRenditionClipBytes);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "x.sh").c_str(), &st), 0);
    // The mask leaves just the permission bits. 0600 lets the owner read and write and nobody
    // else. A file created with the usual 0666 under a umask of 022 would end up as 0644 and fail
    // here.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // An existing file is refused and left; replace writes it anew.
    ASSERT_TRUE(Tavro::Test::WriteFile(dir / "old", "a longer old content than nothing"));
    // Replacing is off unless asked for, so this call must fail without touching the old bytes.
    EXPECT_EQ(CodeOf([&] { clip->ExportEmbededFileStream(dir.WPath("old")); }), "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(Tavro::Test::ReadFile(dir / "old"), "a longer old content than nothing");
    clip->ExportEmbededFileStream(dir.WPath("old"), true);
    EXPECT_EQ(Tavro::Test::ReadFile(dir / "old"), kRenditionClipBytes);

    // A link at the target: refused, and with replace the link itself goes.
    ASSERT_TRUE(Tavro::Test::WriteFile(dir / "victim", "victim"));
    // Writing through this link would change the victim file, which is why its content is checked
    // again after the replacing export.
    fs::create_symlink(dir / "victim", dir / "link");
    EXPECT_EQ(CodeOf([&] { clip->ExportEmbededFileStream(dir.WPath("link")); }), "Varn::ERR_WRONG_PARAM");
    clip->ExportEmbededFileStream(dir.WPath("link"), true);
    // Looks at the link itself, not at what it points to: the name must now be an ordinary entry.
    EXPECT_FALSE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(Tavro::Test::ReadFile(dir / "victim"), "victim");

    // More than the byte limit: nothing is written.
    EXPECT_EQ(CodeOf([&] { clip->ExportEmbededFileStream(dir.WPath("big"), false, 100); }),
              "Varn::ERR_OUT_OF_RANGE");
    EXPECT_FALSE(fs::exists(dir / "big"));
    std::size_t files = 0;
    // Adds one for each name that starts with a dot. The files this test leaves, x.sh, old, victim
    // and link, do not, so the sum stays 0.
    for (const auto& e : fs::directory_iterator(dir.Path())) files += e.path().filename().string()[0] == '.';
    EXPECT_EQ(files, 0u) << "no temporary file is left";
}

// The file name is UF, else F, else DOS, else empty; the embedded bytes come
// from EF's UF, else F, else DOS stream, never from Mac or Unix.
TEST_F(DalRendition, FileNameAndEmbeddedStreamOrder)
{
    // Name and bytes are looked up separately. In the second row EF lists DOS before F, yet the
    // bytes are those of F: the fixed order decides, not the order in the file. A null code means
    // that loading succeeds.
    const struct {
        const char* clipFile;
        std::wstring name;
        const char* code;   // of GetEmbededFileStream
        std::string bytes;  // when it loads
    } cases[] = {
        {"<< /F (f.mp4) /UF (u.mp4) /DOS (D.MP4) /EF << /F 21 0 R /UF 22 0 R /DOS 23 0 R >> >>", L"u.mp4", nullptr,
         "uf"},
        {"<< /F (f.mp4) /DOS (D.MP4) /EF << /DOS 23 0 R /F 21 0 R >> >>", L"f.mp4", nullptr, "f"},
        {"<< /UF () /F () /DOS (D.MP4) /EF << /DOS 23 0 R >> >>", L"D.MP4", nullptr, "dos"},
        {"<< /Mac (m) /Unix (u) /EF << /Mac 21 0 R /Unix 22 0 R >> >>", L"", "Varn::ERR_OBJECT_NOT_FOUND", ""},
        {"<< /F (a.mp4) >>", L"a.mp4", "Varn::ERR_OBJECT_NOT_FOUND", ""},
        {"<< /F (empty) /EF << /F 24 0 R >> >>", L"empty", nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clipFile);
        // Object 20 is the file dictionary under test, used in place of the default 7. The streams
        // 21 to 23 hold different texts, so the bytes tell which one was read.
        const auto clip = ClipOf(OpenAction(DalRenditionFile(
            {{10, "<< /S /Rendition /R << /S /MR /C << /S /MCD /D 20 0 R >> >> >>"},
             {20, c.clipFile},
             {21, StreamObject("f", " /Type /EmbeddedFile")},
             {22, StreamObject("uf", " /Type /EmbeddedFile")},
             {23, StreamObject("dos", " /Type /EmbeddedFile")},
             {24, StreamObject("", " /Type /EmbeddedFile")}})));
        ASSERT_TRUE(clip);
        EXPECT_EQ(clip->GetMediaClipType(), DAL::MediaClipType::Data);
        EXPECT_EQ(clip->GetContentType(), "");
        EXPECT_EQ(clip->GetFileName(), c.name);
        std::string bytes;
        // If the call raises an error the assignment never happens and the string stays as it was
        // created, so the same comparison also serves the failing rows.
        EXPECT_EQ(CodeOf([&] { bytes = clip->GetEmbededFileStream(); }), c.code ? c.code : kNone);
        EXPECT_EQ(bytes, c.bytes);

        // Over an existing longer file the export leaves exactly the
        // embedded bytes; a clip without them leaves the file as it was.
        Tavro::Test::TempDir dir("media-order");
        // 40 characters against at most 3 in a clip: writing over the start without cutting the
        // file would leave a visible tail.
        const std::string old = "an old content longer than any clip here";
        ASSERT_TRUE(Tavro::Test::WriteFile(dir / "out", old));
        EXPECT_EQ(CodeOf([&] { clip->ExportEmbededFileStream(dir.WPath("out"), true); }), c.code ? c.code : kNone);
        // Even with replace on, a clip that cannot be loaded must fail before the target is
        // touched.
        EXPECT_EQ(Tavro::Test::ReadFile(dir / "out"), c.code ? old : c.bytes);
    }
}

}  // namespace
