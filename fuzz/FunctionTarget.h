#pragma once
// The fuzz target of PDF functions: PostScript calculator programs (lexing,
// parsing, running) and functions of every type read from a small file.
//
// The first byte chooses: even, the rest is a calculator program run on two
// inputs taken from the second byte; odd, the rest is "entries\n data",
// the dictionary entries and stream data of function object 1.

#include <cmath>
#include <string>

#include "fuzz/Targets.h"
#include "varn/adp/Function.h"
#include "varn/dal/helpers/Functions.h"
#include "varn/dal/helpers/PSCalculator.h"

namespace Corvane::Fuzz {

// A PDF file of a function object and a catalogue, with a cross-reference table.
inline std::string FunctionFile(const std::string& entries, const std::string& data)
{
    std::string out = "%PDF-1.7\n";
    std::size_t offsets[2];
    offsets[0] = out.size();
    out += "1 0 obj\n<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
           "\nendstream\nendobj\n";
    offsets[1] = out.size();
    out += "2 0 obj\n<< /Type /Catalog >>\nendobj\n";
    const std::size_t xref = out.size();
    out += "xref\n0 3\n0000000000 65535 f \n";
    for (std::size_t o : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        out += line;
    }
    out += "trailer\n<< /Size 3 /Root 2 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

inline void Function(const std::uint8_t* data, std::size_t size)
{
    namespace DAL = Varn::DAL;
    namespace ADP = Varn::ADP;
    if (size < 2) return;
    const std::string rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    if ((data[0] & 1) == 0) {
        std::vector<DAL::PSOperand> stack{DAL::PSOperand(data[1] / 255.0), DAL::PSOperand(std::int32_t(data[1]) - 128)};
        try {
            std::vector<std::string> lexes;
            DAL::GetLexes(rest, lexes);
            std::vector<DAL::PSOperation> ops;
            std::size_t index = 0;
            DAL::LexesToOps(lexes, index, ops);
            DAL::ExecuteOps(ops, stack);
        } catch (const Bast::Errors&) {
        }
        TAVRO_FUZZ_CHECK(stack.size() <= DAL::kMaxOperands);
        return;
    }
    const std::size_t split = rest.find('\n');
    const std::string entries = rest.substr(0, split);
    const std::string streamData = split == std::string::npos ? std::string() : rest.substr(split + 1);
    // The buffer reads the file in place: it must outlive the document.
    const std::string file = FunctionFile(entries, streamData);
    try {
        ADP::Document doc(std::make_shared<Varn::IO::ConstStringBuffer>(file), nullptr, 0, nullptr);
        const DAL::FunctionPtr f(doc.GetObjectPtr(COS::ObjID(1, 0)));
        const std::uint32_t m = DAL::GetFuncM(f), n = DAL::GetFuncN(f);
        if (m == 0 || m > 32 || n > 64) return;
        // Three tuples: the low corner, the middle and values from the input.
        std::vector<double> in(3 * m);
        for (std::uint32_t i = 0; i < m; ++i) {
            in[i] = -1e9;
            in[m + i] = 0.5;
            in[2 * m + i] = (data[1] ^ (i * 37)) / 64.0 - 1;
        }
        std::vector<double> out(3 * std::size_t(n));
        DAL::Functions().Execute(f, in.data(), std::uint32_t(in.size()), out.data(), std::uint32_t(out.size()));
        for (double v : out) TAVRO_FUZZ_CHECK(std::isfinite(v));
    } catch (const Bast::Errors&) {
    }
}

}  // namespace Corvane::Fuzz
