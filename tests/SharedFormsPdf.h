#pragma once
// The shared-forms case of the walk tests and benchmarks (the same file as
// scripts/gen-shared-forms.py writes): one page drawing the first of n forms,
// every form showing text, filling with one of 15 tiling patterns, drawing a
// small image and then the next form; the page, the forms and the patterns
// all use one indirect resources dictionary that names every form, pattern,
// font and image. Rich, the kind of file a drawing program writes: every form
// is a transparency group, sets one of n graphics states (each a soft mask
// whose group is a form) and shows text in one of 20 TrueType fonts, and each
// pattern draws a form. Rich with direct resources: the page, each form and
// each pattern hold a direct resources dictionary of their own, whose Font,
// XObject, Pattern and ExtGState maps are the shared indirect ones.

#include <cstddef>
#include <cstdio>
#include <map>
#include <string>

namespace Tavro::Test {

inline std::string SharedFormsPdf(int n, bool rich = false, bool direct = false)
{
    rich = rich || direct;
    constexpr int kPatterns = 15, kFonts = 20;
    const int font = 4, image = 5, resources = 6, content = 7, firstPattern = 8;
    const int firstForm = firstPattern + kPatterns, firstState = firstForm + n, firstFont = firstState + n;
    auto num = [](long long v) { return std::to_string(v); };
    auto ref = [&](int id) { return num(id) + " 0 R"; };
    auto stream = [&](const std::string& entries, const std::string& data) {
        return "<< " + entries + " /Length " + num(static_cast<long long>(data.size())) + " >>\nstream\n" + data +
               "\nendstream";
    };
    std::map<int, std::string> objects;
    objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources " + ref(resources) +
                 " /Contents " + ref(content) + " >>";
    objects[font] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
    objects[image] = stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
                            "/BitsPerComponent 8",
                            std::string("\x00\x80\xc0\xff", 4));
    objects[content] = stream("", "/Fm0 Do");
    std::string names, patterns, fonts = "/F1 " + ref(font), states;
    for (int i = 0; i < n; ++i) names += (i ? " /Fm" : "/Fm") + num(i) + " " + ref(firstForm + i);
    for (int i = 0; i < kPatterns; ++i) patterns += (i ? " /P" : "/P") + num(i) + " " + ref(firstPattern + i);
    if (rich) {
        std::string widths = "[";
        for (int i = 0; i < 95; ++i) widths += i ? " 500" : "500";
        widths += "]";
        for (int i = 0; i < kFonts; ++i) {
            fonts += " /T" + num(i) + " " + ref(firstFont + i);
            objects[firstFont + i] = std::string("<< /Type /Font /Subtype /TrueType /BaseFont /Arial") +
                                     (i % 2 ? ",Bold" : "") + " /FirstChar 32 /LastChar 126 /Widths " + widths +
                                     " /Encoding /WinAnsiEncoding >>";
        }
        states = " /ExtGState <<";
        for (int i = 0; i < n; ++i) {
            states += " /GS" + num(i) + " " + ref(firstState + i);
            objects[firstState + i] =
                "<< /Type /ExtGState /ca 0.9 /SMask << /S /Luminosity /G " + ref(firstForm + (i + 1) % n) + " >> >>";
        }
        states += " >>";
    }
    const std::string xobjects = "<< /Im0 " + ref(image) + " " + names + " >>";
    std::string resourcesValue = ref(resources);
    if (direct) {
        const int maps = firstFont + kFonts;
        objects[maps] = "<< " + fonts + " >>";
        objects[maps + 1] = xobjects;
        objects[maps + 2] = "<< " + patterns + " >>";
        objects[maps + 3] = states.substr(std::string(" /ExtGState ").size());
        resourcesValue = "<< /Font " + ref(maps) + " /XObject " + ref(maps + 1) + " /Pattern " + ref(maps + 2) +
                         " /ExtGState " + ref(maps + 3) + " >>";
        objects[resources] = resourcesValue;  // not used
        objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources " + resourcesValue +
                     " /Contents " + ref(content) + " >>";
    } else {
        objects[resources] =
            "<< /Font << " + fonts + " >> /XObject " + xobjects + " /Pattern << " + patterns + " >>" + states + " >>";
    }
    for (int i = 0; i < kPatterns; ++i) {
        std::string draw = "0 0 " + num(i % 8 + 1) + " 4 re f";
        if (rich) draw += " /Fm" + num(i * n / kPatterns) + " Do";
        objects[firstPattern + i] = stream(
            "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 8 8] /XStep 8 /YStep 8 /Resources " +
                resourcesValue,
            draw);
    }
    for (int i = 0; i < n; ++i) {
        std::string body = "BT " + std::string(rich ? "/T" + num(i % kFonts) : "/F1") + " 8 Tf 10 " +
                           num(i % 700 + 20) + " Td (Form " + num(i) + ") Tj ET /Pattern cs /P" +
                           num(i % kPatterns) + " scn 0 0 20 10 re f q 4 0 0 4 30 0 cm /Im0 Do Q";
        if (rich) body = "q /GS" + num(i) + " gs " + body + " Q";
        if (i + 1 < n) body += " q 1 0 0 1 0.5 0.5 cm /Fm" + num(i + 1) + " Do Q";
        objects[firstForm + i] = stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources " +
                                            resourcesValue +
                                            (rich ? " /Group << /S /Transparency /CS /DeviceRGB >>" : ""),
                                        body);
    }
    // The header, the objects in number order, a classic cross-reference
    // table and the trailer.
    std::string out = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
    std::map<int, std::size_t> offsets;
    for (const auto& [id, body] : objects) {
        offsets[id] = out.size();
        out += num(id) + " 0 obj\n" + body + "\nendobj\n";
    }
    const int size = objects.rbegin()->first + 1;
    const std::size_t xref = out.size();
    out += "xref\n0 " + num(size) + "\n0000000000 65535 f \n";
    char line[32];
    for (int id = 1; id < size; ++id) {
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offsets[id]);
        out += line;
    }
    out += "trailer\n<< /Size " + num(size) + " /Root 1 0 R >>\nstartxref\n" + num(static_cast<long long>(xref)) +
           "\n%%EOF\n";
    return out;
}

}  // namespace Tavro::Test
