// The render and compare commands: pages drawn through Page::Render as the
// application draws them, written as PNG, PNM or PAM, and two images
// measured against each other so that checks need no image tool.
#include <libdeflate.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bast/Strings.h"
#include "tools/DalSession.h"
#include "tools/Tool.h"
#include "varn/ErrorText.h"
#include "varn/adp/PageTree.h"
#include "varn/dal/Annotation.h"
#include "varn/dal/FormField.h"
#include "varn/dal/Page.h"
#include "varn/dal/PageFormFields.h"
#include "varn/dal/PageWidgets.h"
#include "varn/dal/render/Renderer.h"

namespace Tavro::Tool {

namespace DAL = Corvane::Varn::DAL;

namespace {

// A byte buffer whose bytes start undefined, for buffers written whole
// before they are read (a page's pixels, which the renderer's background
// fill sets; the rows of a PNG), so that they are not cleared first. Every
// user writes it whole after sizing it, so a resize keeps nothing; its
// storage never shrinks, so that a buffer kept from one page to the next is
// allocated once.
class UnsetBuffer {
public:
    void resize(std::size_t n)
    {
        if (n > capacity) {
            bytes.reset(new unsigned char[n]);
            capacity = n;
        }
        count = n;
    }
    void assign(std::size_t n, unsigned char value)
    {
        resize(n);
        if (n != 0) std::memset(bytes.get(), value, n);
    }
    unsigned char* data() noexcept { return bytes.get(); }
    const unsigned char* data() const noexcept { return bytes.get(); }
    std::size_t size() const noexcept { return count; }
    unsigned char& operator[](std::size_t i) noexcept { return bytes[i]; }
    const unsigned char& operator[](std::size_t i) const noexcept { return bytes[i]; }

private:
    std::unique_ptr<unsigned char[]> bytes;
    std::size_t count = 0, capacity = 0;
};

// The file an image is written to: created (or truncated) for writing, and
// removed again when the image could not be written whole, unless it is not
// a plain file (a device such as /dev/stdout is left alone).
class OutputFile {
public:
    explicit OutputFile(const std::string& path) : path(path), file(OpenNew(path))
    {
        if (!file) {
            reason = std::strerror(errno);
            return;
        }
        struct stat st;
        plain = ::fstat(::fileno(file), &st) == 0 && S_ISREG(st.st_mode);
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile()
    {
        if (file) std::fclose(file);
        if (file && plain) std::remove(path.c_str());
    }

    bool IsOpen() const { return file != nullptr; }

    // Writes bytes; false (the reason kept) when they are not all written.
    bool Write(const void* data, std::size_t size)
    {
        errno = 0;
        if (size == 0 || std::fwrite(data, 1, size, file) == size) return true;
        if (reason.empty()) reason = errno ? std::strerror(errno) : "write failed";
        return false;
    }

    // Closes the file: true when everything reached it, else the file is
    // removed (a plain file) and the reason kept.
    bool Close()
    {
        std::FILE* f = std::exchange(file, nullptr);
        errno = 0;
        const bool flushed = std::fflush(f) == 0;
        if (!flushed && reason.empty()) reason = errno ? std::strerror(errno) : "write failed";
        const bool closed = std::fclose(f) == 0;
        if (!closed && reason.empty()) reason = errno ? std::strerror(errno) : "write failed";
        if (flushed && closed && reason.empty()) return true;
        if (plain) std::remove(path.c_str());
        return false;
    }

    // A plain file already there is replaced by a new one, as mutool does:
    // truncating a file and writing it again makes some file systems (ext4)
    // write its blocks out on close. A link is written through, as before.
    static std::FILE* OpenNew(const std::string& path)
    {
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
        return std::fopen(path.c_str(), "wb");
    }

    // Why opening or writing failed.
    const std::string& Reason() const { return reason; }
    void SetReason(const std::string& text)
    {
        if (reason.empty()) reason = text;
    }

private:
    std::string path;
    std::FILE* file = nullptr;
    bool plain = false;
    std::string reason;
};

void PngWriteData(png_structp png, png_bytep data, std::size_t size)
{
    auto* out = static_cast<OutputFile*>(png_get_io_ptr(png));
    if (!out->Write(data, size)) png_error(png, "write failed");
}

void PngFlush(png_structp) {}

void PngError(png_structp png, png_const_charp message)
{
    static_cast<OutputFile*>(png_get_error_ptr(png))->SetReason(message ? message : "cannot write the PNG data");
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

// The image through libpng, streamed row by row at zlib's default level;
// false when libpng gave up (the reason is kept in out).
bool PngEncode(png_structp png, png_infop info, OutputFile& out, unsigned width, unsigned height, unsigned channels,
               const unsigned char* pixels)
{
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    png_set_write_fn(png, &out, &PngWriteData, &PngFlush);
    png_set_IHDR(png, info, width, height, 8, channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_buffer_size(png, 256 * 1024);
    png_write_info(png, info);
    const std::size_t rowBytes = std::size_t(width) * (channels == 1 ? 1 : 3);
    for (unsigned y = 0; y < height; ++y) png_write_row(png, pixels + std::size_t(y) * rowBytes);
    png_write_end(png, nullptr);
    return true;
}

void PutUint32(unsigned char* at, std::uint32_t v)
{
    at[0] = static_cast<unsigned char>(v >> 24), at[1] = static_cast<unsigned char>(v >> 16);
    at[2] = static_cast<unsigned char>(v >> 8), at[3] = static_cast<unsigned char>(v);
}

// One PNG chunk: length, type, data, CRC of type and data.
bool PutChunk(OutputFile& out, const char* type, const unsigned char* data, std::size_t size)
{
    unsigned char head[8], tail[4];
    PutUint32(head, static_cast<std::uint32_t>(size));
    std::memcpy(head + 4, type, 4);
    std::uint32_t crc = libdeflate_crc32(0, head + 4, 4);
    if (size) crc = libdeflate_crc32(crc, data, size);  // (a null buffer restarts the sum)
    PutUint32(tail, crc);
    return out.Write(head, 8) && out.Write(data, size) && out.Write(tail, 4);
}

// Images of more raw bytes than this go through libpng row by row: the
// whole-image encoder needs a filtered copy and its output besides.
constexpr std::size_t kWholeImageBytes = std::size_t(32) << 20;

// What compressing an image at once takes, kept from one image to the next
// (pages are written one after another): the compressor, the filtered rows
// and the compressed data.
struct WholeImageScratch {
    std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> compressor{
        nullptr, &libdeflate_free_compressor};
    UnsetBuffer rows, data;
};

// The image compressed at once by libdeflate at level 6; false when it
// could not be (the reason in error).
bool WholeImagePng(OutputFile& out, unsigned width, unsigned height, unsigned channels,
                   const unsigned char* pixels, std::string& error)
{
    thread_local WholeImageScratch scratch;
    if (!scratch.compressor) scratch.compressor.reset(libdeflate_alloc_compressor(6));
    if (!scratch.compressor) {
        error = "out of memory";
        return false;
    }
    const std::size_t rowBytes = std::size_t(width) * channels;
    auto& rows = scratch.rows;
    rows.resize((rowBytes + 1) * height);
    for (std::size_t y = 0; y < height; ++y) {
        rows[y * (rowBytes + 1)] = 0;  // filter None
        std::memcpy(&rows[y * (rowBytes + 1) + 1], pixels + y * rowBytes, rowBytes);
    }
    auto& data = scratch.data;
    data.resize(libdeflate_zlib_compress_bound(scratch.compressor.get(), rows.size()));
    const std::size_t size =
        libdeflate_zlib_compress(scratch.compressor.get(), rows.data(), rows.size(), data.data(), data.size());
    if (size == 0) {
        error = "cannot compress the PNG data";
        return false;
    }
    static const unsigned char signature[8] = {137, 'P', 'N', 'G', '\r', '\n', 26, '\n'};
    unsigned char header[13] = {};
    PutUint32(header, width);
    PutUint32(header + 4, height);
    header[8] = 8;                       // bits per sample
    header[9] = channels == 1 ? 0 : 2;   // gray or RGB; compression, filter and interlace methods 0
    bool ok = out.Write(signature, sizeof signature) && PutChunk(out, "IHDR", header, sizeof header);
    constexpr std::size_t kChunk = std::size_t(1) << 20;
    for (std::size_t at = 0; ok && at < size; at += kChunk)
        ok = PutChunk(out, "IDAT", data.data() + at, std::min(kChunk, size - at));
    ok = ok && PutChunk(out, "IEND", nullptr, 0);
    if (!ok || !out.Close()) {
        error = out.Reason();
        return false;
    }
    return true;
}

}  // namespace

// Rows unfiltered, as mutool writes its pages (an adaptive filter choice,
// libpng's, tries every filter on every row and, on rendered pages of flat
// colour and text, gives larger files), deflated at level 6 as a whole by
// libdeflate: files a little smaller than zlib's at its default level, in
// less than half the time. An image too large to copy goes through libpng
// and zlib row by row.
bool WritePng(const std::string& path, unsigned width, unsigned height, unsigned channels,
              const unsigned char* pixels, std::string& error)
{
    if (width == 0 || height == 0 || width > 0x7fffffffu || height > 0x7fffffffu || (channels != 1 && channels != 3)) {
        error = "unusable image size";
        return false;
    }
    OutputFile out(path);
    if (!out.IsOpen()) {
        error = out.Reason();
        return false;
    }
    if (std::size_t(width) * height * channels <= kWholeImageBytes)
        return WholeImagePng(out, width, height, channels, pixels, error);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &out, &PngError, &PngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    const bool ok = png && info && PngEncode(png, info, out, width, height, channels, pixels);
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    if (!ok) out.SetReason("cannot write the PNG data");
    if (!ok || !out.Close()) {
        error = out.Reason();
        return false;
    }
    return true;
}

namespace {

struct Raster {
    unsigned width = 0, height = 0, channels = 0;                // 1 gray, 3 RGB, 4 CMYK
    UnsetBuffer bytes;  // rows top down
};

std::string Extension(const std::string& path)
{
    const auto dot = path.rfind('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return {};
    std::string e = path.substr(dot + 1);
    std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return e;
}

// PNG, or PNM / PAM: the header and then the pixels as they are, in one write.
bool WriteImage(const std::string& path, const Raster& r, std::string& error)
{
    const std::string ext = Extension(path);
    if (ext == "png") return WritePng(path, r.width, r.height, r.channels, r.bytes.data(), error);
    std::ostringstream header;
    if (ext == "pam") {
        const char* tuple = r.channels == 1 ? "GRAYSCALE" : r.channels == 3 ? "RGB" : "CMYK";
        header << "P7\nWIDTH " << r.width << "\nHEIGHT " << r.height << "\nDEPTH " << r.channels
               << "\nMAXVAL 255\nTUPLTYPE " << tuple << "\nENDHDR\n";
    } else {
        header << (r.channels == 1 ? "P5" : "P6") << "\n" << r.width << " " << r.height << "\n255\n";
    }
    OutputFile out(path);
    const std::string text = header.str();
    if (!out.IsOpen() || !out.Write(text.data(), text.size()) || !out.Write(r.bytes.data(), r.bytes.size()) ||
        !out.Close()) {
        error = out.Reason();
        return false;
    }
    return true;
}

// The next header token of a PNM file, comments skipped.
std::string Token(std::istream& in)
{
    std::string t;
    int c;
    while ((c = in.get()) != EOF) {
        if (c == '#') {
            while ((c = in.get()) != EOF && c != '\n') {
            }
            continue;
        }
        if (std::isspace(c)) {
            if (!t.empty()) break;
            continue;
        }
        t += char(c);
    }
    return t;
}

bool ReadImage(const std::string& path, Raster& r, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = std::strerror(errno);
        return false;
    }
    char magic[8] = {};
    in.read(magic, 8);
    if (in.gcount() == 8 && png_sig_cmp(reinterpret_cast<png_const_bytep>(magic), 0, 8) == 0) {
        in.close();
        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&image, path.c_str())) {
            error = image.message;
            return false;
        }
        image.format = (image.format & PNG_FORMAT_FLAG_COLOR) ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY;
        r.width = image.width;
        r.height = image.height;
        r.channels = (image.format & PNG_FORMAT_FLAG_COLOR) ? 3 : 1;
        r.bytes.assign(PNG_IMAGE_SIZE(image), 0);
        const png_color white{255, 255, 255};
        if (!png_image_finish_read(&image, &white, r.bytes.data(), 0, nullptr)) {
            error = image.message;
            return false;
        }
        return true;
    }
    in.clear();
    in.seekg(0);
    const std::string kind = Token(in);
    unsigned long w = 0, h = 0, depth = 0, maxval = 0;
    try {
        if (kind == "P5" || kind == "P6") {
            w = std::stoul(Token(in));
            h = std::stoul(Token(in));
            maxval = std::stoul(Token(in));
            depth = kind == "P5" ? 1 : 3;
        } else if (kind == "P7") {
            for (std::string t = Token(in); !t.empty() && t != "ENDHDR"; t = Token(in)) {
                if (t == "WIDTH") w = std::stoul(Token(in));
                else if (t == "HEIGHT") h = std::stoul(Token(in));
                else if (t == "DEPTH") depth = std::stoul(Token(in));
                else if (t == "MAXVAL") maxval = std::stoul(Token(in));
                else if (t == "TUPLTYPE") Token(in);
            }
        } else {
            error = "not a PNG, PGM, PPM or PAM image";
            return false;
        }
    } catch (const std::exception&) {
        error = "bad image header";
        return false;
    }
    if (maxval != 255 || w == 0 || h == 0 || w > 100000 || h > 100000 || (depth != 1 && depth != 3 && depth != 4)) {
        error = "unsupported image header";
        return false;
    }
    r.width = unsigned(w), r.height = unsigned(h), r.channels = unsigned(depth);
    r.bytes.assign(std::size_t(w) * h * depth, 0);
    in.read(reinterpret_cast<char*>(r.bytes.data()), std::streamsize(r.bytes.size()));
    if (std::size_t(in.gcount()) != r.bytes.size()) {
        error = "truncated image data";
        return false;
    }
    return true;
}

// Draws the annotations of the page over its raster, in Annots order: each
// not Hidden and not NoView (print: each with Print and not Hidden) by
// Annotation::Render (widgets by FormField::Render, dictionaries held in
// Annots directly by their stored appearance) into a buffer of its own over
// the pixels its Rect covers, laid over the page by its alpha. One that
// cannot be drawn is reported and the others still are.
bool DrawPageAnnots(const std::shared_ptr<DAL::Page>& page, Raster& r, int kind, const DAL::PageRect& box,
                    DAL::PageRotation rotation, bool print, long n)
{
    const auto annots = page->GetHandle()->annots;
    if (!annots) return true;
    bool ok = true;
    // User space to raster pixels (x right, y down) and back.
    const DAL::PageRasterMap map(box, rotation, r.width, r.height);
    const auto toPixel = [&](double x, double y, double& px, double& py) { map.ToPixel(x, y, px, py); };
    const auto toUser = [&](double px, double py) { return map.ToUser(px, py); };
    const int turn = map.Turn();
    const unsigned inks = r.channels, pixel = inks + 1;
    const int blank = inks == 4 ? 0 : 255;
    // Widgets come as field dictionaries: each is drawn as its field, the
    // terminal field the form pairs it with, else itself (a widget merged
    // with its field on a page no form lists; one with no field type
    // anywhere shows its normal appearance stream).
    DAL::FormFieldPairs pairs;
    try {
        DAL::EnumTerminalFormFields(*page, pairs);
    } catch (const Corvane::Bast::Errors&) {
        pairs.clear();
    }
    std::unordered_map<const void*, DAL::FieldHandle> owners;
    for (const auto& p : pairs)
        if (p.widget) owners.emplace(p.widget.GetRep(), p.field);
    struct Entry {
        DAL::Annotation::AnnotHandle annot;
        DAL::FieldHandle widget;
    };
    std::vector<Entry> list;
    for (const auto& item : annots->items) {
        if (item.second) list.push_back({item.second, {}});
        else if (item.first && item.first->IsWidget()) list.push_back({{}, item.first});
    }
    for (const auto& [handle, widget] : list) {
        try {
            std::shared_ptr<DAL::Annotation> annot;
            std::shared_ptr<DAL::FormField> field;
            std::uint32_t flags = 0;
            DAL::AnnotRect rect;
            if (handle && !handle.IsIndirect()) {
                // A dictionary held in Annots itself: its appearance is drawn
                // as it is stored, and nothing of it is changed.
                flags = handle->flags;
                const auto rc = handle->NormalizedRect();
                rect = DAL::AnnotRect(rc[0], rc[1], rc[2], rc[3]);
            } else if (handle) {
                annot = DAL::Annotation::Create(page->GetCore(), page->GetHandle(), handle);
                flags = annot->GetFlags();
                rect = annot->GetRect();
            } else {
                const auto owner = owners.find(widget.GetRep());
                try {
                    field = DAL::FormField::Create(page->GetCore(), page->GetHandle(),
                                                   owner != owners.end() ? owner->second : widget, widget);
                } catch (const Corvane::Bast::Errors&) {
                    field.reset();  // no field type anywhere: its stored appearance is drawn
                }
                flags = widget->annotationFlags;
                const auto rc = field ? field->GetRect() : widget->NormalizedRect();
                rect = DAL::AnnotRect(rc[0], rc[1], rc[2], rc[3]);
            }
            if (flags & 2u) continue;                          // Hidden
            if (print ? (flags & 4u) == 0 : (flags & 32u) != 0) continue;  // Print / NoView
            if (rect.IsEmpty()) continue;
            // NoRotate on a turned page: the annotation stays upright,
            // pivoting about the upper-left corner of its Rect, as readers
            // show it; it is drawn unturned onto that upright box.
            const bool upright = (flags & 16u) != 0 && turn != 0;
            double ax, ay, bx, by;
            double px = 0, py = 0, pw = 1, ph = 1;
            if (upright) {
                double qx, qy, rx, ry;
                toPixel(rect.x0, rect.y1, px, py);
                toPixel(rect.x1, rect.y1, qx, qy);
                toPixel(rect.x0, rect.y0, rx, ry);
                pw = std::hypot(qx - px, qy - py);
                ph = std::hypot(rx - px, ry - py);
                if (!(pw > 0) || !(ph > 0)) continue;
                ax = px, ay = py, bx = px + pw, by = py + ph;
            } else {
                toPixel(rect.x0, rect.y0, ax, ay);
                toPixel(rect.x1, rect.y1, bx, by);
            }
            const auto toShown = [&](double x, double y) {
                if (!upright) return toUser(x, y);
                return std::pair<double, double>{rect.x0 + (x - px) * rect.Width() / pw,
                                                 rect.y1 - (y - py) * rect.Height() / ph};
            };
            const int drawnTurn = upright ? 0 : turn;
            // The buffer covers the whole pixels the Rect touches; the
            // appearance is mapped onto the Rect itself, between pixels too.
            // Only the part inside the raster is laid over the page.
            const double fl = std::floor(std::min(ax, bx)), ft = std::floor(std::min(ay, by));
            const double fr = std::ceil(std::max(ax, bx)), fb = std::ceil(std::max(ay, by));
            if (!(fr - fl <= 30000) || !(fb - ft <= 30000) || !(fl < double(r.width)) || !(ft < double(r.height)) ||
                !(fr > 0) || !(fb > 0))
                continue;
            const long left = long(fl), top = long(ft);
            const long w = std::max(1L, long(fr - fl)), h = std::max(1L, long(fb - ft));
            const auto c0 = toShown(double(left), double(top)), c1 = toShown(double(left + w), double(top + h));
            const DAL::AnnotRect shown = DAL::AnnotRect(c0.first, c0.second, c1.first, c1.second).Normalized();
            const DAL::AnnotRect& area = rect;
            std::vector<unsigned char> pixels(std::size_t(w) * std::size_t(h) * pixel, 0);
            if (annot) {
                const DAL::AnnotRotation angle(static_cast<std::int16_t>(drawnTurn), true);
                annot->Render(0, pixels.data(), std::uint32_t(w), std::uint32_t(h), kind, {}, true,
                              -std::int32_t(w * pixel), &area, &angle, &shown);
            } else if (handle) {
                const DAL::AnnotRotation angle(static_cast<std::int16_t>(drawnTurn), true);
                DAL::Annotation::RenderStoredAppearance(page->GetCore(), handle, pixels.data(), std::uint32_t(w),
                                                        std::uint32_t(h), kind, {}, true, -std::int32_t(w * pixel),
                                                        &area, &angle, &shown);
            } else if (!field) {
                const DAL::AnnotRotation angle(static_cast<std::int16_t>(drawnTurn), true);
                DAL::Annotation::RenderStoredAppearance(page->GetCore(), widget, pixels.data(), std::uint32_t(w),
                                                        std::uint32_t(h), kind, {}, true, -std::int32_t(w * pixel),
                                                        &area, &angle, &shown);
            } else {
                const std::array<double, 4> target{area.x0, area.y0, area.x1, area.y1};
                const std::array<double, 4> view{shown.x0, shown.y0, shown.x1, shown.y1};
                field->Render(0, pixels.data(), std::uint32_t(w), std::uint32_t(h), kind, {}, true,
                              -std::int32_t(w * pixel), target, drawnTurn, &view);
            }
            for (long y = std::max(0L, -top); y < h && top + y < long(r.height); ++y) {
                for (long x = std::max(0L, -left); x < w && left + x < long(r.width); ++x) {
                    const unsigned char* src = &pixels[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * pixel];
                    unsigned char* dst =
                        &r.bytes[(std::size_t(top + y) * r.width + std::size_t(left + x)) * inks];
                    const unsigned a = src[inks];
                    // The buffer holds colour drawn over its background
                    // (white, for CMYK no ink) and the coverage in alpha:
                    // what the background gave is replaced by the page.
                    for (unsigned c = 0; c < inks; ++c) {
                        const int v = int(src[c]) + ((int(dst[c]) - blank) * int(255 - a) + (dst[c] >= blank ? 127 : -127)) / 255;
                        dst[c] = static_cast<unsigned char>(std::clamp(v, 0, 255));
                    }
                }
            }
        } catch (const Corvane::Bast::Errors& e) {
            const bool indirect = handle ? handle.IsIndirect() : widget.IsIndirect();
            const auto number = !indirect ? 0 : handle ? handle.GetObjID().number : widget.GetObjID().number;
            // The annotation is the subject: the rest of the page is drawn.
            const std::wstring subject =
                number != 0 ? L"annotation " + Corvane::Bast::ToWStr(static_cast<unsigned long long>(number))
                            : std::wstring(L"an annotation");
            std::cerr << "tavro-tool: page " << n << ": "
                      << Corvane::Bast::U16ToU8(Varn::ErrorSentence(e, subject)) << "\n";
            if (VerboseSlot()) PrintRecords(e);
            ok = false;
        }
    }
    return ok;
}

int Render(const std::vector<std::string>& args, const std::optional<std::string>& password)
{
    bool withAnnots = false, printAnnots = false;
    std::string file, out, model = "rgb";
    double dpi = 150;
    unsigned sizeW = 0, sizeH = 0;  // --size: every page drawn into exactly this many pixels
    long first = 1, last = -1;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "-o" && hasValue) out = args[++i];
        else if (a == "--dpi" && hasValue) {
            if (!ParseReal(args[++i], dpi) || dpi <= 0 || dpi > 2400) return Usage();
        } else if (a == "--size" && hasValue) {
            const std::string size = args[++i];
            unsigned w = 0, h = 0;
            char tail = 0;
            if (std::sscanf(size.c_str(), "%ux%u%c", &w, &h, &tail) != 2 || w < 1 || h < 1 || w > 30000 ||
                h > 30000)
                return Usage();
            sizeW = w, sizeH = h;
        } else if (a == "--model" && hasValue) {
            model = args[++i];
            if (model != "rgb" && model != "gray" && model != "cmyk") return Usage();
        } else if (a == "--pages" && hasValue) {
            unsigned long long from = 0, to = 0;
            if (!ParsePagesArgument(args[++i], from, to) || to > 0x7fffffffULL) return Usage();
            first = static_cast<long>(from);
            last = static_cast<long>(to);
        } else if (a == "--annots") withAnnots = true;
        else if (a == "--print") printAnnots = true;
        else if (file.empty() && !a.empty() && a[0] != '-') file = a;
        else return Usage();
    }
    if (file.empty() || out.empty() || (printAnnots && !withAnnots)) return Usage();
    const std::string ext = Extension(out);
    const unsigned channels = model == "gray" ? 1 : model == "rgb" ? 3 : 4;
    const bool formatFits = (ext == "png" && channels != 4) || (ext == "ppm" && channels == 3) ||
                            (ext == "pgm" && channels == 1) || ext == "pam";
    if (!formatFits) {
        std::cerr << "tavro-tool: " << out << ": the format does not hold " << model << " pixels\n";
        return 2;
    }
    const int kind = channels == 1 ? 1 : channels == 3 ? 3 : 6;

