// The media wrappers: a media rendition's clip wrappers, the clip data's
// name, content type and exports (a private copy under a safe name, a file
// the user chose), and the painter path of segment records.
#include "Wrappers/DocumentTestUtil.h"

#include <QFileInfo>

#include <sys/stat.h>

#include "Qira/Wrappers/MediaClipData.h"
#include "Qira/Wrappers/MediaRendition.h"
#include "Qira/Wrappers/PainterPath.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "varn/adp/Catalog.h"
#include "varn/dal/Core.h"
#include "varn/dal/Document.h"
#include "varn/dal/Rendition.h"

namespace {

using namespace Corvane::Qira;
using Tavro::Test::TestPage;
namespace DAL = Corvane::Varn::DAL;
namespace ADP = Corvane::Varn::ADP;

// Each test writes a small PDF, opens it as a PdfDocument and reaches the wrappers through the
// rendition of the document's open action. The wrapper gets both that rendition and the document,
// so the document is declared first and outlives it.
class MediaWrappersTest : public Tavro::Test::DocumentFixture {
protected:
    // The open action's rendition, made under the lock.
    std::shared_ptr<DAL::MediaRendition> RenditionOf(PdfDocument& doc)
    {
        // The guard covers reading the catalog and building the action; it ends with this
        // function, while the returned shared pointer keeps the rendition alive.
        auto lock = doc.Lock();
        const auto core = doc.GetNativeDocument()->GetCore();
        const auto action = DAL::Action::Create(core->GetCatalog()->openAction.Get<ADP::Dictionary_Action>(), core);
        // The open action has to be a rendition action, because the inner cast's result is used at
        // once. A rendition of another class comes back as null.
        return std::dynamic_pointer_cast<DAL::MediaRendition>(
            std::dynamic_pointer_cast<DAL::RenditionAction>(action)->GetRendition());
    }
};

TEST_F(MediaWrappersTest, ClipDataAndSectionsAndTheirExports)
{
    const std::string clip = "media bytes\n";
    // Objects 100 to 102 form a chain: action, clip data, embedded stream. Page objects are
    // numbered from 10 upwards, so the two ranges do not meet here.
    const QString path = Put("media.pdf", Tavro::Test::MakePdf(
        {TestPage{}}, "/OpenAction 100 0 R", "",
        {{100, "<< /S /Rendition /R << /S /MR /C 101 0 R >> >>"},
         {101, "<< /S /MCD /CT (video/mp4) /D << /UF (../evil/clip.mp4) /EF << /F 102 0 R >> >> >>"},
         {102, DalTest::StreamObject(clip)},
         {103, "<< /S /Rendition /R << /S /MR /C << /S /MCS /D 101 0 R >> >> >>"}}));
    PdfDocument doc(path, QString(), nullptr);
    MediaRendition rendition(RenditionOf(doc), &doc, nullptr);
    EXPECT_EQ(rendition.GetType(), 1);
    MediaClip* first = rendition.GetMediaClip();
    // A second call gives a new wrapper, not the first one again. The rendition is the QObject
    // parent of the first, so it deletes it.
    MediaClip* second = rendition.GetMediaClip();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->parent(), &rendition);
    // The type must be checked before the static_cast, which checks nothing itself.
    ASSERT_EQ(first->GetType(), 1);
    auto* data = static_cast<MediaClipData*>(first);
    EXPECT_EQ(data->GetFileName(), QStringLiteral("../evil/clip.mp4"));
    EXPECT_EQ(data->GetMimeData(), QStringLiteral("video/mp4"));

    // Only the last part of the stored name is used, so "../evil/clip.mp4" cannot lead out of the
    // temporary folder. The second export finds clip.mp4 taken and gets a number.
    const QString copy = data->ExportToTemporary();
    const QString again = data->ExportToTemporary();
    EXPECT_EQ(QFileInfo(copy).fileName(), QStringLiteral("clip.mp4"));
    EXPECT_EQ(QFileInfo(again).fileName(), QStringLiteral("clip (2).mp4"));
    EXPECT_TRUE(copy.startsWith(GetTempDirPath())) << copy.toStdString();
    EXPECT_EQ(Bytes(copy), clip);
    struct stat st {};
    ASSERT_EQ(::stat(copy.toStdString().c_str(), &st), 0);
    // The mask drops the file type bits; 0600 leaves reading and writing to the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The target already exists, so the export must replace its content, not add to it.
    const QString chosen = Put("chosen.mp4", "old");
    EXPECT_TRUE(data->ExportEmbedFile(chosen));
    EXPECT_EQ(Bytes(chosen), clip);
    // A missing folder makes the export fail; it is not created on the way.
    EXPECT_FALSE(data->ExportEmbedFile(Q(Files() / "no-such-folder" / "x.mp4")));
    EXPECT_FALSE(QFileInfo::exists(Q(Files() / "no-such-folder")));
}

TEST_F(MediaWrappersTest, AClipSectionIsWrappedAsOne)
{
    const QString path = Put("section.pdf", Tavro::Test::MakePdf(
        {TestPage{}}, "/OpenAction 100 0 R", "",
        {{100, "<< /S /Rendition /R << /S /MR /C << /S /MCS /D 101 0 R >> >> >>"},
         {101, "<< /S /MCD /CT (audio/mpeg) /D (tune.mp3) >>"}}));
    PdfDocument doc(path, QString(), nullptr);
    MediaRendition rendition(RenditionOf(doc), &doc, nullptr);
    MediaClip* clip = rendition.GetMediaClip();
    ASSERT_NE(clip, nullptr);
    // The section's /D leads to clip data, yet the wrapper must stand for the section (2), not for
    // the data behind it (1).
    EXPECT_EQ(clip->GetType(), 2);
    EXPECT_NE(dynamic_cast<MediaClipSection*>(clip), nullptr);
    EXPECT_EQ(clip->parent(), &rendition);
}

TEST_F(MediaWrappersTest, PainterPathOfSegments)
{
    EXPECT_TRUE(ToQPainterPath({}).isEmpty());
    // The fourth record has the unknown kind 7 and must add nothing: its point (99, 99) would
    // otherwise stretch the bounds.
    const QPainterPath p = ToQPainterPath({{PathSegment::LineTo, {}, {}, {10, 0}},
                                           {PathSegment::CurveTo, {10, 5}, {5, 10}, {0, 10}},
                                           {PathSegment::Close, {}, {}, {}},
                                           {7, {}, {}, {99, 99}}});
    EXPECT_EQ(p.elementAt(0).x, 0.0) << "a first line starts at the origin";
    // Closing returns to the start of the subpath, here the origin.
    EXPECT_EQ(p.currentPosition(), QPointF(0, 0));
    EXPECT_EQ(p.boundingRect(), QRectF(0, 0, 10, 10));
}

}  // namespace
