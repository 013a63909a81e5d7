#pragma once
// EPS, Illustrator and PDF drawings are converted by pstoedit (with
// Ghostscript), started with an argument list, never through a shell:
// "pstoedit -dt -f ps" draws text as outlines and writes a flat PostScript
// of moveto, lineto, curveto, closepath and the painting operators, which
// FlatPostScriptToTaggedText turns into the tagged path text the import
// reads (one "<Stroke>" or "<Fill>" block per painted path, "<Path ...>"
// lines, "<Page ...>" and the page size as "<ExtraJobInfo PageSize=...>").

#include <chrono>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

enum class PsConvertOutcome {
    Converted,
    Failed,     // not installed, could not start, crashed or exited non-zero
    Cancelled,  // keepGoing answered false: the converter was killed
    TimedOut,   // ran past the time limit (a drawing that loops): killed
};

struct PsConvertRequest {
    std::filesystem::path input;       // the drawing (or its copy with procedure sets)
    std::filesystem::path flatOutput;  // where the converter writes its flat PostScript
    // The converter's own temporary files go here (its TMPDIR), so a killed
    // converter leaves nothing in the user's temporary folder; the drawing's
    // PostScript may touch no file outside it (Ghostscript runs SAFER).
    // Required.
    std::filesystem::path workFolder;
    // Ghostscript's font path (the prepared PostScript fonts); empty: none.
    std::filesystem::path fontFolder;
    // How long the converter may run; zero: the default time limit.
    std::chrono::milliseconds timeLimit{0};
};

// The time limit of conversions that give none; answers the previous one.
// Tests shorten it.
std::chrono::milliseconds SetPostScriptConversionTimeLimit(std::chrono::milliseconds limit);
std::chrono::milliseconds PostScriptConversionTimeLimit();

// pstoedit hands its temporary folder (TMPDIR) to "sh -c" inside double
// quotes, so "$(...)" or a backquote in its name would be run. A folder is
// safe when its absolute path holds only letters, digits and "/._-+,=@".
bool IsSafeConversionFolder(const std::filesystem::path& folder);
// Where the private work folders of conversions are made: the user's
// temporary folder when its name is safe, else /tmp or /var/tmp; empty when
// none of them is a safe folder.
std::filesystem::path PostScriptWorkBase();

// Runs the converter and waits for it, asking keepGoing (when given) about
// every 50 ms; false kills the converter, and so does the time limit. error
// (when given) receives the reason of a failure. The converter and its
// Ghostscript run in a process group of their own that ends with them, and
// also when this program ends, however it ends.
PsConvertOutcome RunPostScriptConverter(const PsConvertRequest& request, const std::function<bool()>& keepGoing,
                                        std::string* error = nullptr);

// The /Rotate of each page of a PDF file as Ghostscript reads it (0, 90,
// 180 or 270 degrees, clockwise as the page is shown), run like the
// converter (time limit, Cancel through keepGoing, a group of its own);
// empty when it cannot be read.
std::vector<int> PdfPageRotations(const std::filesystem::path& pdf, const std::filesystem::path& workFolder,
                                  const std::function<bool()>& keepGoing, std::string* error = nullptr);

// Puts right, in place, the /Rotate values of a PDF file's objects that
// Ghostscript refuses, and with them the whole file: one that is not a
// number (a name, a string, an array, true) or a number too large for a
// 32-bit integer becomes 0, as viewers read it. The value's bytes are
// overwritten by "0" and blanks, so every byte offset of the file (its
// cross-reference table) stays right. Values inside compressed object
// streams and indirect values are not reached. False when nothing needed it.
bool RepairPdfPageRotations(std::string& bytes);

// The converter's flat PostScript as tagged path text. Numbers are copied
// as written; a path painted by "stroke" is a "<Stroke>" block, one painted
// by "fill" or "eofill" a "<Fill>" block (each of its subpaths closed);
// anything else is dropped. pageRotations (by page, first page first) turns
// the points of a page shown rotated as it is shown: the converter gives
// them unrotated, on a page of the rotated size.
void FlatPostScriptToTaggedText(std::istream& flat, std::ostream& tagged, const std::vector<int>& pageRotations = {});
// The same from file to file; false when either cannot be opened or written.
bool FlatPostScriptToTaggedText(const std::filesystem::path& flat, const std::filesystem::path& tagged,
                                const std::vector<int>& pageRotations = {});

// Why a conversion failed, in a line, from the converter's messages:
// Ghostscript's error line ("/undefined in X") when there is one, else the
// last line that is not pstoedit's banner.
std::string ConverterFailureReason(const std::string& messages);

// The converter program: "pstoedit" from the PATH unless replaced. Tests put
// a stand-in here (a program that takes the same arguments); an empty text
// restores pstoedit. Answers the previous replacement.
std::string SetPostScriptConverterProgram(std::string program);
