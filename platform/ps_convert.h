#pragma once
// EPS, Illustrator and PDF drawings are converted by pstoedit (with
// Ghostscript), started with an argument list, never through a shell:
// "pstoedit -dt -f ps" draws text as outlines and writes a flat PostScript
// of moveto, lineto, curveto, closepath and the painting operators, which
// FlatPostScriptToTaggedText turns into the tagged path text the import
// reads (one "<Stroke>" or "<Fill>" block per painted path, "<Path ...>"
// lines, "<Page ...>" and the page size as "<ExtraJobInfo PageSize=...>").

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>

enum class PsConvertOutcome {
    Converted,
    Failed,     // not installed, could not start, crashed or exited non-zero
    Cancelled,  // keepGoing answered false: the converter was killed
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
};

// Runs the converter and waits for it, asking keepGoing (when given) about
// every 50 ms; false kills the converter. error (when given) receives the
// reason of a failure.
PsConvertOutcome RunPostScriptConverter(const PsConvertRequest& request, const std::function<bool()>& keepGoing,
                                        std::string* error = nullptr);

// The converter's flat PostScript as tagged path text. Numbers are copied
// as written; a path painted by "stroke" is a "<Stroke>" block, one painted
// by "fill" or "eofill" a "<Fill>" block; anything else is dropped.
void FlatPostScriptToTaggedText(std::istream& flat, std::ostream& tagged);
// The same from file to file; false when either cannot be opened or written.
bool FlatPostScriptToTaggedText(const std::filesystem::path& flat, const std::filesystem::path& tagged);

// The converter program: "pstoedit" from the PATH unless replaced. Tests put
// a stand-in here (a program that takes the same arguments); an empty text
// restores pstoedit. Answers the previous replacement.
std::string SetPostScriptConverterProgram(std::string program);
