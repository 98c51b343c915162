// What the command files of tavro-tool share: a command registry, so that a
// library area adds its commands in a file of its own, and the typed store
// session every typed command opens.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bast/Error.h"

namespace Corvane::Varn::ADP {
class Document;
}
namespace Corvane::Varn::COS {
class Document;
class SecurityHandler;
struct CertFileInfo;
struct SignatureStatus;
}  // namespace Corvane::Varn::COS

namespace Tavro::Tool {

// A command gets the words after its name as given (flags included; the
// password has been taken out) and returns the exit code: 0, 1 for a failure,
// 2 for a usage error (Usage() prints the usage text and returns 2).
using CommandFn = int (*)(const std::vector<std::string>& args, const std::optional<std::string>& password);

// A static object of this type in a command file registers its command.
// `usage` is one or more lines for the usage text, each ending in "\n".
struct CommandRegistration {
    CommandRegistration(const char* name, CommandFn fn, const char* usage);
};

// The registered command of that name, or nullptr.
CommandFn FindCommand(const std::string& name);

// Prints the usage and returns 2: while a command runs, the lines of that
// command only; otherwise the whole text.
int Usage();

// The command being run ("" before one is chosen).
const std::string& CurrentCommand();

// A --pages value: "N" or "FIRST-LAST", pages counted from 1. Anything else,
// page 0, or a last page before the first is a usage error: false, with one
// line on standard error naming the value and what is wrong with it (the
// caller then returns Usage()).
bool ParsePagesArgument(const std::string& text, unsigned long long& first, unsigned long long& last);

// A finite number written as the whole of text.
bool ParseReal(const std::string& text, double& out);

// Cuts the page range first..last to a document of count pages, as pdftoppm
// does: a range reaching past the last page is cut there, with a warning on
// standard error; one beginning past it is an error (printed), false.
bool ClampPageRange(unsigned long long& first, unsigned long long& last, unsigned long long count);

// Writes 8-bit gray (channels 1) or RGB (3) pixels, rows top down without
// gaps, as a PNG file; false with the reason in error.
bool WritePng(const std::string& path, unsigned width, unsigned height, unsigned channels,
              const unsigned char* pixels, std::string& error);

// One signature's verdict as verify prints it: "WORD; digest matches|differs;
// certificate CHAIN; covers the whole file|changed after signing; signer: NAME"
// (NAME from the verified certificate, "-" without one).
std::string SignatureVerdictLine(const Corvane::Varn::COS::SignatureStatus& status);

// Whether the PKCS#12 file opens with its password and holds a key and its
// certificate; when not, one sentence on standard error says why, naming
// path as the user gave it.
bool CheckSigningFile(const Corvane::Varn::COS::CertFileInfo& file, const std::string& path);

// Prints an error list on standard error as the tool reports errors: one
// sentence naming what went wrong and the file ("tavro-tool: cannot open
// x.pdf: no such file"); with --verbose the records follow, one line each.
void PrintErrors(const Corvane::Bast::Errors& e);
// The records alone, one "tavro-tool: details:" line each.
void PrintRecords(const Corvane::Bast::Errors& e);
// Whether --verbose was given.
bool& VerboseSlot();
// Problems met on the way that did not stop the command, one line each on
// standard error, "PREFIX: " and what was left out in words ("warning: page
// 2: a damaged part was left out (Varn::ERR_PDF_SYNTAX)"); with --verbose
// each record follows its line.
void PrintProblems(const std::string& prefix, const Corvane::Bast::Errors& problems);
// One failure that did not stop the command (the records of one raised
// error list, the first where it arose), as one such line.
void PrintFailure(const std::string& prefix, const Corvane::Bast::Errors& failure);
// True when the command runs with --verbose.
bool Verbose();

// What a save that replaced a file could not keep (other hard links, owner
// or group), one "warning:" line each on standard error; every command that
// writes a PDF prints them after its save succeeded.
void PrintSaveWarnings(const Corvane::Bast::Errors& warnings);

// A full save: a new container with src's identifiers and the given
// security handler (null: none), every object copied under its own number,
// written to a temporary file beside out and renamed over it; the save's
// warnings are printed.
void SaveFullCopy(Corvane::Varn::COS::Document& src, const std::string& out,
                  const std::shared_ptr<Corvane::Varn::COS::SecurityHandler>& handler, bool xrefStreams);

// The typed object store over a file, with the object model started for its
// lifetime. Without a password, an encrypted file is tried once with the
// empty user password.
class TypedSession {
public:
    TypedSession(const std::string& path, const std::optional<std::string>& password);
    ~TypedSession();
    TypedSession(const TypedSession&) = delete;
    TypedSession& operator=(const TypedSession&) = delete;
    Corvane::Varn::ADP::Document& Doc() { return *doc; }

private:
    void Stop();
    bool started = false;
    std::unique_ptr<Corvane::Varn::ADP::Document> doc;
};

}  // namespace Tavro::Tool
