#pragma once
// What the annotation tests share: a document of annotated pages written
// into the test's folder and opened, the wrappers of a page's annotations,
// and counting the log lines that name a function.

#include <QFile>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Qira/Annotations/annotation.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "Qira/Wrappers/PdfPage.h"
#include "Wrappers/DocumentTestUtil.h"

namespace Tavro::Test {

// One page: its entries (box, rotation) and its annotations' dictionaries,
// which go into Annots in this order as objects 100 + 20 * page index + n.
// "@N" inside a dictionary stands for the reference to annotation N of the
// same page.
struct AnnotatedPage {
    std::string entries = "/MediaBox [0 0 612 792]";
    std::vector<std::string> annots;
};

inline std::string MakeAnnotatedPdf(const std::vector<AnnotatedPage>& pages, const std::string& content = "")
{
    std::map<std::uint64_t, std::string> objects;
    std::string kids;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const std::uint64_t n = 10 + 2 * i;
        const std::uint64_t first = 100 + 20 * i;
        std::string annots;
        for (std::size_t k = 0; k < pages[i].annots.size(); ++k) {
            std::string dict = pages[i].annots[k];
            for (std::size_t at = dict.find('@'); at != std::string::npos; at = dict.find('@', at)) {
                std::size_t end = at + 1;
                while (end < dict.size() && std::isdigit(static_cast<unsigned char>(dict[end]))) ++end;
                const std::uint64_t target = first + std::stoull(dict.substr(at + 1, end - at - 1));
                dict.replace(at, end - at, std::to_string(target) + " 0 R");
            }
            objects[first + k] = "<< /Type /Annot /P " + std::to_string(n) + " 0 R " + dict + " >>";
            annots += std::to_string(first + k) + " 0 R ";
        }
        kids += std::to_string(n) + " 0 R ";
        objects[n] = "<< /Type /Page /Parent 2 0 R " + pages[i].entries + " /Annots [" + annots + "] /Contents " +
                     std::to_string(n + 1) + " 0 R >>";
        objects[n + 1] = DalTest::StreamObject(content.empty() ? "0 0 1 1 re f" : content);
    }
    objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    objects[2] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
    return DalTest::BuildPdf(objects, "/Root 1 0 R");
}

class AnnotationFixture : public DocumentFixture {
protected:
    std::unique_ptr<Corvane::Qira::PdfDocument> Open(const std::vector<AnnotatedPage>& pages,
                                                     const std::string& content = "")
    {
        return std::make_unique<Corvane::Qira::PdfDocument>(Put("annots.pdf", MakeAnnotatedPdf(pages, content)),
                                                            QString(), nullptr);
    }
    static QVector<Corvane::Qira::AnnotationPtr> Annots(Corvane::Qira::PdfDocument& doc, quint32 pageNo)
    {
        return *doc.GetPdfPage(pageNo)->GetAnnotations();
    }
    // The log's lines holding needle so far.
    static int LogLines(const QString& needle)
    {
        using Corvane::Qira::MessagesLogger;
        if (FILE* f = MessagesLogger::GetInstance()->GetFile()) std::fflush(f);
        QFile log(MessagesLogger::GetPath());
        if (!log.open(QIODevice::ReadOnly)) return 0;
        int count = 0;
        for (const QByteArray& line : log.readAll().split('\n'))
            if (QString::fromUtf8(line).contains(needle)) ++count;
        return count;
    }
};

}  // namespace Tavro::Test
