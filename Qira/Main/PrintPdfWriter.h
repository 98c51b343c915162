#pragma once
// The PDF file the file printer writes: one page per page image, each page
// the paper's size with the image drawn as one lossless (Flate) image
// scaled into the printable area and centred there, as the printer's own
// engine would place it; an image without colour is written in grey.
// Images are compressed at zlib's fastest level on worker threads while the
// caller renders the next page; the pages go into the file in order as they
// are done, so only the images still waiting or being compressed are held.
// The file replaces the target only once it is complete (a fresh file
// beside it, renamed over it).
//
// One thread drives a writer (AddPage, Finish); the workers are its own.
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bast/Error.h"

namespace Corvane::Varn::IO {
class SafeSave;
}
namespace Corvane::Varn::COS {
class Object;
class Writer;
}

namespace Corvane::Qira {

class PrintPdfWriter {
public:
    // paper: the paper's size; printable: the printable area on it, from
    // the paper's top-left corner; both in points. grey: images written in
    // grey (Qt's weights, as the printer's engine does for a grey printer).
    // workers: compression threads (at least 1); at most that many images
    // wait or are compressed at a time, and more than one only within
    // kMaxHeldBytes. Opening the file may raise.
    PrintPdfWriter(const QString& path, const QSizeF& paper, const QRectF& printable, bool grey, int workers);
    // Finishes the file with the pages added so far when Finish was not
    // called (a cancelled run keeps its pages); failures are logged.
    ~PrintPdfWriter();
    PrintPdfWriter(const PrintPdfWriter&) = delete;
    PrintPdfWriter& operator=(const PrintPdfWriter&) = delete;

    // Queues the image (RGB888, shared, not copied: the caller must not
    // draw into it again) as the next page; waits while the workers are
    // full. Raises the failure of an earlier page.
    void AddPage(const QImage& image);
    // The same on a paper of its own (points, printable area as for the
    // constructor): a page that keeps the size of the page it shows.
    void AddPage(const QImage& image, const QSizeF& paper, const QRectF& printable);
    // Waits for every page, writes the page tree and the cross-reference
    // table and puts the file in place. Raises the first failure (the target
    // then stays as it was). Once only.
    void Finish();

    // The most bytes of images waiting or being compressed, unless a
    // single image is larger.
    static constexpr std::int64_t kMaxHeldBytes = std::int64_t{128} << 20;

    // Pages queued so far.
    int GetPageCount() const { return pageCount; }

    // The worker count for this process: the processors it may run on, at
    // most 4.
    static int DefaultWorkers();
    // Copies the grey levels of a row of RGB888 pixels into grey (width
    // bytes); false when a pixel has colour (red, green and blue not all
    // equal), grey then holding no meaning. A page whose rows all pass is
    // written in grey, losing nothing.
    static bool GreyRow(const uchar* rgb, int width, uchar* grey);
    // The content stream that draws the page's image: its matrix scales the
    // image into the printable area, proportions kept, centred.
    static std::string PageContent(const QSizeF& paper, const QRectF& printable, const QSize& image);

private:
    struct Job {
        int index;
        QImage image;
        QSizeF paper;
        QRectF printable;
    };

    void Work();
    // The image's data compressed: in grey by Qt's weights (grey), in grey
    // when no pixel has colour, else in RGB; wroteGrey tells which.
    static std::string Compress(const QImage& image, bool grey, bool& wroteGrey);
    // Under the lock: the page's objects at the end of the file.
    void WritePage(const Job& job, bool asGrey, std::string data);
    // One indirect object at the end of the file.
    void Write(Varn::COS::Writer& writer, std::uint64_t number, const Varn::COS::Object& object);
    void Put(const std::string& bytes);

    QSizeF paper;
    QRectF printable;
    bool grey;
    int maxInFlight;
    std::unique_ptr<Varn::IO::SafeSave> save;
    std::int64_t position = 0;
    std::vector<std::int64_t> offsets;  // by object number; 0 not written

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Job> queue;
    int inFlight = 0;    // queued or being compressed
    std::int64_t heldBytes = 0;  // their images' bytes
    int nextToWrite = 0;  // page index whose objects go into the file next
    bool stopping = false;
    bool failed = false;
    bool finished = false;
    Bast::Errors failure;
    int pageCount = 0;
    std::vector<std::thread> threads;
};

}  // namespace Corvane::Qira
