// The document conversion driver: per page the drawing, the layout passes,
// the page set-up and the item loop; then the RTF head in front of the body,
// or the parts of the ODF package.

#include "morx/writers/DocumentConversion.h"
#include "morx/writers/DrawingExchange.h"
#include "morx/writers/WordML.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <sstream>
#include <utility>

#include "bast/Files.h"
#include "morx/Draw.h"
#include "morx/Errors.h"
#include "morx/Options.h"
#include "morx/Progress.h"
#include "morx/TrivialDrawer.h"
#include "morx/layout/LayoutPasses.h"
#include "morx/layout/Tokenizer.h"
#include "morx/layout/TextUtil.h"
#include "morx/pdf/FontTrackers.h"
#include "morx/pdf/Page.h"
#include "morx/writers/PagePictures.h"

namespace Corvane::Morx {

namespace {

constexpr const char* kDriver = "Corvane::Morx::PDF2Document::PDF2Document";
// Pages larger than this cannot be described in twips by the RTF readers.
constexpr double kMaxPageSize = 1582.0;
constexpr int kMaxOverlapPairs = 200;

double ItemTop(const Token* t) { return std::min(t->y1, t->y2); }
double ItemBottom(const Token* t) { return std::max(t->y1, t->y2); }

// Whether the centre of a lies strictly inside b.
bool CentreInside(const Token* a, const Token* b)
{
    const float cx2 = a->x1 + a->x2, cy2 = a->y1 + a->y2;
    const float bt = std::min(b->y1, b->y2), bb = std::max(b->y1, b->y2);
    return cx2 > 2 * b->x1 && cx2 < 2 * b->x2 && cy2 > 2 * bt && cy2 < 2 * bb;
}

}  // namespace

std::string RTFPageBreak(int gap)
{
    if (gap < 15) return "\\sect\\sectd\\fs24\\sl-" + std::to_string(PointsToTwips(std::max(3, gap - 3)));
    return "\\par\\pard\\sect\\sectd\\fs24";
}

PDF2Document::PDF2Document(const Options& options_, std::shared_ptr<FontTrackers> fonts, DocumentOutputKind kind)
    : options(options_), fontTrackers(std::move(fonts))
{
    flowingRtf = kind == DocumentOutputKind::flowingRtf;
    odfOutput = kind == DocumentOutputKind::odfText;
    wordML = kind == DocumentOutputKind::wordprocessingML;
    pptOutput = kind == DocumentOutputKind::presentationML;
    exactLayout = !(flowingRtf || odfOutput || pptOutput);
}

PDF2Document::PDF2Document(const DocumentInformation& info, const std::vector<PageSelection>& pages,
                           const Options& options_, const std::wstring& outputPath, std::string& outputText,
                           std::vector<std::wstring>& tempFiles, ProgressMonitor* monitor, DocumentOutputKind kind,
                           bool replaceExisting, std::vector<ConversionWarning>* warnings_)
    : options(options_), warnings(warnings_), documentInfo(info)
{
    tempFiles.clear();
    outputText.clear();
    flowingRtf = kind == DocumentOutputKind::flowingRtf;
    odfOutput = kind == DocumentOutputKind::odfText;
    wordML = kind == DocumentOutputKind::wordprocessingML;
    pptOutput = kind == DocumentOutputKind::presentationML;
    exactLayout = !(flowingRtf || odfOutput || pptOutput);
    marginLeft = options.MarginLeft;
    marginRight = options.MarginRight;
    marginTop = options.MarginTop;
    marginBottom = options.MarginBottom;
    pageNumber = 0;
    try {
        if (pages.empty()) CORVANE_THROW(operationNotAvailable, kDriver);
        if (kind == DocumentOutputKind::drawingExchange) {
            DrawingExchangeSettings entities;
            entities.metric = options.DXFInMillimetres;
            entities.offsetX = options.DXFOffsetX;
            entities.offsetY = options.DXFOffsetY;
            entities.zeroWidth = options.DXFZeroWidthLines;
            entities.joinPaths = options.MiscFlagAD;
            WriteDrawingExchangePages(pages, entities, outputPath, replaceExisting, warnings);
            return;
        }
        fontTrackers = std::make_shared<FontTrackers>();
        Convert(pages, outputPath, outputText, monitor, replaceExisting);
    } catch (const Bast::Errors&) {
        RemoveTempFiles(tempFiles);
        outputText.clear();
        throw;
    } catch (const std::bad_alloc&) {
        RemoveTempFiles(tempFiles);
        outputText.clear();
        CORVANE_THROW(notEnoughMemory, kDriver, {}, {}, Bast::ToWStr(pageNumber));
    } catch (const std::exception& e) {
        RemoveTempFiles(tempFiles);
        outputText.clear();
        CORVANE_THROW(Bast::ErrorInfo::FromStdException(e), kDriver, {}, {}, Bast::ToWStr(pageNumber));
    } catch (...) {
        RemoveTempFiles(tempFiles);
        outputText.clear();
        CORVANE_THROW(unknown, kDriver, Bast::ToWStr(pageNumber));
    }
}

PDF2Document::~PDF2Document() = default;

void PDF2Document::Warn(const std::wstring& text)
{
    if (warnings) warnings->push_back({pageNumber, text});
}

void PDF2Document::StartPage()
{
    frameRun = skipNextPar = strikeOpen = inHyperlink = odfLinkOpen = false;
    blockY = currentY = 200;
    lastWriterKind = 0;
    pendingLead = yOffset = 0;
    bookmarkItem = nullptr;
    frameRunStart = nullptr;
    spaceBeforePos = -1;
    sectionTop = marginTop;
    lastPlainItemY = -1;
    pendingColumnBreak = false;
    wmlParagraphMark = -1;
    wordSectionPos = wmlBody.Position();
    shapeCounter = 2;
    pageBodyStart = 0;
    rotatedTextCount = 0;
    runCharScale = 100;
    runCharExpand = 0;
    pptSlideBody.text.clear();
    if (odfOutput) {
        odfParaStyleCount = odfStyleCounter = 0;
        odfFrame.clear();
        defaultFont.charScale = 100;
        defaultFont.letterSpacing = 0.0;
        columnBreakOffset = 0;
    }
}

void PDF2Document::FitMarginsToContent(const Token* firstItem)
{
    double minX = -1, maxX = 0, minY = -1, maxY = 0;
    const Token* firstText = nullptr;
    for (const Token* t = firstItem; t; t = t->next) {
        if (t->type != textToken || !t->use) continue;
        if (!firstText) firstText = t;
        const double l = std::max(0.0, double(t->x1)), r = std::max(0.0, double(t->x2));
        const double top = std::max(0.0, ItemTop(t)), bottom = std::max(0.0, ItemBottom(t));
        minX = minX < 0 ? l : std::min(minX, l);
        maxX = std::max(maxX, r);
        minY = minY < 0 ? top : std::min(minY, top);
        maxY = std::max(maxY, bottom);
    }
    // A ruled table reaches out to its outer rules, which may lie beyond
    // its text.
    const double textMaxY = maxY;
    if (options.DetectRuledTables && pageContent)
        for (const RuledTable& table : pageContent->ruledTables) {
            const std::vector<int>& ys = table.horizontalLinePositions;
            const std::vector<int>& xs = table.verticalLinePositions;
            if (!table.valid || ys.size() < 2 || xs.size() < 2) continue;
            const auto [x0, x1] = std::minmax_element(xs.begin(), xs.end());
            const auto [y0, y1] = std::minmax_element(ys.begin(), ys.end());
            const double l = std::max(0, *x0), r = std::max(0, *x1), top = std::max(0, *y0), bottom = std::max(0, *y1);
            minX = minX < 0 ? l : std::min(minX, l);
            maxX = std::max(maxX, r);
            minY = minY < 0 ? top : std::min(minY, top);
            maxY = std::max(maxY, bottom);
        }
    if (minX < 0) minX = 0;
    if (minY < 0) minY = 0;
    if (firstText && firstText->colParRegion > 0) minY -= 12;
    // Text close to the page's foot moves the top margin up, unless a
    // table's rules reach further down than the text.
    const double room = std::trunc(pageHeight - maxY);
    if (room < 15 && std::trunc(maxY) == std::trunc(textMaxY)) minY -= 15 - room;
    marginLeft = std::clamp(minX - 1, 0.0, 72.0);
    marginRight = std::clamp(std::trunc(pageWidth) - maxX - 10, 0.0, 72.0);
    marginTop = std::clamp(minY, 1.0, 72.0);
    marginBottom = 1;
    if (marginTop < 10) marginTop = 1;
    sectionTop = marginTop;
}

void PDF2Document::Convert(const std::vector<PageSelection>& pages, const std::wstring& outputPath,
                           std::string& outputText, ProgressMonitor* monitor, bool replaceExisting)
{
    pageCount = pages.size();
    if (options.MarginsMode == 1) {
        marginLeft = marginRight = 0;
        marginTop = marginBottom = 1;
    }
    if (odfOutput || pptOutput) {
        if (outputPath.empty()) CORVANE_THROW(wrongParam, kDriver);
        if (!replaceExisting && Bast::FileDirExists(outputPath)) CORVANE_THROW(fileCreate, kDriver, outputPath);
        package.Open(outputPath);
        if (odfOutput) WriteODFMimetype();
    }
    if (wordML) {
        if (outputPath.empty()) CORVANE_THROW(wrongParam, kDriver);
        if (!replaceExisting && Bast::FileDirExists(outputPath)) CORVANE_THROW(fileCreate, kDriver, outputPath);
        package.Open(outputPath);
    }
    if (options.WriterFlagB) marginLeft = marginRight = 72;
    rtfBody << "\\viewkind1\\viewscale100";
    if (!flowingRtf) {
        if (options.MarginsMode == 1 && (options.WriteHeader || options.WriteFooter))
            rtfBody << "\\margl0\\margr0\\margt" << (options.WriteHeader ? -20 : 0) << "\\margb"
                    << (options.WriteFooter ? -20 : 0);
        else
            rtfBody << "\\margl" << PointsToTwips(marginLeft) << "\\margr" << PointsToTwips(marginRight) << "\\margt-"
                    << PointsToTwips(marginTop) << "\\margb-" << PointsToTwips(marginBottom);
        rtfBody << "\\deftab80\\dntblnsbdb\\expshrtn";
    }
    headerSize = options.HeaderSize;
    footerSize = options.FooterSize;
    DetectHeaderFooter(pages, monitor);
    odfHeaders.assign(pages.size(), std::string());
    odfFooters.assign(pages.size(), std::string());
    // The pages are drawn with the band heights found.
    Options drawOptions = options;
    drawOptions.HeaderSize = headerSize;
    drawOptions.FooterSize = footerSize;
    ProgressReporter reporter(pages.size() > 1 ? monitor : nullptr, 4 * pages.size(), 0);
    progress = &reporter;
    struct Detach {
        ProgressReporter*& p;
        ~Detach() { p = nullptr; }
    } detach{progress};
    DrawSettings settings(drawOptions);
    // The first pass draws the text only: placed images come back as
    // picture items (below), and the painted paths are turned into shapes
    // by a pass of their own (WriteVectorShapes).
    settings.imagesToRaster = false;
    settings.convertVectors = false;
    settings.drawingMode = 0;
    // Placed images become the picture items.
    settings.bitmapTokens = true;
    AsyncPageDrawer drawer(drawOptions, settings, fontTrackers, pages, monitor);
    for (std::size_t k = 0; k < pages.size(); ++k) {
        pageNumber = int(k + 1);
        const PageSelection& entry = pages[k];
        StartPage();
        if (!entry.page) CORVANE_THROW(inconsistency, kDriver, Bast::ToWStr(pageNumber));
        pageWidth = entry.page->GetWidth();
        pageHeight = entry.page->GetHeight();
        if (!(pageWidth <= kMaxPageSize) || !(pageHeight <= kMaxPageSize))
            CORVANE_THROW(outDocCannotFitData, kDriver, Bast::ToWStr(pageNumber));
        std::shared_ptr<Tokenizer> content;
        std::shared_ptr<Draw> pageDrawer;
        drawer.Draw(entry.page, content, pageDrawer);
        if (!content) CORVANE_THROW(inconsistency, kDriver, Bast::ToWStr(pageNumber));
        // Drawing may have turned the page.
        pageWidth = entry.page->GetWidth();
        pageHeight = entry.page->GetHeight();
        std::vector<ConversionArea> areas;
        for (const auto& r : entry.areas) areas.push_back({r.x0, r.y0, r.x1, r.y1});
        content->MarkSelectedTokens(areas);
        reporter.SetProgress(std::int64_t(4 * pageNumber - 3));
        if (pptOutput && pageNumber == 1) {
            slideWidth = pageWidth;
            slideHeight = pageHeight;
        }
        ConvertPage(entry, content, pageDrawer.get());
        RestoreTokenOrder();
        if (pptOutput) WritePPTSlide();
        content->ReleaseTokens();
        widthFontId = 0;
        widthFont.reset();
        widthFace.reset();
        reporter.SetProgress(std::int64_t(4 * pageNumber));
    }
    if (wordML) {
        WriteWMLPackage();
        package.Close();
        return;
    }
    if (odfOutput) {
        WriteODFStylesXML();
        WriteODFContentXML();
        WriteODFManifest();
        package.Close();
        return;
    }
    if (pptOutput) {
        WritePresentationParts();
        package.Close();
        return;
    }
    AssembleRTF(outputPath, outputText, replaceExisting);
}

void PDF2Document::ConvertPage(const PageSelection& entry, const std::shared_ptr<Tokenizer>& content,
                               Draw* pageDrawer)
{
    pageContent = content.get();
    convertingDrawer = pageDrawer && pageDrawer->GetTokenizer() == content ? pageDrawer : nullptr;
    convertingPage = entry.page.get();
    pageNo = int(entry.page->GetPageNo());
    pageShapesWritten = pageShapesLeftOut = 0;
    currentFontId = 0;
    if (options.DetectRuledTables) content->DetectRuledTables(options.WriterFlagR, 0);
    content->RunLayoutPasses(0, options.GetLayoutSettings().layoutPassMode, 1);
    // The tables draw their borders and cell shading themselves: their
    // paths are marked before the page's shapes are collected.
    MarkTablePaths();
    previousY = currentY;
    currentY = blockY = 200;
    if (progress) progress->SetProgress(std::int64_t(4 * pageNumber - 2));
    const int pageW = int(std::trunc(pageWidth)), pageH = int(std::trunc(pageHeight));
    if (odfOutput) {
        GetODFPageLayoutStream() << "<style:page-layout style:name=\"pm" << pageNumber << "\"> \n"
                       << "<style:page-layout-properties fo:margin-top=\"" << int(std::trunc(marginTop)) << "pt\""
                       << " fo:margin-bottom=\"" << int(std::trunc(marginBottom)) << "pt\""
                       << " fo:margin-left=\"" << int(std::trunc(marginLeft)) << "pt\""
                       << " fo:margin-right=\"" << int(std::trunc(marginRight)) << "pt\""
                       << " fo:page-width=\"" << pageW << "pt\" fo:page-height=\"" << pageH << "pt\""
                       << (pageW < pageH ? " style:print-orientation=\"portrait\" /> \n"
                                         : " style:print-orientation=\"landscape\" /> \n")
                       << "</style:page-layout> \n";
    }
    if (options.UseLandscapeForWidePages && pageW > pageH) rtfBody << "\\landscape";
    // Running headers and footers leave the body for the header and footer
    // (from page 2 unless asked for on page 1 too).
    const bool marking = !flowingRtf && !pptOutput && (options.WriteHeader || options.WriteFooter) &&
                         (options.HeaderFooterOnSinglePage || entry.page->GetPageNo() > 1);
    Token* firstItem = content->PrepareWordProcessingLayout(marking, headerTexts, footerTexts);
    content->DetectTextDecorations(firstItem);
    // Paragraph groups: the runs of items of one table index, one kind of
    // line (flowing or not) and one ruled table.
    int group = 0;
    const Token* lastText = nullptr;
    for (Token* t = firstItem; t; t = t->next) {
        if (t->type != textToken) continue;
        if (lastText && (lastText->tableIndex != t->tableIndex || lastText->paragraph != t->paragraph ||
                         lastText->ruledTableIndex != t->ruledTableIndex || lastText->colParRegion != t->colParRegion))
            ++group;
        t->groupId = group;
        lastText = t;
    }
    if (options.MarginsMode == 0 && exactLayout) {
        FitMarginsToContent(firstItem);
        rtfBody << "\\marglsxn" << PointsToTwips(marginLeft) << "\\margrsxn" << PointsToTwips(marginRight)
                << "\\margtsxn-" << PointsToTwips(std::fabs(marginTop)) << "\\margbsxn-"
                << PointsToTwips(std::fabs(marginBottom));
    }
    rtfBody << "\\paperw" << std::min(20 * pageW, 31680) << "\\paperh" << std::min(20 * pageH, 31680);
    if (exactLayout) {
        if (options.WriteHeader && headerSize > 0)
            rtfBody << "\\headery" << 20 * int(std::trunc(std::min(headerSize, 1584.0)));
        if (options.WriteFooter && footerSize > 0)
            rtfBody << "\\footery" << 20 * int(std::trunc(std::min(footerSize, 1584.0)));
    }
    // Overlapping neighbours: a degenerate page is still written, the
    // writers' work being linear in its items.
    int overlaps = 0;
    for (const Token* t = firstItem; t && t->next; t = t->next)
        if (CentreInside(t, t->next) || CentreInside(t->next, t)) ++overlaps;
    if (overlaps > kMaxOverlapPairs)
        Warn(Bast::ToWStr(overlaps) + L" overlapping items; their text is written as it lies");
    if (progress) progress->SetProgress(std::int64_t(4 * pageNumber - 1));
    bookmarkItem = nullptr;
    pendingLead = 0;
    inHyperlink = false;
    const std::string bookmark = "{\\bkmkstart Pg" + std::to_string(pageNumber) + "}{\\bkmkend Pg" +
                                 std::to_string(pageNumber) + "}";
    if (!firstItem && !odfOutput) rtfBody << "\\pard\\sb0\\sl-240" << bookmark;
    const bool wantHeaderFooter = options.HeaderFooterOnSinglePage ||
                                  (entry.page->GetPageNo() > 1 && exactLayout &&
                                   ((options.WriteHeader && headerSize > 0) ||
                                    (options.WriteFooter && footerSize > 0)));
    const bool hasZones = options.AlwaysUseHeaderFooterBands || content->headerFound || content->footerFound;
    const PageStatistics* statistics = pageDrawer ? &pageDrawer->Statistics() : nullptr;
    // Exact RTF puts the page's text in a first paragraph of one exact line,
    // from which its first position is counted. Its properties come ahead of
    // the page's pictures and shapes, whose paragraph it is: after them some
    // readers would start a paragraph of its own.
    if (firstItem && !odfOutput && !flowingRtf && !pptOutput && !wordML) {
        bool text = false;
        for (const Token* t = firstItem; t && !text; t = t->next) text = t->use && t->type == textToken;
        if (text) rtfBody << "\\pard\\sb0\\sl-240";
    }
    // Without pictures (NoPictures, PlainLayout) the page keeps its text,
    // and its lines and fills as shapes when VectorShapes asks for them.
    const bool noPictures = PicturesLeftOut();
    if (!pptOutput && !flowingRtf && !options.TextOnly && !noPictures) {
        PicturePage(*entry.page, statistics, firstItem, !odfOutput && wantHeaderFooter && hasZones);
    } else {
        pictureFlags.backgroundPicture = pictureInHeader = false;
        pagePicture = ByteBuffer();
        pictureRegions.clear();
        vectorShapesOn = options.WriteVectorGraphics && !options.TextOnly;
    }
    // The text alone: the page's pictures take no part either.
    if (options.TextOnly || noPictures)
        for (Token* t = firstItem; t; t = t->next)
            if (t->type == bitmapToken || t->type == vgPictureToken) t->use = false;
    // A page that painted no path has no shapes to look for.
    const bool vectorShapes = vectorShapesOn && !pictureFlags.backgroundPicture && (!statistics || statistics->pathElements > 0);
    // In flow the page's shapes are ordered first: the header and footer
    // take the shapes of their zones.
    const bool shapesFlow = !odfOutput && !pptOutput && vectorShapes && ShapesByParagraph();
    if (shapesFlow) WriteVectorShapes(*entry.page);
    // The RTF groups (the packages have header and footer parts).
    const bool rtfGroups = !odfOutput && !wordML && !pptOutput;
    if (rtfGroups && wantHeaderFooter && !hasZones) rtfBody << "\n{\\header }\n{\\footer }";
    if (rtfGroups && wantHeaderFooter && hasZones) WriteHeaderFooterGroups(firstItem);
    if (wordML) {
        // The page's header and footer parts, referenced by its sections.
        wmlPageSections = 0;
        headerRelId = footerRelId = -1;
        if (wantHeaderFooter) WriteWMLHeaderFooterParts(firstItem, hasZones);
        if (vectorShapes && !shapesFlow) WriteVectorShapes(*entry.page);
    } else if (!odfOutput && !pptOutput && vectorShapes && !shapesFlow) {
        WriteVectorShapes(*entry.page);
    }
    if (odfOutput && marking && hasZones && pageNumber >= 1 && std::size_t(pageNumber) <= odfHeaders.size()) {
        WriteHeaderFooterGroups(firstItem);
        odfHeaders[std::size_t(pageNumber - 1)] = odfPageHeader;
        odfFooters[std::size_t(pageNumber - 1)] = odfPageFooter;
    }

    WritePageItems(firstItem, !odfOutput && wantHeaderFooter && hasZones);
    if (wordML) {
        // The page's section: a paragraph of its own between pages, the
        // body's closing properties after the last page.
        if (std::size_t(pageNumber) < pageCount) {
            WriteMSWordSectionBreak(-1, true);
        } else {
            if (!wmlPendingDrawings.Empty()) {
                wmlBody << "   <w:p>\n" << wmlPendingDrawings.text << "   </w:p>\n";
                wmlPendingDrawings.text.clear();
            }
            finalSectionProperties = WMLSectionProperties(-1);
            const std::string open = "     <w:sectPr>";
            finalSectionProperties.replace(0, open.size(), "  <w:sectPr>");
        }
        // What the shared writers put into the RTF body is not used.
        rtfBody.text.clear();
        pageContent = nullptr;
        return;
    }
    if (!flowingRtf) {
        if (odfOutput) {
            if (odfParaStyleCount == 0) {
                WriteODFParagraphStyle("");
                WriteODFParagraph("");
            }
        } else {
            // A page of pictures alone has started no paragraph.
            if (firstItem && !bookmarkItem && !pptOutput) rtfBody << "\\pard";
            // No break after the last page: it would open an empty page.
            if (std::size_t(pageNumber) < pageCount)
                rtfBody << RTFPageBreak(int(std::trunc(pageHeight - currentY / 20.0 - marginTop)));
        }
    }
    pageContent = nullptr;
}

void PDF2Document::WriteVectorShapes(Page& page)
{
    // The borders and shading of the tables the table writer draws are
    // not drawn a second time.
    auto rules = std::make_unique<TableRuleGrid>();
    rules->SetCellShading(options.TablePostPass);
    if (pageContent)
        for (std::size_t k = 0; k < pageContent->ruledTables.size(); ++k)
            if (TableFitsRows(int(k))) rules->Add(pageContent->ruledTables[k]);
    pageShapes = ShapeRecords();
    std::size_t dropped = 0;
    try {
        if (convertingDrawer) {
            // The page's drawer turns its painted paths into shapes: fills
            // keep their holes, strokes are cut by the clip.
            Tokenizer& content = *convertingDrawer->GetTokenizer();
            const std::size_t leftOut = convertingDrawer->ShapesLeftOut();
            convertingDrawer->DrawShapesPass(nullptr);
            pageShapes = ShapeRecords(std::exchange(content.shapes, std::make_shared<ShapeList>()));
            content.currentShape = ShapeIterator(content.shapes, content.shapes->end());
            content.shapesTop = -1;
            if (convertingDrawer->ShapesLeftOut() > leftOut)
                Warn(L"the page has more than " + Bast::ToWStr(int(Draw::kMaxShapeRecords)) +
                     L" shape records; the others are left out");
        } else {
            ShapeRecorder recorder(pageShapes);
            const std::shared_ptr<TrivialDrawer> drawer = page.CreateTrivialDrawer(false, true, &recorder);
            drawer->SetReportFills(true);
            drawer->Draw(nullptr);
            for (const std::wstring& w : drawer->Warnings()) Warn(w);
            if (recorder.LeftOutCount() > 0)
                Warn(L"the page has more than " + Bast::ToWStr(int(ShapeRecorder::kMaxRecords)) +
                     L" shape records; the others are left out");
            dropped = recorder.DroppedCount();
        }
    } catch (const Bast::Errors& e) {
        const std::string code = e.LastCode();
        if (code == "Bast::aborted" || code == "Morx::aborted" || code == "Bast::notEnoughMemory" ||
            code == "Morx::notEnoughMemory")
            throw;
        Warn(L"the page's vector graphics could not be read; they are left out: " + e.ToString(true));
        pageShapes = ShapeRecords();
        return;
    }
    shapeRules = rules->Empty() ? nullptr : std::move(rules);
    WritePageShapes(shapeRules.get(), dropped);
}

void PDF2Document::WritePageShapes(const TableRuleGrid* rules, std::size_t droppedBefore)
{
    ClearShapeBands();
    const bool inFlow = !odfOutput && ShapesByParagraph();
    if (inFlow) {
        // What the tables draw is left to them.
        if (!pageShapes.Empty()) pageShapes = WithoutTableRules(pageShapes, rules);
        shapes = pageShapes.Empty() ? ShapeIterator() : pageShapes.First();
        if (!pageShapes.Empty()) {
            SortShapesByYMin(shapes);
            SeparateAndSortShapesByZord(shapes, shapeBands);
        }
        shapeWriter.reset();
        shapesDropped = droppedBefore;
        shapesInFlow = true;
        return;
    }
    shapes = pageShapes.Empty() ? ShapeIterator() : pageShapes.First();
    shapeWriter = std::make_unique<WordMLShapes>(wordML ? WordMLShapes::Form::vml : WordMLShapes::Form::rtf, rules);
    shapeTextWritten = 0;
    shapesDropped = droppedBefore;
    shapesInFlow = inFlow;
    if (!inFlow) FinishPageShapes();
}

namespace {

// Writes the objects from shapes on while filter lets them, each stacked by
// its drawing order.
template <class Filter>
void WriteShapeObjects(ShapeIterator& shapes, WordMLShapes& out, Filter&& filter)
{
    while (!shapes.IsEnd() && filter(shapes)) {
        out.SetDrawingOrder(shapes.Validate().zord);
        SendShapeObject(shapes, out);
    }
}

}  // namespace

void PDF2Document::WriteShapesAbove(int limit, const Token* anchor)
{
    if (shapesInFlow) {
        const double c = std::round(sectionTop * 20);
        TextOut runs;
        while (!shapes.IsEnd() && !shapeBands.empty() && limit > shapeBands.front().top - c) {
            WriteShapes(shapes, -1, int(std::trunc(shapeBands.front().bottom)), wordML, runs, pictureFlags.backgroundPicture, 0,
                        anchor);
            shapeBands.pop_front();
        }
        InsertPendingDrawings(runs);
        return;
    }
    if (!shapeWriter) return;
    const double c = std::round(sectionTop * 20);
    while (!shapes.IsEnd() && !shapeBands.empty() && limit > shapeBands.front().top - c) {
        const double bottom = std::trunc(shapeBands.front().bottom);
        WriteShapeObjects(shapes, *shapeWriter, [&](const ShapeIterator& at) { return GetGroupYMin(at) <= bottom; });
        shapeBands.pop_front();
    }
    const std::string& text = shapeWriter->Text();
    if (text.size() <= shapeTextWritten) return;
    const std::string_view added = std::string_view(text).substr(shapeTextWritten);
    if (wordML)
        wmlPendingDrawings << added;
    else
        rtfBody << added;
    shapeTextWritten = text.size();
}

void PDF2Document::InsertPendingDrawings(const TextOut& runs)
{
    if (runs.Empty()) return;
    // The runs stand by the paragraph just written, as RTF shapes do; after
    // a table they wait for the next paragraph.
    if (wmlBody.EndsWith("   </w:p>\n"))
        AppendToWMLParagraph(runs.text);
    else
        wmlPendingDrawings << runs.text;
}

void PDF2Document::FinishPageShapes()
{
    if (shapesInFlow) {
        TextOut runs;
        if (!shapes.IsEnd()) WriteShapes(shapes, -1, -1, wordML, runs, false, 0);
        InsertPendingDrawings(runs);
        ClearShapeBands();
        if (shapesDropped > 0)
            Warn(Bast::ToWStr(int(shapesDropped)) + L" shapes with points that are not finite left out");
        if (pageShapesLeftOut > 0)
            Warn(L"the page has more than " + Bast::ToWStr(int(kMaxShapes)) + L" shapes; the others are left out");
        shapesInFlow = false;
        ReleasePageData();
        return;
    }
    if (!shapeWriter) return;
    WriteShapeObjects(shapes, *shapeWriter, [](const ShapeIterator&) { return true; });
    ClearShapeBands();
    const std::size_t dropped = shapesDropped + shapeWriter->DroppedCount();
    if (dropped > 0) Warn(Bast::ToWStr(int(dropped)) + L" shapes with points that are not finite left out");
    if (shapeWriter->LeftOutCount() > 0)
        Warn(L"the page has more than " + Bast::ToWStr(int(WordMLShapes::kMaxShapes)) +
             L" shapes; the others are left out");
    // In flow the rest follows the page's last paragraph; otherwise the
    // page's shapes are placed with its pictures.
    const std::string rest = shapeWriter->Text().substr(std::min(shapeTextWritten, shapeWriter->Text().size()));
    if (wordML)
        wmlPendingDrawings << rest;
    else if (shapesInFlow)
        rtfBody << rest;
    else
        pageVectorShapes = rest;
    shapeWriter.reset();
    // The page's records go with it.
    ReleasePageData();
}

void PDF2Document::ReleasePageData()
{
    ClearShapeBands();
    shapeRules.reset();
    shapes = ShapeIterator();
    pageShapes = ShapeRecords();
}

void PDF2Document::PrepareItem(const Token* item)
{
    groupLeft = item->x1;
    groupRight = item->x2;
    for (const Token* g = item; g && g->use && g->type == textToken && g->groupId == item->groupId; g = g->next) {
        groupLeft = std::min(groupLeft, double(g->x1));
        groupRight = std::max(groupRight, double(g->x2));
    }
}

void PDF2Document::WritePageItems(Token* firstItem, bool zonedHeaderFooter)
{
    const std::string bookmark = "{\\bkmkstart Pg" + std::to_string(pageNumber) + "}{\\bkmkend Pg" +
                                 std::to_string(pageNumber) + "}";
    // RTF: picture items become picture shapes and, in exact RTF, rotated
    // text becomes text shapes, all placed on the page; they go in front of
    // the page's paragraphs so that they anchor to this page.
    const bool placeShapes = !odfOutput && !pptOutput;
    pageBodyStart = rtfBody.Position();
    const long long odfPageStart = odfBody.Position();
    bool odfPageStarted = false;
    std::vector<Token*> rotated;
    if (!flowingRtf)
        for (Token* t = firstItem; t; t = t->next)
            if (t->use && t->type == textToken && !t->IsUpright() && GetTokenTextSize(t) > 0) {
                rotated.push_back(t);
                t->use = false;
            }
    // The turned text the layout set aside from the page's flow (not
    // selected, so it keeps its selection state).
    rotatedTextCount = int(rotated.size());
    if (!flowingRtf && pageContent)
        for (const TurnedLine& line : pageContent->TurnedTextLines())
            rotated.insert(rotated.end(), line.tokens.begin(), line.tokens.end());
    contentLeft = contentRight = 0;
    bool anyText = false;
    for (const Token* t = firstItem; t; t = t->next) {
        if (!t->use || t->type != textToken) continue;
        contentLeft = anyText ? std::min(contentLeft, double(t->x1)) : double(t->x1);
        contentRight = anyText ? std::max(contentRight, double(t->x2)) : double(t->x2);
        anyText = true;
    }
    flowLeft = marginLeft;
    flowRight = pageWidth - marginRight;
    regionWriting = columnWriting = 0;
    // The paragraphs of every column of every multi-column region end where
    // their lines say, before any of the page's text is written.
    if (pageContent)
        for (int region = 1; region < int(pageContent->colParRegions.size()); ++region)
            for (int c = 1; c <= pageContent->GetColParColNum(region); ++c)
                MarkColumnParagraphEnds(firstItem, c, region);
    const std::size_t tableCount = pageContent ? pageContent->ruledTables.size() : 0;
    std::vector<char> tableDone(tableCount, 0);
    // A table that cannot be written as a table gives its items back to
    // the other writers.
    auto releaseTable = [&](int index) {
        for (Token* t = firstItem; t; t = t->next)
            if (t->ruledTableIndex == index) t->ruledTableIndex = -1;
    };
    lastPlainItemY = lastColumnItemY = -1;
    PagePictures pictures;
    // RTF and WordprocessingML pictures are written where the loop meets
    // them, after the shapes below them; the others with the page's frames.
    const bool loopPictures = placeShapes && !flowingRtf && !pictureFlags.backgroundPicture;
    Token* item = firstItem;
    while (item) {
        if (loopPictures && item->use && item->type == bitmapToken) WriteLoopPicture(item, zonedHeaderFooter, pictures);
        if (!item->use || item->type != textToken) {
            item = item->next;
            continue;
        }
        if (odfOutput && !odfPageStarted) {
            // An ODF page's text starts below a line of 10 points, the lead
            // every position below is counted from (as the exact RTF
            // page's first line); the page's picture frames go into it.
            WriteODFParagraphStyle("fo:margin-top=\"0.00pt\" fo:line-height=\"10.00pt\"");
            WriteODFParagraph("");
            previousY = currentY;
            odfPageStarted = true;
        }
        if (!odfOutput && !bookmarkItem) {
            // The page's first paragraph (written ahead of its pictures)
            // holds the first text.
            if (!flowingRtf && !pptOutput && !wordML) previousY = currentY;
            rtfBody << bookmark;
            bookmarkItem = item;
        }
        WriteInlinePictureRegions(item);
        if (pptOutput) {
            // A block of flowing lines, in a column or not, is a text box
            // of its own; the other items, tables too, each a text box
            // where it stood.
            Token* done = nullptr;
            if (item->colParRegion > 0 && item->ruledTableIndex < 0) {
                lastColumnItemY = item->groupId;
                done = WriteColumnRegionBlock(item, 0, 0, 1, 0);
            } else if (item->paragraph && item->colParRegion == 0 && item->ruledTableIndex < 0) {
                lastColumnItemY = item->groupId;
                done = WriteFlowingParagraph(item, false, false, 0, 1, 0);
            } else {
                lastPlainItemY = item->groupId;
                done = WritePositionedText(item, false, 0, 1, false);
            }
            item = done && done != item->previous ? done->next : item->next;
            continue;
        }
        const int table = item->ruledTableIndex;
        if (table >= 0 && std::size_t(table) < tableCount) {
            if (tableDone[std::size_t(table)]) {
                item = item->next;
                continue;
            }
            tableDone[std::size_t(table)] = 1;
            if (!TableFitsRows(table)) {
                Warn(L"a table of " +
                     Bast::ToWStr(int(pageContent->ruledTables[std::size_t(table)].verticalLinePositions.size()) - 1) +
                     L" columns is wider than a row can hold; its text is written as it lies");
                releaseTable(table);
            } else {
                Token* done = MSWordTable(item, wordML ? 1 : 0);
                if (done == item) {
                    item = item->next;
                    continue;
                }
                releaseTable(table);
            }
        }
        PrepareItem(item);
        Token* done = nullptr;
        if (item->colParRegion > 0) {
            lastColumnItemY = item->groupId;
            done = WriteColumnRegionBlock(item, 0, 0, 0, wordML ? 1 : 0);
        } else if (!item->paragraph) {
            lastPlainItemY = item->groupId;
            done = flowingRtf ? WriteRTFGridRows(item) : WritePositionedText(item, false);
        } else {
            lastColumnItemY = item->groupId;
            done = WriteFlowingParagraph(item, false, false, 0, 0, wordML ? 1 : 0);
            if (!done) break;
        }
        Token* next = done ? done->next : nullptr;
        // A writer that consumed nothing must not hold the loop.
        if (done == item->previous) next = item->next;
        const Token* written = item;
        item = next;
        // In flow, the bands of shapes the text has now passed.
        WriteShapesAbove(currentY + 100, written);
    }
    WriteInlinePictureRegions(nullptr);
    FinishPageShapes();
    if (placeShapes && wordML) {
        // Text boxes and pictures are placed on the page; they go into the
        // page's first paragraph, or wait for the page's section paragraph.
        const int fontBefore = currentFontId;
        PlacePagePicture();
        WriteRotatedText(rotated);
        if (!pictureFlags.backgroundPicture) WritePictureItems(firstItem, pictures);
        currentFontId = fontBefore;
        for (Token* t : rotated) t->use = true;
        const std::size_t from = std::size_t(std::clamp(wordSectionPos, 0LL, wmlBody.Position()));
        const std::string marker = "   <w:p>\n";
        std::size_t at = wmlBody.text.compare(from, marker.size(), marker) == 0
                             ? from
                             : wmlBody.text.find("\n" + marker, from);
        if (!wmlPendingDrawings.Empty() && at != std::string::npos) {
            if (wmlBody.text[at] == '\n') ++at;
            const std::size_t head = wmlBody.text.find("\n    </w:pPr>\n", at);
            const std::size_t end = wmlBody.text.find("\n   </w:p>\n", at);
            const std::size_t insert = head != std::string::npos && head < end ? head + 14 : at + marker.size();
            wmlBody.InsertAt(static_cast<long long>(insert), wmlPendingDrawings.text);
            wmlPendingDrawings.text.clear();
        }
    } else if (odfOutput || pptOutput) {
        // Pictures and turned text, each a frame where it stood (the
        // page's picture holds the pictures).
        if (!pictureFlags.backgroundPicture) WritePictureItems(firstItem, pictures);
        WriteRotatedText(rotated);
        for (std::size_t k = 0; k < std::size_t(rotatedTextCount); ++k) rotated[k]->use = true;
        if (odfOutput) PlaceODFPictureFrames(odfPageStart);
    } else if (placeShapes) {
        const long long shapesStart = rtfBody.Position();
        PlacePagePicture();
        rtfBody << pageVectorShapes;
        pageVectorShapes.clear();
        const int fontBefore = currentFontId;
        currentFontId = 0;
        WriteRotatedText(rotated);
        if (!pictureFlags.backgroundPicture) WritePictureItems(firstItem, pictures);
        currentFontId = fontBefore;
        for (std::size_t k = 0; k < std::size_t(rotatedTextCount); ++k) rotated[k]->use = true;
        if (rtfBody.Position() > shapesStart) {
            const std::string placed = rtfBody.text.substr(std::size_t(shapesStart));
            rtfBody.SeekBack(placed.size());
            rtfBody.InsertAt(pageBodyStart, placed);
        }
    }
    rotatedTextCount = 0;
}

void PDF2Document::AssembleRTF(const std::wstring& outputPath, std::string& outputText, bool replaceExisting)
{
    rtfBody << "}\n";
    std::ostringstream head;
    head.imbue(std::locale::classic());
    WriteRTFHeader(head, flowingRtf, fontTrackers);
    if (head.fail()) CORVANE_THROW(fileIO, kDriver, outputPath);
    if (outputPath.empty()) {
        outputText = head.str();
        outputText += rtfBody.text;
    } else {
        File file(outputPath, false, false, replaceExisting);
        const std::string h = head.str();
        file.Write(h.data(), h.size());
        file.Write(rtfBody.text.data(), rtfBody.text.size());
        file.Close();
    }
    rtfBody.text.clear();
}

}  // namespace Corvane::Morx
