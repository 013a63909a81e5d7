/*
 * Runs mcMachineList and mcMachineProperties through gtest cases. The list tests lay out a
 * throwaway folder tree, call Init with mode 0, 1 or 2, and check which machine, material and
 * database path come out. The application profile is shared state: the chosen machine is written
 * there and a later Init may read it back, so each list test first creates a ScopedConfigHome, and
 * the order of the Init calls within a test matters. Messages pile up in a RecordingMessageService
 * over those calls. The property tests cover the bed box in the current units and the byte layout
 * of a record.
 */
#include "machining/machines.h"

#include <fstream>

#include <gtest/gtest.h>

#include "core/app_profile.h"
#include "machining/job_material.h"
#include "record_bytes.h"
#include "support/recording_message_service.h"
#include "support/temp_dir.h"

namespace {

// A data folder with machine folders: each entry names a file to make below it.
struct DataFolder {
    TempDir dir;
    explicit DataFolder(std::initializer_list<const char*> files)
    {
        for (const char* file : files) {
            const std::filesystem::path path = dir.path() / file;
            std::filesystem::create_directories(path.parent_path());
            // Only a .cfg gets text, and its CanEditToolDatabase=0 line is what turns editing off.
            // The databases stay empty, so the list tests depend on file names and places, not on
            // database contents.
            std::ofstream(path) << (path.extension() == ".cfg" ? "; machine\nB|CanEditToolDatabase=0\n" : "");
        }
    }
    // Adds a folder with nothing in it, which the constructor cannot do because its entries name
    // files.
    void folder(const char* name) { std::filesystem::create_directories(dir.path() / name); }
    // Ends in a slash so that tests can append a relative path directly.
    std::string root() const { return dir.path().string() + "/"; }
};

}  // namespace

TEST(MachineList, SingleDatabase)
{
    ScopedConfigHome home;
    mcMachineList list;
    // Mode 0 builds its path below the data folder given last, so an empty folder makes Init fail
    // even with a file name.
    EXPECT_FALSE(list.Init("tools.tool_db", 0, ""));
    ASSERT_TRUE(list.Init(nullptr, 0, "/opt/brantol/"));
    EXPECT_EQ(list.GetToolDatabasePath(), "/opt/brantol/ToolDatabase/tools.tool_db");
    EXPECT_FALSE(list.HasMachines());
    EXPECT_TRUE(list.ToolDatabaseEditable());
    EXPECT_EQ(list.GetCurrentMachine(), nullptr);
    EXPECT_EQ(list.GetCurrentMachineName(), nullptr);
    EXPECT_EQ(list.GetCurrentMaterialName(), nullptr);
    // The folder has no trailing slash this time; the separator is added, and a null file name
    // above stood for tools.tool_db.
    ASSERT_TRUE(list.Init("shop.tool_db", 0, "/opt/brantol"));
    EXPECT_EQ(list.GetToolDatabasePath(), "/opt/brantol/ToolDatabase/shop.tool_db");
    // Backslashes are turned into forward slashes, the trailing one included, so the path has one
    // kind of separator.
    ASSERT_TRUE(list.Init("shop.tool_db", 0, "C:\\Brantol\\"));
    EXPECT_EQ(list.GetToolDatabasePath(), "C:/Brantol/ToolDatabase/shop.tool_db");
}