    DalSession session(file, password);
    DAL::Document& doc = session.Doc();
    auto lock = doc.Lock();
    const long count = long(doc.GetPageCount());
    if (last < 0) {
        last = count;
    } else {
        unsigned long long from = static_cast<unsigned long long>(first), to = static_cast<unsigned long long>(last);
        if (!ClampPageRange(from, to, static_cast<unsigned long long>(count))) return 1;
        last = static_cast<long>(to);
    }
    DAL::Rendering::Renderer::RenderOptions options;  // the application's: minimum width and glyph bitmaps on
    options.pageRendering = true;
    bool failed = false;
    Raster r;
    for (long n = first; n <= last; ++n) {
        try {
            const auto page = doc.GetPage(std::uint32_t(n));
            // The crop box clipped to the media box, as readers show it.
            DAL::PageRect box = page->GetShownBox();
            if (const DAL::PageRect crop = page->GetCropBox(); !(crop.x1 > crop.x0 && crop.y1 > crop.y0))
                std::cerr << "warning: page " << n << ": the crop box has no area; the media box is drawn\n";
            const DAL::PageRotation rotation = page->GetRotation();
            const double w = sizeW ? 1 : std::ceil((box.x1 - box.x0) * dpi / 72 - 1e-9);
            const double h = sizeH ? 1 : std::ceil((box.y1 - box.y0) * dpi / 72 - 1e-9);
            if (!(w >= 1 && h >= 1 && w <= 30000 && h <= 30000)) {
                std::cerr << "tavro-tool: page " << n << ": unusable size " << w << "x" << h << "\n";
                failed = true;
                continue;
            }
            const bool turned = rotation.Get() == 90 || rotation.Get() == 270 || rotation.Get() == -90;
            // The size is that of the page as shown, after its own rotation.
            r.width = sizeW ? sizeW : unsigned(turned ? h : w);
            r.height = sizeH ? sizeH : unsigned(turned ? w : h);
            r.channels = channels;
            // One buffer for every page; the renderer sets each pixel to the
            // page's background before it draws, so it is not cleared here.
            r.bytes.resize(std::size_t(r.width) * r.height * channels);
            if (!sizeW) {
                // The page keeps the exact scale: the whole pixels past its
                // right and bottom edges (as shown) show a sliver beyond it.
                const double k = 72 / dpi, across = r.width * k, down = r.height * k;
                switch (((rotation.Get() % 360) + 360) % 360) {
                case 90: box.y1 = box.y0 + across, box.x1 = box.x0 + down; break;
                case 180: box.x0 = box.x1 - across, box.y1 = box.y0 + down; break;
                case 270: box.y0 = box.y1 - across, box.x0 = box.x1 - down; break;
                default: box.x1 = box.x0 + across, box.y0 = box.y1 - down; break;
                }
            }
            DAL::Page::RenderWarnings warnings;
            page->Render(r.bytes.data(), r.width, r.height, kind, {}, false, -std::int64_t(r.width) * channels, box,
                         box, rotation, 2, &options, 0, nullptr, &warnings);
            Tavro::Tool::PrintProblems("warning: page " + std::to_string(n), warnings.records);
            if (warnings.count > warnings.records.size())
                std::cerr << "warning: page " << n << ": " << warnings.count - warnings.records.size()
                          << " more\n";
            if (withAnnots && !DrawPageAnnots(page, r, kind, box, rotation, printAnnots, n)) failed = true;
            std::string name = out;
            if (const auto at = name.find("%d"); at != std::string::npos) name.replace(at, 2, std::to_string(n));
            std::string error;
            if (!WriteImage(name, r, error)) {
                // Said as the other commands say a file they cannot write.
                if (error == std::strerror(ENOENT)) error = "no such folder";
                else if (!error.empty()) error[0] = char(std::tolower(static_cast<unsigned char>(error[0])));
                std::cerr << "tavro-tool: cannot write " << name << ": " << error << "\n";
                failed = true;
                continue;
            }
            std::cout << "page " << n << ": " << r.width << "x" << r.height << " " << model << "\n";
        } catch (const Corvane::Bast::Errors& e) {
            std::cerr << "tavro-tool: page " << n << ": ";
            PrintErrors(e);
            failed = true;
        }
    }
    return failed ? 1 : 0;
}

int Compare(const std::vector<std::string>& args, const std::optional<std::string>&)
{
    std::vector<std::string> files;
    double minPsnr = -1, maxBlock = -1, maxMeanBlock = -1, minInRange = -1;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        double* target = a == "--min-psnr"        ? &minPsnr
                         : a == "--max-block"     ? &maxBlock
                         : a == "--max-mean-block" ? &maxMeanBlock
                         : a == "--min-in-range"  ? &minInRange
                                                  : nullptr;
        if (target) {
            if (i + 1 >= args.size() || !ParseReal(args[++i], *target)) return Usage();
        } else if (!a.empty() && a[0] != '-') {
            files.push_back(a);
        } else {
            return Usage();
        }
    }
    if (files.size() != 2) return Usage();
    Raster a, b;
    std::string error;
    if (!ReadImage(files[0], a, error)) {
        std::cerr << "tavro-tool: " << files[0] << ": " << error << "\n";
        return 1;
    }
    if (!ReadImage(files[1], b, error)) {
        std::cerr << "tavro-tool: " << files[1] << ": " << error << "\n";
        return 1;
    }
    if (a.width != b.width || a.height != b.height || a.channels != b.channels) {
        std::cerr << "tavro-tool: the images differ in size: " << a.width << "x" << a.height << "x" << a.channels
                  << " and " << b.width << "x" << b.height << "x" << b.channels << "\n";
        return 1;
    }
    const unsigned W = a.width, H = a.height, C = a.channels;
    auto at = [&](const Raster& r, unsigned x, unsigned y, unsigned c) {
        return int(r.bytes[(std::size_t(y) * W + x) * C + c]);
    };
    // PSNR over every channel.
    double sum = 0;
    for (std::size_t i = 0; i < a.bytes.size(); ++i) {
        const double d = double(a.bytes[i]) - double(b.bytes[i]);
        sum += d * d;
    }
    const double mse = sum / double(a.bytes.size());
    const double psnr = mse == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mse);
    // The means of 4 x 4 blocks (smaller at the right and bottom edges),
    // compared per channel.
    double blockMax = 0, blockSum = 0;
    std::size_t blockCount = 0;
    for (unsigned by = 0; by < H; by += 4)
        for (unsigned bx = 0; bx < W; bx += 4)
            for (unsigned c = 0; c < C; ++c) {
                double sa = 0, sb = 0;
                unsigned n = 0;
                for (unsigned y = by; y < std::min(H, by + 4); ++y)
                    for (unsigned x = bx; x < std::min(W, bx + 4); ++x, ++n) {
                        sa += at(a, x, y, c);
                        sb += at(b, x, y, c);
                    }
                const double d = std::fabs(sa - sb) / n;
                blockMax = std::max(blockMax, d);
                blockSum += d;
                ++blockCount;
            }
    // Pixels whose every channel lies within the reference's 3 x 3
    // neighbourhood range widened by 16.
    std::size_t inRange = 0;
    for (unsigned y = 0; y < H; ++y)
        for (unsigned x = 0; x < W; ++x) {
            bool ok = true;
            for (unsigned c = 0; c < C && ok; ++c) {
                int lo = 255, hi = 0;
                for (unsigned yy = y ? y - 1 : 0; yy <= std::min(H - 1, y + 1); ++yy)
                    for (unsigned xx = x ? x - 1 : 0; xx <= std::min(W - 1, x + 1); ++xx) {
                        lo = std::min(lo, at(b, xx, yy, c));
                        hi = std::max(hi, at(b, xx, yy, c));
                    }
                const int v = at(a, x, y, c);
                ok = v >= lo - 16 && v <= hi + 16;
            }
            inRange += ok;
        }
    const double blockMean = blockCount ? blockSum / double(blockCount) : 0;
    const double inRangePct = 100.0 * double(inRange) / (double(W) * H);
    std::printf("psnr %.2f\nblock-max %.2f\nblock-mean %.3f\nin-range %.3f\n", psnr, blockMax, blockMean, inRangePct);
    bool fail = false;
    if (minPsnr >= 0 && psnr < minPsnr) fail = true;
    if (maxBlock >= 0 && blockMax > maxBlock) fail = true;
    if (maxMeanBlock >= 0 && blockMean > maxMeanBlock) fail = true;
    if (minInRange >= 0 && inRangePct < minInRange) fail = true;
    return fail ? 1 : 0;
}

CommandRegistration renderRegistration(
    "render", &Render,
    "  render FILE -o OUT [--pages A-B] [--dpi N | --size WxH] [--model rgb|gray|cmyk] [--annots [--print]]\n"
    "                                 draws pages (OUT holds %d for the page number; .png, .ppm, .pgm, .pam);\n"
    "                                 --size draws each page as shown into exactly W x H pixels;\n"
    "                                 --annots draws the annotations shown on screen (--print: those printed)\n");
CommandRegistration compareRegistration(
    "compare", &Compare,
    "  compare A B [--min-psnr DB] [--max-block N] [--max-mean-block N] [--min-in-range PCT]\n"
    "                                 measures image A against the reference B; exit 1 outside the limits\n");

}  // namespace

}  // namespace Tavro::Tool
