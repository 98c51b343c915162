/*
 * Turns queued page images into a PDF 1.4 file. AddPage puts an image on the queue; a Work thread
 * compresses it without the lock, then waits its turn to append the page's three objects. Finish
 * waits until nothing is in flight, joins the threads and appends the catalog, page tree,
 * cross-reference table and trailer. While the workers run, one mutex guards the queue, the
 * counters, the write position and the offsets, and one condition variable announces changes to
 * them. Objects need not lie in number order, since the table records where each one starts.
 */
#include "Qira/Main/PrintPdfWriter.h"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <exception>
#include <new>

#include "Qira/Common/Common.h"
#include "Qira/Common/MessagesLogger.h"
#include "varn/cos/Object.h"
#include "varn/cos/Writer.h"
#include "varn/cos/filters/Flate.h"
#include "varn/io/SafeSave.h"

namespace Corvane::Qira {

namespace {

constexpr const char* kWriter = "Corvane::Qira::PrintPdfWriter";
constexpr const char* kAddPage = "Corvane::Qira::PrintPdfWriter::AddPage";
constexpr const char* kFinish = "Corvane::Qira::PrintPdfWriter::Finish";

// The objects of page index i (0-based); 1 is the catalog, 2 the page tree.
constexpr std::uint64_t PageObject(int i) { return 3 + 3 * std::uint64_t(i); }
// Page 0 has objects 3, 4 and 5, page 1 has 6, 7 and 8; fixed numbers let an object be referred to
// before it is written.
constexpr std::uint64_t ContentObject(int i) { return PageObject(i) + 1; }
constexpr std::uint64_t ImageObject(int i) { return PageObject(i) + 2; }

// PDF number text, the same whatever the locale.
std::string Number(double value) { return Varn::COS::Object(value).Text(); }

Varn::COS::ObjectPtr Ref(std::uint64_t number) { return Varn::COS::NewObject(Varn::COS::ObjID(number, 0)); }

Varn::COS::ObjectPtr Int(std::int64_t value) { return Varn::COS::NewObject(value); }

// Rethrows the exception being handled to sort it by type, so it may only be called inside a catch
// block; elsewhere the bare throw ends the program. bad_alloc has to be caught before its base
// std::exception.
Bast::Errors CurrentFailure(const char* function)
{
    try {
        throw;
    } catch (const Bast::Errors& e) {
        return e;
    } catch (const std::bad_alloc&) {
        return Bast::Errors(Bast::ToErrorInfo(Bast::notEnoughMemory), function, __LINE__);
    } catch (const std::exception& e) {
        return Bast::Errors(Bast::ErrorInfo::FromStdException(e), function, __LINE__);
    } catch (...) {
        return Bast::Errors(ToErrorInfo(ERR_UNKNOWN), function, __LINE__);
    }
}

}  // namespace

PrintPdfWriter::PrintPdfWriter(const QString& path, const QSizeF& paper, const QRectF& printable, bool grey,
                               int workers)
    : paper(paper), printable(printable), grey(grey), maxInFlight(std::max(1, workers))
{
    // Negated comparisons also turn away NaN, for which every comparison is false.
    if (!(paper.width() > 0) || !(paper.height() > 0) || !(printable.width() > 0) || !(printable.height() > 0))
        CORVANE_THROW(ERR_WRONG_PARAM, kWriter);
    save = std::make_unique<Varn::IO::SafeSave>(QStringToWString(path));
    // A binary comment after the header marks the file as binary.
    Put("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    // Slots 0 to 2 are the table's free entry, the catalog and the page tree; the last two are
    // filled in by Finish.
    offsets.assign(3, 0);
    // The threads start last because they use the file, the position and the offsets set up above.
    for (int i = 0; i < maxInFlight; ++i) threads.emplace_back([this] { Work(); });
}

PrintPdfWriter::~PrintPdfWriter()
{
    // After an explicit Finish, even one that raised, there is nothing left to do here. Otherwise
    // the threads must still be joined, and no exception may leave the destructor.
    if (finished) return;
    try {
        Finish();
    } catch (...) {
        LogMessage(LOG_AT(kFinish), ErrorsToQString(CurrentFailure(kFinish)));
    }
}

int PrintPdfWriter::DefaultWorkers()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // One worker is the fallback when the affinity cannot be read; 16 usable processors give 4.
    int cpus = 1;
    if (sched_getaffinity(0, sizeof(set), &set) == 0) cpus = CPU_COUNT(&set);
    return std::clamp(cpus, 1, 4);
}

std::string PrintPdfWriter::PageContent(const QSizeF& paper, const QRectF& printable, const QSize& image)
{
    const double scale = std::min(printable.width() / image.width(), printable.height() / image.height());
    const double w = image.width() * scale, h = image.height() * scale;
    const double x = printable.x() + (printable.width() - w) / 2;
    const double top = printable.y() + (printable.height() - h) / 2;
    // PDF measures y upwards from the bottom edge, the printable area downwards from the top.
    // Paper 600 x 800, printable area 500 x 700 at (10, 20) and a 1000 x 1000 image give scale
    // 0.5, x 10, top 120 and y 800 - 120 - 500 = 180.
    const double y = paper.height() - top - h;
    return "q " + Number(w) + " 0 0 " + Number(h) + " " + Number(x) + " " + Number(y) + " cm /Im0 Do Q";
}

void PrintPdfWriter::AddPage(const QImage& image) { AddPage(image, paper, printable); }

void PrintPdfWriter::AddPage(const QImage& image, const QSizeF& pagePaper, const QRectF& pagePrintable)
{
    if (!(pagePaper.width() > 0) || !(pagePaper.height() > 0) || !(pagePrintable.width() > 0) ||
        !(pagePrintable.height() > 0) || !std::isfinite(pagePaper.width()) || !std::isfinite(pagePaper.height()))
        CORVANE_THROW(ERR_WRONG_PARAM, kAddPage);
    // GreyRow and Compress step through rows at three bytes per pixel, so no other format may
    // reach them.
    if (image.isNull() || image.format() != QImage::Format_RGB888)
        CORVANE_THROW(ERR_WRONG_PARAM, kAddPage, Bast::ToWStr(int(image.format())));
    std::unique_lock lock(mutex);
    if (finished) CORVANE_THROW(ERR_INCONSISTENCY, kAddPage);
    const std::int64_t bytes = image.sizeInBytes();
    // One image always goes; more only within the budget.
    changed.wait(lock, [&] {
        // With 60 MiB images two are held and a third waits, even if more workers are free. A
        // failure ends the wait too, so that it is raised here.
        return failed || inFlight == 0 || (inFlight < maxInFlight && heldBytes + bytes <= kMaxHeldBytes);
    });
    if (failed) throw failure;
    queue.push_back({pageCount++, image, pagePaper, pagePrintable});
    ++inFlight;
    heldBytes += bytes;
    // Idle workers, workers waiting for their turn and the caller share this condition variable,
    // so waking just one could wake the wrong one.
    changed.notify_all();
}

void PrintPdfWriter::Work()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [this] { return stopping || !queue.empty(); });
            // An empty queue here means stopping is set; jobs still queued are taken first.
            if (queue.empty()) return;
            job = std::move(queue.front());
            queue.pop_front();
        }
        std::string data;
        Bast::Errors error;
        bool ok = true;
        bool asGrey = grey;
        // An exception leaving a thread function would end the process, so it is kept in error
        // until the lock is held.
        try {
            data = Compress(job.image, grey, asGrey);
        } catch (...) {
            error = CurrentFailure(kAddPage);
            ok = false;
        }
        std::unique_lock lock(mutex);
        // Pages go into the file in their order.
        changed.wait(lock, [&] { return nextToWrite == job.index; });
        // After a failure later pages write nothing, but still pass through their turn.
        if (ok && !failed) {
            try {
                WritePage(job, asGrey, std::move(data));
            } catch (...) {
                error = CurrentFailure(kAddPage);
                ok = false;
            }
        }
        // Turns follow page order, so the failure kept is that of the earliest failing page.
        if (!ok && !failed) {
            failed = true;
            failure = error;
        }
        // The size must be read before the image is let go on the next line.
        heldBytes -= job.image.sizeInBytes();
        job.image = QImage();
        // Advanced for failed pages as well; otherwise the workers holding later pages would wait
        // forever.
        ++nextToWrite;
        --inFlight;
        changed.notify_all();
    }
}