TEST(MachineList, PerMachineFoldersSortAndDropMachinesWithoutDatabase)
{
    ScopedConfigHome home;
    // A and a are separate folders only on a case-sensitive file system, which this test needs.
    // Zed has a folder but no Zed.tool_db, so it is dropped with a message; loose.tool_db is no
    // folder and is passed over silently.
    DataFolder data({"Machines/b/b.tool_db", "Machines/A/A.tool_db", "Machines/a/a.tool_db", "Machines/a/a.cfg",
                     "Machines/Zed/readme.txt", "Machines/loose.tool_db"});
    RecordingMessageService messages;
    mcMachineList list;
    ASSERT_TRUE(list.Init(nullptr, 1, data.root()));
    EXPECT_EQ(list.GetMachineNames(), (std::vector<std::string>{"A", "a", "b"})) << "case-sensitive order";
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].kind, MessageKind::Plain);
    EXPECT_EQ(messages.shown[0].text, "Machine:Zed does not contain a tool database file\n" + data.root() +
                                          "Machines/Zed/Zed.tool_db");
    EXPECT_EQ(list.GetBaseFolder(), data.root() + "Machines/");

    // No selection and nothing in the profile: the first machine; it is remembered.
    EXPECT_EQ(list.GetCurrentMachineIndex(), 0);
    EXPECT_STREQ(list.GetCurrentMachineName(), "A");
    // This stored name decides the later Init calls that bring no usable name of their own.
    EXPECT_EQ(GetAppProfileString("Machines", "SelectedMachine", ""), "A");
    EXPECT_EQ(list.GetToolDatabasePath(), data.root() + "Machines/A/A.tool_db");
    EXPECT_TRUE(list.ToolDatabaseEditable()) << "A has no configuration";
    EXPECT_EQ(list.GetCurrentMaterialName(), nullptr);

    // A selected name is found trimmed and without regard to case.
    ASSERT_TRUE(list.Init(nullptr, 1, data.root(), " b "));
    // The length counts before trimming: " b " has three characters and is looked up, while the
    // bare "a" below has one and is not.
    EXPECT_STREQ(list.GetCurrentMachineName(), "b");
    // A one-character name is ignored in favour of the profile ("b", just written).
    ASSERT_TRUE(list.Init(nullptr, 1, data.root(), "a"));
    // Had "a" been looked up, the result would be A, the first match without regard to case; b
    // shows that the profile decided.
    EXPECT_STREQ(list.GetCurrentMachineName(), "b");
    // "aa" matches nothing: the first machine.
    ASSERT_TRUE(list.Init(nullptr, 1, data.root(), "aa"));
    // The profile still holds b here, so a name that is long enough but unknown does not fall back
    // to it.
    EXPECT_STREQ(list.GetCurrentMachineName(), "A");

    // The profile name is matched without regard to case too, and one character is enough there.
    WriteAppProfileString("Machines", "SelectedMachine", "B");
    ASSERT_TRUE(list.Init(nullptr, 1, data.root()));
    EXPECT_STREQ(list.GetCurrentMachineName(), "b");

    // Unlike the selection passed to Init, a one-character name is accepted here. Tabs are trimmed
    // as well as spaces.
    EXPECT_EQ(list.FindMachine("  A\t"), 0) << "the first of A and a";
    EXPECT_EQ(list.FindMachine(""), -1);
    EXPECT_EQ(list.FindMachine(nullptr), -1);
    EXPECT_EQ(list.FindMachine("c"), -1);
}

TEST(MachineList, ConfigurationDecidesWhetherTheDatabaseIsEditable)
{
    ScopedConfigHome home;
    DataFolder data({"Machines/Router/Router.tool_db", "Machines/Router/Router.cfg"});
    mcMachineList list;
    ASSERT_TRUE(list.Init(nullptr, 1, data.root(), "Router"));
    ASSERT_NE(list.GetCurrentMachine(), nullptr);
    EXPECT_EQ(list.GetCurrentMachine()->GetName(), "Router");
    EXPECT_EQ(list.GetCurrentMachine()->GetFolder(), data.root() + "Machines/Router/");
    EXPECT_FALSE(list.ToolDatabaseEditable());
}

TEST(MachineList, NoValidMachineFallsBackToTheSingleDatabase)
{
    ScopedConfigHome home;
    DataFolder data({"Machines/Lathe/notes.txt"});
    RecordingMessageService messages;
    mcMachineList list;
    // Init returns false, yet the list stays usable: it drops to mode 0 and points to the single
    // database.
    EXPECT_FALSE(list.Init(nullptr, 1, data.root()));
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[1].text, "No valid machine tool databases found!");
    EXPECT_EQ(list.GetMode(), 0);
    EXPECT_EQ(list.GetToolDatabasePath(), data.root() + "ToolDatabase/tools.tool_db");
    EXPECT_TRUE(list.ToolDatabaseEditable());

    DataFolder none({});
    EXPECT_FALSE(list.Init(nullptr, 2, none.root())) << "no Machines folder at all";
    EXPECT_EQ(list.GetMode(), 0);
}

