// Colour commands of tavro-tool: the profiles of the colour-space kinds and
// the evaluation of PDF functions.
#include <lcms2.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "bast/Numbers.h"
#include "tools/Tool.h"
#include "varn/Errors.h"
#include "varn/adp/Document.h"
#include "varn/adp/Function.h"
#include "varn/dal/helpers/Colors.h"
#include "varn/dal/helpers/Functions.h"

namespace {

namespace DAL = Corvane::Varn::DAL;
namespace COS = Corvane::Varn::COS;

// Runs two commands, each a function that checks its word list, returns an exit status and is tied
// to its name by a registration object at the end. One builds a Colors object without a document
// and saves the profile of the given kind; the other opens a PDF, reads a function object and
// passes all input tuples to a single Execute call. Warnings go to standard error and leave the
// exit status alone.
void PrintColorWarnings(const DAL::Colors& colors)
{
    const Corvane::Bast::Errors w = colors.GetWarnings();
    if (!w.empty()) std::cerr << "warning: " << w.what() << "\n";
}

// profile KIND OUT.icc: writes the Little CMS profile of a colour-space kind.
int ProfileCommand(const std::vector<std::string>& args, const std::optional<std::string>&)
{
    if (args.size() != 2) return Tavro::Tool::Usage();
    int kind = 0;
    if (!Corvane::Bast::Str2Int(args[0], 10, kind) || kind < 1 || kind > 6) return Tavro::Tool::Usage();
    DAL::Colors colors(nullptr, nullptr);
    PrintColorWarnings(colors);
    if (!cmsSaveProfileToFile(colors.GetKindProfile(kind), args[1].c_str())) {
        std::cerr << "cannot write " << args[1] << "\n";
        return 1;
    }
    return 0;
}

// function FILE NUM X...: evaluates function object NUM once per tuple of
// inputs and prints each tuple's outputs on a line.
int FunctionCommand(const std::vector<std::string>& args, const std::optional<std::string>& password)
{
    if (args.size() < 3) return Tavro::Tool::Usage();
    int number = 0;
    // Object number 0 heads the free list of a PDF's cross-reference table, so it names no
    // function.
    if (!Corvane::Bast::Str2Int(args[1], 10, number) || number <= 0) return Tavro::Tool::Usage();
    std::vector<double> in;
    for (std::size_t i = 2; i < args.size(); ++i) {
        double v = 0;
        if (!Corvane::Bast::Str2Double(args[i], v)) return Tavro::Tool::Usage();
        in.push_back(v);
    }
    Tavro::Tool::TypedSession session(args[0], password);
    const DAL::FunctionPtr function(session.Doc().GetObjectPtr(COS::ObjID(std::uint64_t(number), 0)));
    const std::uint32_t m = DAL::GetFuncM(function), n = DAL::GetFuncN(function);
    // The zero test must come first, since it guards the remainder here and the divisions below.
    // Five numbers for a function of 2 inputs end with status 2.
    if (m == 0 || in.size() % m != 0) {
        std::cerr << "the function takes " << m << " inputs per tuple\n";
        return 2;
    }
    // Outputs lie tuple after tuple: 4 numbers for a function of 2 inputs and 3 outputs make 2
    // tuples, so out holds 6 values and the second tuple starts at out[3].
    std::vector<double> out(in.size() / m * n);
    DAL::Functions().Execute(function, in.data(), static_cast<std::uint32_t>(in.size()), out.data(),
                             static_cast<std::uint32_t>(out.size()));
    for (std::size_t t = 0; t < in.size() / m; ++t) {
        for (std::uint32_t j = 0; j < n; ++j) std::printf(j ? " %.6g" : "%.6g", out[t * n + j]);
        std::printf("\n");
    }
    return 0;
}

Tavro::Tool::CommandRegistration profileReg("profile", &ProfileCommand,
                                            "  profile KIND OUT.icc   writes the profile of colour kind 1..6\n");
Tavro::Tool::CommandRegistration functionReg(
    "function", &FunctionCommand, "  function FILE NUM X...   prints the outputs of function object NUM per input tuple\n");

}  // namespace
