// The default-tool files the install folder ships, one per toolpath form,
// so that the first Calculate on a new installation has a tool. Each holds
// a tool of the shipped tool database, written by our own writer.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "cad/drill_form.h"
#include "cad/pocket_form.h"
#include "cad/profile_form.h"
#include "cad/toolpath_form.h"
#include "machining/tool_database.h"
#include "support/recording_message_service.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

const fs::path kShippedData = fs::path(BRANTOL_SOURCE_DIR) / "data";

std::vector<char> readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct ShippedDefault {
    const char* file;
    const std::vector<mcToolType>& offered;
    const char* toolName;  // in the shipped tool database
    mcToolType type;
    double diameterMm;
};

}  // namespace

TEST(ShippedDefaultTools, EachFormsFileHoldsAToolOfTheShippedDatabaseItOffers)
{
    RecordingMessageService messages;
    mcToolDatabase database;
    database.LoadToolDatabase(kShippedData / "ToolDatabase" / "tools.tool_db");
    ASSERT_FALSE(database.Tools().empty());

    const ShippedDefault rows[] = {
        {uiProfileMachineForm::kDefaultToolFile, uiProfileMachineForm::ToolTypes(), "End Mill (6 mm)", mcToolEndMill,
         6.0},
        {uiPocketMachineForm::kDefaultToolFile, uiPocketMachineForm::ToolTypes(), "End Mill (6 mm)", mcToolEndMill,
         6.0},
        {uiDrillForm::kDefaultToolFile, uiDrillForm::ToolTypes(), "Drill - 6mm Dia", mcToolDrill, 6.0},
    };
    TempDir written;
    for (const ShippedDefault& row : rows) {
        SCOPED_TRACE(row.file);
        const auto source = std::find_if(database.Tools().begin(), database.Tools().end(), [&](const auto& tool) {
            return std::strcmp(tool->GetName(), row.toolName) == 0;
        });
        ASSERT_NE(source, database.Tools().end());
        const fs::path shipped = kShippedData / "Defaults" / row.file;
        // Regenerate with BRANTOL_WRITE_DEFAULT_TOOLS=1 after changing the shipped database.
        if (std::getenv("BRANTOL_WRITE_DEFAULT_TOOLS") != nullptr) {
            uiSaveDefaultTool(shipped, source->get());
        }
        const std::unique_ptr<mcTool> tool = uiLoadDefaultTool(shipped);
        ASSERT_NE(tool, nullptr) << "missing or unreadable: " << shipped;
        EXPECT_EQ(tool->GetType(), row.type);
        EXPECT_NE(std::find(row.offered.begin(), row.offered.end(), tool->GetType()), row.offered.end())
            << "the form offers the type of its default tool";
        EXPECT_TRUE(tool->IsEqual(source->get()));
        EXPECT_EQ(tool->GetId(), (*source)->GetId()) << "the very tool of the database";
        EXPECT_DOUBLE_EQ(tool->Data().toolDia, row.diameterMm);
        EXPECT_TRUE(tool->Data().unitsMm);
        EXPECT_TRUE(uiToolReadyToCalculate(tool.get()));

        // The file is exactly what our writer makes of that tool.
        uiSaveDefaultTool(written / row.file, source->get());
        EXPECT_EQ(readBytes(shipped), readBytes(written / row.file));
    }
    EXPECT_TRUE(messages.shown.empty());
}
