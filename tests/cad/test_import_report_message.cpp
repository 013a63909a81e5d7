#include <gtest/gtest.h>

#include <string>

#include "cad/import_report_message.h"

namespace {

size_t countOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

TEST(ImportReportMessage, ListsKindsMostFirstAndSumsTheTailInOneLine)
{
    ImportReport report;
    for (int i = 0; i < 14; ++i) {
        report.skip("KIND" + std::to_string(100 + i), static_cast<uint64_t>(i + 1));
    }
    const std::string text = ImportReportMessage(report, true);
    EXPECT_EQ(text.rfind("<h2>", 0), 0u);
    // Twelve lines, the largest counts, then the two smallest summed.
    EXPECT_NE(text.find("\n14 KIND113\n13 KIND112"), std::string::npos);
    EXPECT_NE(text.find("\n3 KIND102\nand 3 more of 2 other kinds"), std::string::npos);
    // The heading's two line ends, then one for each line of the list.
    EXPECT_EQ(countOf(text, "\n"), 2u + 12u + 1u) << text;
    EXPECT_EQ(text.find("KIND100"), std::string::npos);
}

TEST(ImportReportMessage, NamesFromTheFileShowAsTypedAndLongOnesAreCut)
{
    ImportReport report;
    report.skip("<B>" + std::string(60, 'X'));
    const std::string text = ImportReportMessage(report, false);
    EXPECT_NE(text.find("Nothing imported"), std::string::npos);
    EXPECT_NE(text.find("\n1 &lt;B&gt;" + std::string(37, 'X') + "..."), std::string::npos) << text;
    EXPECT_EQ(text.find(std::string(38, 'X')), std::string::npos);
    EXPECT_EQ(text.find("<B>"), std::string::npos);
}

TEST(ImportReportMessage, NothingToSayWhenAllWasImported)
{
    EXPECT_EQ(ImportReportMessage(ImportReport{}, true), "");
    EXPECT_NE(ImportReportMessage(ImportReport{}, false), "");
}

TEST(ImportReport, BlockContentsCountOncePerPlacementWithoutWrappingRound)
{
    ImportReport block;
    block.skip("TEXT", 2);
    block.skip("", 5);
    block.skip("HATCH", 0);
    ImportReport drawing;
    drawing.merge(block, 3);
    EXPECT_EQ(drawing.skipped(), (std::map<std::string, uint64_t>{{"TEXT", 6}}));
    drawing.merge(block, UINT64_MAX);
    EXPECT_EQ(drawing.skipped().at("TEXT"), UINT64_MAX);
    drawing.skip("POINT");
    EXPECT_EQ(drawing.skippedCount(), UINT64_MAX);
}

// Objects left in a layout are told apart from those of the same kind
// left out for what they are, and listed as such.
TEST(ImportReport, PaperSpaceObjectsCountUnderTheirKindInPaperSpace)
{
    ImportReport report;
    report.skipInPaperSpace("LINE", 2);
    report.skipInPaperSpace("", 4);
    report.skip("LINE");
    EXPECT_EQ(report.skipped(), (std::map<std::string, uint64_t>{{"LINE", 1}, {"LINE (in paper space)", 2}}));
    EXPECT_NE(ImportReportMessage(report, true).find("\n2 LINE (in paper space)"), std::string::npos);
}

}  // namespace