TEST(MachineList, PerMaterialFolders)
{
    ScopedConfigHome home;
    // In mode 2 a database lies at Machines/machine/Materials/material/material.tool_db. Foam
    // lacks its file, so it is reported and left out of the names.
    DataFolder data({"Machines/Big/Materials/Oak/Oak.tool_db", "Machines/Big/Materials/MDF/MDF.tool_db",
                     "Machines/Big/Materials/Foam/readme.txt", "Machines/Small/Materials/Acrylic/Acrylic.tool_db"});
    RecordingMessageService messages;
    mcMachineList list;
    ASSERT_TRUE(list.Init(nullptr, 2, data.root(), "Big", "oak"));
    EXPECT_EQ(list.GetMachineNames(), (std::vector<std::string>{"Big", "Small"}))
        << "machines need no database of their own in this mode";
    EXPECT_EQ(list.GetMaterialNames(), (std::vector<std::string>{"MDF", "Oak"}));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "Machine:Big does not contain a tool database file for material Foam\n" +
                                          data.root() + "Machines/Big/Materials/Foam/Foam.tool_db");
    EXPECT_STREQ(list.GetCurrentMaterialName(), "Oak");
    EXPECT_EQ(list.GetToolDatabasePath(), data.root() + "Machines/Big/Materials/Oak/Oak.tool_db");

    ASSERT_TRUE(list.Init(nullptr, 2, data.root(), "Big", "Pine"));
    EXPECT_STREQ(list.GetCurrentMaterialName(), "MDF") << "an unknown material: the first";

    ASSERT_TRUE(list.Init(nullptr, 2, data.root(), "Small"));
    EXPECT_STREQ(list.GetCurrentMaterialName(), "Acrylic");

    // A machine without materials: the single database path.
    data.folder("Machines/Empty");
    // A machine without materials still counts as a success, unlike the case of no machine at all.
    // Index -1 marks the missing material.
    ASSERT_TRUE(list.Init(nullptr, 2, data.root(), "Empty"));
    EXPECT_EQ(list.GetCurrentMaterialIndex(), -1);
    EXPECT_EQ(list.GetCurrentMaterialName(), nullptr);
    EXPECT_EQ(list.GetToolDatabasePath(), data.root() + "ToolDatabase/tools.tool_db");
}

TEST(MachineProperties, BedBoxInTheApplicationUnits)
{
    // GetBedBox converts from the machine's own units to the application's, which this job's block
    // carries; they start as millimetres.
    mcScopedJobServices job;
    const std::unique_ptr<mcMachineProperties> machine = mcCreateDefaultMachine();
    EXPECT_EQ(machine->name, "ShopBot 4x8");
    EXPECT_FALSE(machine->showBed);
    EXPECT_TRUE(machine->bedShading);
    EXPECT_EQ(machine->colour, 13158600);
    geBox2 box = machine->GetBedBox();
    EXPECT_EQ(box.minX, 0.0);
    EXPECT_EQ(box.minY, 0.0);
    EXPECT_EQ(box.maxX, 2500.0);
    EXPECT_EQ(box.maxY, 1200.0);

    // The block now says inches, so the same bed reads 2500 / 25.4 = 98.425 by 1200 / 25.4 =
    // 47.244.
    job.block().SetUnits(false, false);
    box = machine->GetBedBox();
    EXPECT_NEAR(box.maxX, 98.43, 0.005);
    EXPECT_NEAR(box.maxY, 47.24, 0.005);

    mcMachineProperties offset("Inch table", 48, 24, false, 255);
    // The offset is subtracted from both corners: X runs from 0 - 24 = -24 to 48 - 24 = 24, and Y
    // from -12 to 24 - 12 = 12.
    offset.originOffsetX = 24;
    offset.originOffsetY = 12;
    box = offset.GetBedBox();
    EXPECT_EQ(box.minX, -24.0);
    EXPECT_EQ(box.maxY, 12.0);
    job.block().SetUnits(true, false);
    box = offset.GetBedBox();
    EXPECT_NEAR(box.minX, -24 * 25.4, 1e-9);
    EXPECT_NEAR(box.maxX, 24 * 25.4, 1e-9);
}

TEST(MachineProperties, Record)
{
    mcMachineProperties machine("Router \xC3\xA9", 2500, 1250, true, 0x00FF00);
    machine.showBed = false;
    machine.originOffsetY = 10;
    RecordBytes expected;
    // The name is UTF-8 in memory but takes one byte per character in the record: C3 A9 becomes
    // E9, giving length 8 rather than 9. After it come the millimetre flag, width, height, colour,
    // showBed, bedShading and the X and Y offsets.
    expected.i32(1).u8(8).raw("Router \xE9").byte(1).f64(2500).f64(1250).i32(0x00FF00).byte(0).byte(1).f64(0).f64(10);
    EXPECT_EQ(recordOf(machine), expected.data);
    mcMachineProperties read;
    readRecord(read, expected.data);
    EXPECT_EQ(read.name, machine.name);
    EXPECT_EQ(read.bedHeight, 1250);
    EXPECT_FALSE(read.showBed);
    EXPECT_EQ(recordOf(read), expected.data);
    const mcMachineProperties fresh;
    EXPECT_EQ(fresh.name, "Default");
    EXPECT_TRUE(fresh.inMM);

    for (int32_t version : {0, 2}) {
        std::vector<uint8_t> bytes = expected.data;
        // The version is a little-endian integer at the front, so changing byte 0 alone turns 1
        // into 0 or 2, the neighbours on either side of the accepted value.
        bytes[0] = uint8_t(version);
        try {
            readRecord(read, bytes);
            FAIL() << version;
        } catch (const TextException& e) {
            EXPECT_STREQ(e.what(), "mcMachineProperties::Serialize - wrong version");
        }
    }
}