bool PrintPdfWriter::GreyRow(const uchar* rgb, int width, uchar* grey)
{
    // For width 0 the bytes - 1 below would wrap round to a huge length.
    if (width <= 0) return true;
    const std::size_t bytes = std::size_t(width) * 3;
    // A row of one value throughout (white margins, mostly).
    if (std::memcmp(rgb, rgb + 1, bytes - 1) == 0) {
        std::memset(grey, rgb[0], std::size_t(width));
        return true;
    }
    // Branch-free: the differences of every pixel gathered, checked once.
    unsigned diff = 0;
    for (int x = 0; x < width; ++x, rgb += 3) {
        // XOR is zero only for equal values: a pixel 10, 10, 12 leaves 10 ^ 12 = 6 in diff, and no
        // later pixel can clear it.
        diff |= unsigned(rgb[0] ^ rgb[1]) | unsigned(rgb[0] ^ rgb[2]);
        grey[x] = rgb[0];
    }
    return diff == 0;
}

std::string PrintPdfWriter::Compress(const QImage& image, bool grey, bool& wroteGrey)
{
    const int w = image.width(), h = image.height();
    const std::size_t row = std::size_t(w) * 3;
    std::string line(std::size_t(w), '\0');
    uchar* out = reinterpret_cast<uchar*>(line.data());
    if (grey) {
        // Qt's grey: (11 r + 16 g + 5 b) / 32.
        Varn::COS::Filter::FlateEncoder encoder(1);
        for (int y = 0; y < h; ++y) {
            const uchar* p = image.constScanLine(y);
            // The weights add up to 32, so white stays 255; pure red becomes 255 * 11 / 32 = 87.
            for (int x = 0; x < w; ++x, p += 3) out[x] = uchar((p[0] * 11 + p[1] * 16 + p[2] * 5) / 32);
            encoder.Add(out, line.size());
        }
        wroteGrey = true;
        return encoder.Finish();
    }
    // A page without colour (text, say) goes in grey, the same pixels in a
    // third of the data. The rows are checked before anything is compressed,
    // so a page with colour low down is not compressed twice.
    int y = 0;
    while (y < h && GreyRow(image.constScanLine(y), w, out)) ++y;
    if (y == h) {
        Varn::COS::Filter::FlateEncoder encoder(1);
        for (y = 0; y < h; ++y) {
            // The check above left only its last row in out, so each row is copied again; the
            // result is known to be true.
            GreyRow(image.constScanLine(y), w, out);
            encoder.Add(out, line.size());
        }
        wroteGrey = true;
        return encoder.Finish();
    }
    wroteGrey = false;
    Varn::COS::Filter::FlateEncoder encoder(1);
    // Rows may carry padding, as when 5 pixels take 15 bytes in a 16-byte line. Padding must not
    // get into the data, so only unpadded images go in one piece.
    if (std::size_t(image.bytesPerLine()) == row) {
        encoder.Add(image.constBits(), row * std::size_t(h));
    } else {
        for (int y = 0; y < h; ++y) encoder.Add(image.constScanLine(y), row);
    }
    return encoder.Finish();
}

