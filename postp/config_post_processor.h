#pragma once
// The output that writes machine files. It is built from one ".pp" file,
// whose settings, sections and variables decide every character written;
// the program adds nothing of its own. The constructor reads the whole file;
// the first error shows one message box and marks the post-processor failed,
// and a failed post-processor is never used for output.
//
// Lifecycle: constructed (read; failed or usable) -> open (Begin succeeded)
// -> closed (End). The machine file is written to a temporary file beside
// the target and renamed over it only when End succeeds, so a failed output
// never leaves a partial file where the user's file was.

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "machining/toolpath_output.h"
#include "postp/pp_line.h"
#include "postp/pp_master_variables.h"

// The output sections, in the order the post-processor keeps them.
enum class mcPP_Section : int {
    Header, Footer, ToolChange, NewSegment, RotaryAIndex,
    InitialRapidMove, FirstRapidMove, RapidMove, PlungeMove, FirstFeedMove, FeedMove, RetractMove,
    FeedRateChange, FirstCwArcMove, CwArcMove, FirstCcwArcMove, CcwArcMove,
    Count
};
// The section's name as written after "BEGIN" ("HEADER", "FEED_MOVE", ...).
const char* mcPP_SectionName(mcPP_Section section);

enum class mcPP_WrapMode : int { None = 0, X = 1, Y = 2 };

// Maps real spindle speeds into the values a machine's controller expects.
struct mcPP_SpindleRange {
    bool enabled = false;
    int minOutput = 0;
    int maxOutput = 100000;
    int minSpeed = 0;      // revolutions per minute
    int maxSpeed = 100000;  // revolutions per minute
};

class mcConfigPostProcessor : public mcToolpathOutput {
    BRANTOL_DECLARE_ABSTRACT(mcConfigPostProcessor)
public:
    // Reads the file; see failed().
    explicit mcConfigPostProcessor(const std::filesystem::path& ppPath);
    ~mcConfigPostProcessor() override;
    mcConfigPostProcessor(const mcConfigPostProcessor&) = delete;
    mcConfigPostProcessor& operator=(const mcConfigPostProcessor&) = delete;

    // 0: a TOOLCHANGE section; 1: no wrap mode and both arc sections;
    // 3: PRINT_DIRECT; 4: ROTARY_SUPPORT; 5, 6: wrap mode X, Y;
    // 7: a ROTARY_A_INDEX section; 8: a DIRECT_OUTPUT text. Else false.
    bool Supports(int feature) const override;

    // Opens the output: false (without a message) when a file is already
    // open, the header has no output path, the target cannot be written or
    // the temporary file cannot be created. Writes HEADER, and the rotary
    // index section when the home A is not 0.
    bool Begin(mcToolpathOutputHeader& header, const mcToolpath* toolpath) override;
    // Between two toolpaths of one file: tool change, rotary index and
    // NEW_SEGMENT sections. False for a tool change without a TOOLCHANGE
    // section or an index change without a ROTARY_A_INDEX section (unless a
    // NEW_SEGMENT section exists), and whenever a write failed.
    bool NextToolpath(mcToolpathOutputHeader& header) override;
    // Writes the move's section, or nothing when the printed position did not
    // change. False for a kind outside 0 to 5 and when a write failed.
    bool OutputMove(const mcToolpathOutputMove& move, bool firstMove) override;
    // Writes FOOTER, closes the temporary file and renames it over the
    // target. False when any write, the close or the rename failed; the
    // temporary file is then removed and the target left as it was.
    bool End() override;
    std::optional<std::string> GetDirectOutput() const override;

    // What reading the file found.
    bool failed() const { return m_failed; }
    const std::string& description() const { return m_description; }
    const std::string& fileExtension() const { return m_fileExtension; }
    const std::string& lineEnding() const { return m_lineEnding; }
    int lineNumberStart() const { return m_lineNumberStart; }
    int lineNumberIncrement() const { return m_lineNumberIncrement; }
    int lineNumberMaximum() const { return m_lineNumberMaximum; }
    bool printDirect() const { return m_printDirect; }
    bool rotarySupport() const { return m_rotarySupport; }
    mcPP_WrapMode wrapMode() const { return m_wrapMode; }
    const mcPP_SpindleRange& spindleRange() const { return m_spindleRange; }
    const std::string& directOutput() const { return m_directOutput; }
    const mcPP_Paragraph* section(mcPP_Section section) const;
    const mcPP_MasterVariables& variables() const { return m_variables; }
    const std::filesystem::path& path() const { return m_path; }
    // The text of the first error box shown while reading, if any.
    const std::string& errorText() const { return m_errorText; }

    // A length in the header's units in the output's units, through single
    // precision as machine files have always carried it.
    double ConvertLength(double value) const;
    int MapSpindleSpeed(int speed) const;

private:
    // Reading (the .pp language).
    void Read();
    bool ReadStatement(const std::vector<std::string>& tokens);
    void ShowError(const std::string& title, const std::string& message);

    // Writing.
    void LoadHeader(const mcToolpathOutputHeader& header, bool first);
    bool WriteSection(mcPP_Section section);
    bool WriteSectionIfPresent(mcPP_Section section);
    bool has(mcPP_Section section) const { return m_sections[static_cast<size_t>(section)] != nullptr; }
    bool WriteMove();
    bool WriteRapid();
    bool WriteFeed();
    bool PositionUnchanged();
    double WrapX(double outputX) const;
    double WrapY(double outputY) const;
    double WrapZ(double outputZ) const;
    bool isWrapping() const;
    void DiscardOutput();
    mcPP_MasterNumericVariable& num(mcPP_Var var) { return m_variables.numeric(var); }

    // Settings read from the file.
    std::filesystem::path m_path;
    std::string m_description = "No Description!";
    std::string m_fileExtension = "No Extension!";
    std::string m_lineEnding = "\r\n";
    int m_lineNumberStart = 10;
    int m_lineNumberIncrement = 1;
    int m_lineNumberMaximum = 999999;
    bool m_printDirect = false;
    bool m_rotarySupport = false;
    mcPP_WrapMode m_wrapMode = mcPP_WrapMode::None;
    mcPP_SpindleRange m_spindleRange;
    std::string m_directOutput;
    mcPP_MasterVariables m_variables;
    std::array<std::unique_ptr<mcPP_Paragraph>, static_cast<size_t>(mcPP_Section::Count)> m_sections;
    bool m_failed = false;
    std::string m_errorText;

    // Reading state.
    int m_lineNumber = 0;
    std::string m_lineText;
    bool m_sawUnits = false;
    bool m_sawPostName = false;
    bool m_sawFileExtension = false;

    // Output state.
    std::FILE* m_file = nullptr;
    std::filesystem::path m_targetPath;
    std::filesystem::path m_temporaryPath;
    bool m_writeFailed = false;
    int m_currentKind = mcMoveNone;
    int m_lastWrittenKind = mcMoveNone;
    std::array<std::string, 4> m_lastPositionTexts;  // X, Y, Z, A as last printed
    int m_movesThisToolpath = 0;
    double m_circumference = 0.0;
    double m_wrapZOffset = 0.0;
};