void PrintPdfWriter::Put(const std::string& bytes)
{
    save->GetStream()->PutChars(position, bytes);
    position += std::int64_t(bytes.size());
}

// The offset is taken before the "n 0 obj" line, where the cross-reference entry must point.
// position is handed to the writer and taken back, so that Put carries on right after the object.
void PrintPdfWriter::Write(Varn::COS::Writer& writer, std::uint64_t number, const Varn::COS::Object& object)
{
    if (offsets.size() <= number) offsets.resize(number + 1, 0);
    offsets[number] = position;
    Put(std::to_string(number) + " 0 obj\n");
    writer.SetStreamPos(position);
    writer.Write(object);
    position = writer.GetStreamPos();
    Put("\nendobj\n");
}

void PrintPdfWriter::WritePage(const Job& job, bool asGrey, std::string data)
{
    const int index = job.index;
    const QImage& image = job.image;
    // These locals hide the members of the same names: the page's own paper counts, not the
    // constructor's.
    const QSizeF& paper = job.paper;
    const QRectF& printable = job.printable;
    using namespace Varn::COS;
    Writer writer(4, save->GetStream());

    Object picture;
    picture.MakeStream(std::move(data));
    Dictionary& d = picture.GetDictionary();
    d.Set("Type", NewName("XObject"));
    d.Set("Subtype", NewName("Image"));
    d.Set("Width", Int(image.width()));
    d.Set("Height", Int(image.height()));
    // Must agree with what Compress produced: one byte per pixel for grey, three for RGB.
    d.Set("ColorSpace", NewName(asGrey ? "DeviceGray" : "DeviceRGB"));
    d.Set("BitsPerComponent", Int(8));
    d.Set("Filter", NewName("FlateDecode"));
    Write(writer, ImageObject(index), picture);

    Object content;
    content.MakeStream(PageContent(paper, printable, image.size()));
    Write(writer, ContentObject(index), content);

    Object page;
    page.MakeDictionary();
    Dictionary& p = page.GetDictionary();
    p.Set("Type", NewName("Page"));
    // Object 2 does not exist yet; Finish writes it once the number of pages is known.
    p.Set("Parent", Ref(2));
    ObjectPtr box = NewArray();
    for (double v : {0.0, 0.0, paper.width(), paper.height()}) box->GetArray().PushBack(NewObject(v));
    p.Set("MediaBox", box);
    ObjectPtr xobjects = NewDictionary();
    // The name has to match the /Im0 that PageContent draws.
    xobjects->GetDictionary().Set("Im0", Ref(ImageObject(index)));
    ObjectPtr resources = NewDictionary();
    resources->GetDictionary().Set("XObject", xobjects);
    p.Set("Resources", resources);
    p.Set("Contents", Ref(ContentObject(index)));
    Write(writer, PageObject(index), page);
}

void PrintPdfWriter::Finish()
{
    {
        std::unique_lock lock(mutex);
        if (finished) CORVANE_THROW(ERR_INCONSISTENCY, kFinish);
        // Pages in flight must be done before stopping is set; from then on a worker finding the
        // queue empty returns.
        changed.wait(lock, [this] { return inFlight == 0; });
        stopping = true;
        finished = true;
    }
    changed.notify_all();
    // Once the threads are joined, the shared state is used below without the lock.
    for (std::thread& t : threads) t.join();
    threads.clear();
    if (failed) {
        save.reset();  // the target stays as it was
        throw failure;
    }
    using namespace Varn::COS;
    try {
        Writer writer(4, save->GetStream());
        Object catalog;
        catalog.MakeDictionary();
        catalog.GetDictionary().Set("Type", NewName("Catalog"));
        catalog.GetDictionary().Set("Pages", Ref(2));
        Write(writer, 1, catalog);
        Object pages;
        pages.MakeDictionary();
        ObjectPtr kids = NewArray();
        for (int i = 0; i < nextToWrite; ++i) kids->GetArray().PushBack(Ref(PageObject(i)));
        pages.GetDictionary().Set("Type", NewName("Pages"));
        pages.GetDictionary().Set("Kids", kids);
        pages.GetDictionary().Set("Count", Int(nextToWrite));
        Write(writer, 2, pages);

        const std::int64_t xref = position;
        // The number after the last page's objects equals the table's size with entry 0: two pages
        // use objects up to 8, giving 9.
        const std::size_t count = std::size_t(PageObject(nextToWrite));
        offsets.resize(count, 0);
        std::string table = "xref\n0 " + std::to_string(count) + "\n0000000000 65535 f \n";
        char entry[32];
        for (std::size_t n = 1; n < count; ++n) {
            // Each entry must be exactly 20 bytes, including the space before the newline, because
            // readers find entries by multiplication.
            std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", static_cast<long long>(offsets[n]));
            table += entry;
        }
        Put(table + "trailer\n");
        Object trailer;
        trailer.MakeDictionary();
        trailer.GetDictionary().Set("Size", Int(std::int64_t(count)));
        trailer.GetDictionary().Set("Root", Ref(1));
        writer.SetStreamPos(position);
        writer.Write(trailer);
        position = writer.GetStreamPos();
        Put("\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
        save->Commit();
        // The file is in place; what the replaced file could not keep (its
        // owner, other hard links) is told in the log.
        if (!save->GetWarnings().empty())
            LogMessage(LOG_AT("Corvane::Qira::PrintPdfWriter::Finish"), ErrorsToQString(save->GetWarnings()));
        save.reset();
    } catch (...) {
        // finished is already set, so the destructor will not try to complete the file again.
        save.reset();
        throw;
    }
}

}  // namespace Corvane::Qira
