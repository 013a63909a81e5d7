/*
 * Writes design documents with WriteDesignFile, reads them back with ReadDesignFile, and checks
 * the stored streams, the job's state and the error messages. Both directions work on the
 * fixture's one Job, so material, position data, preview settings and toolpaths are shared by the
 * document written and the one read. A comparison therefore needs copies taken before the read,
 * and the job has to be emptied in between, which reopen() does for all but the material. A
 * recording storage file stands in for the normal one to show the order of the calls and to make a
 * chosen stream fail.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "cad/cad_object.h"
#include "core/app_profile.h"
#include "core/entity_group.h"
#include "core/session_state.h"
#include "core/ss_file.h"
#include "design_file_support.h"
#include "generated/command_ids.h"
#include "machining/composite_toolpath.h"
#include "machining/contour_group_toolpath.h"
#include "machining/drilling_toolpath.h"
#include "machining/drovia_toolpath.h"
#include "machining/profile_toolpath.h"
#include "machining/toolpath_fixtures.h"
#include "support/run_program.h"
#include "view3d/graphics_view_core.h"
#include "support/file_contents.h"

using namespace designfile;

namespace {

// The first argument steps by 20 while the size stays 10, so squares(3) passes 0, 20 and 40. The
// contours then differ in their extents, and a lost or moved one shows when the extents are
// compared.
std::unique_ptr<vdContourGroup> squares(int count)
{
    auto group = std::make_unique<vdContourGroup>(true);
    for (int i = 0; i < count; ++i) {
        group->AddContour(testshape::drawnSquare(20.0 * i, 0.0, 10.0));
    }
    return group;
}

// Members are built in the order written and destroyed in reverse, so the job goes before the
// temporary folder, the message recorder, the session state and the configuration home.
class DesignFileTest : public ::testing::Test {
protected:
    // A design with two plain layers (one hidden, red and locked), single
    // contours and a group object, the previews layer, guides, a snap grid,
    // a parameter, material, toolpaths of every kind, position data and
    // preview settings.
    void fillDesign(BrantolCadDoc& doc)
    {
        auto& layers = doc.GetLayerManager();
        layers.AddLayer(new kxCadLayer("Layer 1"), -1);
        layers.GetToolpathPreviewLayer(true);
        // The contours go to the active layer, so this call has to come before Cut is made active.
        // release() gives up the pointer's hold on the group, which is the document's to deal with
        // from here.
        doc.AddContoursToActiveLayer(squares(2).release(), false, false, IDS_LAYER_1);
        auto* cut = new kxCadLayer("Cut");
        cut->SetColour(0x0000FF);
        layers.AddLayer(cut, -1);
        layers.SetActiveLayer(cut);
        // The second argument is true here and false above, so the design holds both forms, single
        // contours and a group object.
        doc.AddContoursToActiveLayer(squares(3).release(), true, false, IDS_LAYER_1);
        // Locked and hidden after the contours are in, so adding them does not meet a locked or
        // hidden layer.
        cut->SetLocked(true);
        cut->SetVisible(false);
        doc.GetGuideManager()->AddGuide(std::make_unique<kxGuideLine>(5.0, 0.0, 90.0));
        doc.GetGuideManager()->AddGuide(std::make_unique<kxGuideLine>(0.0, 7.5, 0.0));
        // Guides and grid are shown on purpose: a reopened design has to have them hidden, which
        // would prove nothing if they were hidden when saved.
        doc.GetGuideManager()->SetVisible(true);
        kxSnapGrid::SetVisible(true);
        kxSnapGrid::SetSpacing(2.5);
        doc.SetDouble("CutDepth", 3.25);
        doc.SetString("Note", "walnut");

        // From here on the shared job and the simulation value are filled, not doc. They reach the
        // file through the job argument of WriteDesignFile.
        job.material.Set(true, 300.0, 200.0, 25.0, 0, {10.0, 20.0}, 0);
        job.posData = tpfix::posData(4.0);
        // 12.5 has an exact float value, so the comparison after reading needs no tolerance.
        job.posData.homeA = 12.5f;
        // Index 3 is " Pine Board " in the job's texture list. The file stores the name, and
        // reading has to turn it back into 3.
        job.preview.materialIndex = 3;
        job.preview.useFill = true;
        job.preview.inlayColour = 0x123456;
        SimulationKeptValue() = 77;

        mcToolpathManager& manager = job.manager;
        manager.AddToolpath(tpfix::makeToolpath());
        // The local keeps ownership. The profile and region constructors get a raw pointer that
        // stays valid only until this function returns, while the toolpaths live on in the
        // manager.
        std::unique_ptr<vdContourGroup> group = squares(1);
        mcProfileToolpathData profileData;
        profileData.depths = {1.0, 2.0};
        manager.AddToolpath(std::make_unique<mcProfileToolpath>("Profile", tpfix::endMill(), profileData,
                                                                mcRampingData(), mcLeadData(), tpfix::posData(),
                                                                group.get(), nullptr, false, 0.01));
        mcToolpathDepths depths;
        depths.AddDepth(1.5);
        manager.AddToolpath(std::make_unique<mcContourGroupToolpath>(
            "Region", tpfix::endMill(), depths, true, true, tpfix::posData(), mcRampingData(), group.get(), nullptr));
        manager.AddToolpath(std::make_unique<mcDrillingToolpath>(
            "Drill", tpfix::endMill(), std::vector<gePoint3>{{5, 5, -3}, {15, 5, -3}}, tpfix::posData(), 0.0, 1.0,
            2.0, nullptr));
        auto composite = std::make_unique<mcCompositeToolpath>("Pocket", tpfix::endMill(), tpfix::posData(), nullptr);
        // The inner toolpath has to go in before the move below, after which composite is null.
        // The nested entry makes the save cover a toolpath inside a toolpath.
        composite->AddToolpath(tpfix::makeToolpath());
        manager.AddToolpath(std::move(composite));
        auto carving = std::make_unique<mcDroviaToolpath>("V-Carve", tpfix::endMill(), tpfix::posData(), nullptr);
        // The moves are built from the carving itself, so this too must happen while the local
        // still owns it.
        carving->SetMoves(tpfix::buildSection(*carving, {{{10, 0}, 0.5}}));
        manager.AddToolpath(std::move(carving));
    }

    // Reads a file into a fresh document with the job emptied first, as the
    // open routine does after closing the previous design.
    std::unique_ptr<BrantolCadDoc> reopen(const std::string& path)
    {
        // Values left over from fillDesign would make a read that restores nothing look right, so
        // they are put back to defaults first. The material is not reset here; a test that
        // compares it has to call ResetBox itself.
        job.manager.DeleteAllToolpaths();
        job.posData = mcToolpathPosData();
        job.preview.materialIndex = 0;
        job.preview.useFill = false;
        job.preview.inlayColour = 0;
        SimulationKeptValue() = 0;
        auto doc = job.newDoc();
        // ASSERT_TRUE cannot be used in a function that returns a value, so a failed read is
        // recorded and the caller goes on with whatever the document holds.
        EXPECT_TRUE(ReadDesignFile(*doc, path, job.job)) << messages.lastText();
        return doc;
    }

    std::string path(const char* name) { return (folder / name).string(); }

    ScopedConfigHome config;
    ScopedSessionState session;  // the snap grid a design sets goes with the test
    RecordingMessageService messages;
    TempDir folder;
    Job job;
};

TEST_F(DesignFileTest, ADesignReopensEqualWithGuidesAndGridHidden)
{
    auto doc = job.newDoc();
    fillDesign(*doc);
    // Set so that the cleared flag checked below must be the work of the save.
    doc->SetModified(true);
    const std::string file = path("design.dqz");
    ASSERT_TRUE(WriteDesignFile(*doc, file, job.job));
    EXPECT_EQ(doc->GetPathName(), file);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(job.recent, std::vector<std::string>{file});
    EXPECT_TRUE(messages.shown.empty());

    // Real copies, not references, because reopen() and ResetBox overwrite the job's own values
    // before the comparison.
    const mcMaterialBlock material = job.material;
    const mcToolpathPosData posData = job.posData;
    std::vector<std::string> toolpaths;
    for (int i = 0; i < job.manager.GetCount(); ++i) {
        // The class name goes in front of the toolpath's name, so a record read back as the wrong
        // kind fails even when its name survived. The list also fixes the order.
        toolpaths.push_back(std::string(job.manager.GetToolpath(i)->GetRuntimeClass()->name) + " " +
                            job.manager.GetToolpath(i)->GetName());
    }
    // The one part of the job that reopen() leaves alone; without this the material check could
    // pass on the old value.
    job.material.ResetBox();
    // Animation and tool drawing are not among the values the record keeps, so these two profile
    // entries have to turn up in job.preview after the read.
    WriteAppProfileBool("Shading", "AnimateSimulation", false);
    WriteAppProfileBool("Shading", "DrawTool", true);
    // Turned on so that finding it off afterwards must be the reader's doing.
    z3kViewSettingsOf().lightFollowsView = true;

    auto read = reopen(file);
    EXPECT_FALSE(read->IsModified());
    EXPECT_EQ(job.material, material);
    EXPECT_EQ(job.posData, posData);
    std::vector<std::string> readToolpaths;
    for (int i = 0; i < job.manager.GetCount(); ++i) {
        readToolpaths.push_back(std::string(job.manager.GetToolpath(i)->GetRuntimeClass()->name) + " " +
                                job.manager.GetToolpath(i)->GetName());
    }
    EXPECT_EQ(readToolpaths, toolpaths);

    // Layers by name with colour, flags and their objects' extents.
    auto describe = [](BrantolCadDoc& d) {
        std::ostringstream out;
        // Writes one line a layer. The hidden, locked, red layer starts "Cut 255 01", where 0
        // means not visible and 1 means locked, and then gives its object count and extents.
        for (kxCadLayer* layer : d.GetLayerManager().GetLayers()) {
            out << layer->GetName() << " " << layer->GetColour() << " " << layer->IsVisible() << layer->IsLocked()
                << " " << layer->GetObjects().GetCount();
            // Objects are listed in their stored order, so although the lines are sorted later, a
            // changed order inside a layer still fails the comparison.
            for (auto it = layer->GetObjects().Begin(); it != layer->GetObjects().End(); ++it) {
                const geBox2 box = (*it)->GetBounds();
                out << " [" << (*it)->GetRuntimeClass()->name << " " << box.minX << "," << box.minY << " "
                    << box.maxX << "," << box.maxY << "]";
            }
            out << "\n";
        }
        return out.str();
    };
    // Reading may put the special layers in another place, so the layers are compared as sorted
    // lines. Equal lines are kept, so a doubled layer would still show.
    auto sorted = [](std::string text) {
        std::istringstream in(text);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    EXPECT_EQ(sorted(describe(*read)), sorted(describe(*doc)));
    // Were the manager shared, the checks below would look at the original's guides instead of
    // those read from the file.
    ASSERT_NE(read->GetGuideManager(), doc->GetGuideManager());
    EXPECT_EQ(read->GetGuideManager()->GetCount(), 2);
    EXPECT_FALSE(read->GetGuideManager()->IsVisible());
    EXPECT_FALSE(kxSnapGrid::IsVisible());
    EXPECT_EQ(kxSnapGrid::GetSpacing(), 2.5);
    // The second arguments differ from the saved values, so a parameter that was not found cannot
    // pass for one that was.
    EXPECT_EQ(read->GetDouble("CutDepth", 0.0), 3.25);
    EXPECT_EQ(read->GetString("Note", ""), "walnut");

    // The four preview values the record keeps; animation and tool drawing
    // stay the user's, the moving light goes off, and all five settings
    // are the profile's now.
    EXPECT_EQ(job.preview.materialIndex, 3);
    EXPECT_TRUE(job.preview.useFill);
    EXPECT_EQ(job.preview.inlayColour, 0x123456u);
    EXPECT_EQ(SimulationKeptValue(), 77);
    EXPECT_FALSE(job.preview.animate);
    EXPECT_TRUE(job.preview.drawTool);
    EXPECT_FALSE(z3kViewSettingsOf().lightFollowsView);
    // The fallbacks -1, -1 and false differ from the expected values, so a key the read did not
    // store makes these checks fail.
    EXPECT_EQ(GetAppProfileInt("Shading", "DefaultMaterialIndex", -1), 3);
    EXPECT_EQ(GetAppProfileInt("Shading", "InlayColour", -1), 0x123456);
    EXPECT_TRUE(GetAppProfileBool("Shading", "UseInlayColour", false));
    // The position data is also the next design's start.
    mcToolpathPosData defaults;
    // A fresh object that has seen neither the file nor the job, so 4.0, the gap fillDesign gave
    // tpfix::posData, can come only from the stored defaults.
    defaults.LoadDefaults("Material");
    EXPECT_EQ(defaults.startZGap, 4.0);

    // Toolpaths and material: the simulation block and the 3D view, then
    // the title and the 2D view.
    EXPECT_EQ(job.program.simulations.size(), 1u);
    EXPECT_EQ(job.posted, (std::vector<int>{ID_DISPLAY_3D_VIEW.value, ID_SET_DOC_NAME.value, ID_DISPLAY_2D_VIEW.value}));
}

TEST_F(DesignFileTest, SavesAgainByteIdenticalAfterTheFirstReopen)
{
    auto doc = job.newDoc();
    fillDesign(*doc);
    ASSERT_TRUE(WriteDesignFile(*doc, path("1.dqz"), job.job));
    // Reading hides the guides and grid that file 1 stored as visible, so files 1 and 2 may
    // differ, and from file 2 on nothing is left to change. Each reopen refills the shared job, so
    // a document has to be saved before the next one is opened.
    auto second = reopen(path("1.dqz"));
    ASSERT_TRUE(WriteDesignFile(*second, path("2.dqz"), job.job));
    auto third = reopen(path("2.dqz"));
    ASSERT_TRUE(WriteDesignFile(*third, path("3.dqz"), job.job));

    const auto first = streamsOf(path("1.dqz"));
    const auto saved2 = streamsOf(path("2.dqz"));
    const auto saved3 = streamsOf(path("3.dqz"));
    // One stream for the version, three for the vector data and three for the toolpaths. The test
    // stops on another count, as the at() calls below need the names to be there.
    ASSERT_EQ(saved2.size(), 7u);
    EXPECT_EQ(saved2, saved3);
    for (const auto& [name, bytes] : first) {
        // The other five streams have to match byte for byte from the first save on.
        if (name != "VectorData/DocumentData" && name != "VectorData/2dDataV2") {
            EXPECT_EQ(bytes, saved2.at(name)) << name;
        } else {
            // Only the guides' and grid's visible bytes and the order of the
            // special layers differ: same length.
            EXPECT_EQ(bytes.size(), saved2.at(name).size()) << name;
        }
    }
}

TEST_F(DesignFileTest, TheFileHoldsExactlyItsStoragesAndStreams)
{
    auto doc = job.newDoc();
    fillDesign(*doc);
    const std::string file = path("listed.dqz");
    ASSERT_TRUE(WriteDesignFile(*doc, file, job.job));
    // A separate library lists the file, so the result does not rest on the program's own storage
    // code. Storages are listed along with streams, which gives ten entries: three storages and
    // seven streams.
    const ProgramRun run = runProgram(
        {"/usr/bin/python3", "-c",
         "import olefile,sys\nf=olefile.OleFileIO(sys.argv[1])\n"
         "print(sorted('/'.join(e) for e in f.listdir(streams=True, storages=True)))",
         file},
        true);
    // Stops here when the script fails, since its output would then be an error text and not a
    // listing.
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output,
              "['Toolpaths', 'Toolpaths/Simulation', 'Toolpaths/ToolpathData', 'Toolpaths/ToolpathPosData', "
              "'VectorData', 'VectorData/2dDataV2', 'VectorData/DocumentData', 'VectorData/MaterialSize', "
              "'VersionData', 'VersionData/Version']\n");

    // The version block as the program names itself.
    const auto streams = streamsOf(file);
    MemoryStream version(streams.at("VersionData/Version"));
    Archive archive(version, Archive::Mode::Load);
    int32_t number = 0;
    std::string product, text, date, blank, opaque1, opaque2;
    // Starts at -1 so that the 0 expected below must have been read from the stream.
    int32_t opaque3 = -1;
    // The fields are taken purely by position, so this order and these types have to match the
    // writer's: a number, six strings, a number.
    archive >> number >> product >> text >> date >> blank >> opaque1 >> opaque2 >> opaque3;
    EXPECT_EQ(number, 1);
    EXPECT_EQ(product, "Brantol Halix");
    // The two trailing spaces are part of the stored text and must not be trimmed.
    EXPECT_EQ(text, "4.900  ");
    EXPECT_EQ(date, "Mar 13 2008");
    EXPECT_EQ(blank, " ");
    EXPECT_EQ(opaque1 + opaque2, "");
    EXPECT_EQ(opaque3, 0);
    // Nothing may follow the eight fields; one more in the record would leave bytes here.
    EXPECT_EQ(version.remaining(), 0u);
}

// A utSSFile that records every call before passing it on.
class RecordingSSFile : public utSSFile {
public:
    bool Create(const std::string& path, uint32_t mode) override
    {
        // Logged before the call is passed on, so a step that fails is in the list as well.
        calls.push_back("create");
        return utSSFile::Create(path, mode);
    }
    bool CreateStorage(const std::string& name, bool push, uint32_t mode) override
    {
        calls.push_back("storage " + name);
        return utSSFile::CreateStorage(name, push, mode);
    }
    bool CloseStorage() override
    {
        calls.push_back("close storage");
        return utSSFile::CloseStorage();
    }
    bool CreateStream(const std::string& name, OleStreamFile& stream, uint32_t mode) override
    {
        calls.push_back("stream " + name);
        // A matching name returns false without reaching the base class, so the stream is not made
        // at all, and the writer sees the same result as from a real failure.
        return name != failStream && utSSFile::CreateStream(name, stream, mode);
    }
    bool Close() override
    {
        calls.push_back("close");
        return utSSFile::Close();
    }
    void Abandon() override
    {
        calls.push_back("abandon");
        utSSFile::Abandon();
    }
    std::vector<std::string> calls;
    // The bare stream name without its storage, such as "2dDataV2". Left empty, it lets the
    // writer's streams through.
    std::string failStream;
};

TEST_F(DesignFileTest, ThePreviewMaterialNameIsEmptyForTheInlayColourAndAnIndexOutsideTheList)
{
    // The job's list: 0 "None" (the inlay colour), 1 the "Woods" header,
    // 2 "Oak", 3 " Pine Board ".
    struct Case {
        const char* name;
        int index;
        const char* stored;
    };
    // The folder header counts as an entry and keeps its name. Indexes 4, 400 and -1 lie outside
    // the list of four, store no name and so read back as 0.
    const Case cases[] = {{"no texture", 0, ""},        {"folder header", 1, "Woods"},
                          {"first texture", 2, "Oak"},  {"last texture", 3, " Pine Board "},
                          {"one past the end", 4, ""},  {"far past the end", 400, ""},
                          {"negative", -1, ""}};
    auto doc = job.newDoc();
    doc->GetLayerManager().AddLayer(new kxCadLayer("Layer 1"), -1);
    for (const Case& c : cases) {
        job.preview.materialIndex = c.index;
        const std::string file = path("material.dqz");
        ASSERT_TRUE(WriteDesignFile(*doc, file, job.job)) << c.name;
        MemoryStream simulation(streamsOf(file).at("Toolpaths/Simulation"));
        Archive archive(simulation, Archive::Mode::Load);
        // Nine numbers come before the name in the stream and have to be stepped over to reach it.
        int32_t fields[9] = {};
        for (int32_t& field : fields) {
            archive >> field;
        }
        std::string stored;
        archive >> stored;
        // Compared with its outer spaces, so " Pine Board " must not be trimmed on the way.
        EXPECT_EQ(stored, c.stored) << c.name;
        EXPECT_EQ(simulation.remaining(), 0u) << c.name;
        // The name reads back to the entry, or to the inlay colour when none was stored.
        EXPECT_EQ(job.preview.FindTextureIndex(stored), *c.stored == '\0' ? 0 : c.index) << c.name;
    }
}

TEST_F(DesignFileTest, WritesInTheOrderOfItsStorages)
{
    auto doc = job.newDoc();
    fillDesign(*doc);
    RecordingSSFile file;
    // With this pointer set, the save works through the recorder; left null, it uses a storage
    // file of its own.
    job.job.file = &file;
    ASSERT_TRUE(WriteDesignFile(*doc, path("order.dqz"), job.job));
    // The storages lie side by side: one is closed before the next is made. A successful save ends
    // in "close" and has no "abandon".
    EXPECT_EQ(file.calls,
              (std::vector<std::string>{"create", "storage VersionData", "stream Version", "close storage",
                                        "storage VectorData", "stream MaterialSize", "stream DocumentData",
                                        "stream 2dDataV2", "close storage", "storage Toolpaths",
                                        "stream ToolpathData", "stream ToolpathPosData", "stream Simulation",
                                        "close storage", "close"}));
}

TEST_F(DesignFileTest, AFailedSaveKeepsTheOldFileAndLeavesNoTemporaryFile)
{
    auto doc = job.newDoc();
    fillDesign(*doc);
    const std::string file = path("keep.dqz");
    ASSERT_TRUE(WriteDesignFile(*doc, file, job.job));
    // The bytes of a good save, against which the file is compared after the failures below.
    const std::vector<uint8_t> before = testfile::readBytes(file);

    struct Case {
        const char* failStream;
        int code;
    };
    // The code tells which step failed: when "2dDataV2" cannot be created, for example, the
    // message ends in "Code 3".
    for (const Case& c : {Case{"Version", 2002}, Case{"MaterialSize", 202}, Case{"DocumentData", 101},
                          Case{"2dDataV2", 3}, Case{"ToolpathData", 8}, Case{"ToolpathPosData", 10},
                          Case{"Simulation", 12}}) {
        SCOPED_TRACE(c.failStream);
        // New for each case, so its call list starts empty and back() belongs to this save.
        RecordingSSFile failing;
        failing.failStream = c.failStream;
        job.job.file = &failing;
        // Both values would be changed by a successful save, so finding them untouched shows that
        // a failed one leaves the document alone.
        doc->SetModified(true);
        doc->SetPathName("elsewhere.dqz");
        messages.shown.clear();
        EXPECT_FALSE(WriteDesignFile(*doc, file, job.job));
        // The failed save has to end by abandoning the storage, where a successful one ends with
        // Close().
        EXPECT_EQ(failing.calls.back(), "abandon");
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.lastText(), "Failed to create file\r\n" + file + "\r\nCode " + std::to_string(c.code));
        EXPECT_TRUE(doc->IsModified());
        EXPECT_EQ(doc->GetPathName(), "elsewhere.dqz");
        EXPECT_EQ(testfile::readBytes(file), before);
        // Counts the folder's entries. One is keep.dqz itself, so a temporary file left behind
        // would make it two.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
    }
    // The last recorder ended with its loop pass, so the pointer must be cleared before the next
    // save uses it.
    job.job.file = nullptr;

    // A toolpath whose record cannot be written fails the stream itself.
    class ThrowingManager : public mcToolpathManager {
    public:
        void Serialize(Archive& archive) override
        {
            // Some bytes go out before the throw, so the stream exists and its writing fails. That
            // gives code 9, where a stream that could not be created gave 8.
            archive << int32_t{1};
            throw ArchiveError("disk full");
        }
    } throwing;
    job.job.toolpaths = &throwing;
    messages.shown.clear();
    EXPECT_FALSE(WriteDesignFile(*doc, file, job.job));
    EXPECT_EQ(messages.lastText(), "Failed to create file\r\n" + file + "\r\nCode 9");
    EXPECT_EQ(testfile::readBytes(file), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
    // Points back to the job's own manager, so the next save does not run into the throwing one.
    job.job.toolpaths = &job.manager;

    // A folder that cannot be written: its path runs through a plain file,
    // which holds for every user.
    const std::string blocked = path("keep.dqz") + "/inside.dqz";
    messages.shown.clear();
    // Creating the file itself fails here, before any stream, which is code 1.
    EXPECT_FALSE(WriteDesignFile(*doc, blocked, job.job));
    // The system's reason follows the code.
    EXPECT_EQ(messages.lastText(), "Failed to create file\r\n" + blocked + "\r\nCode 1\r\n" + std::strerror(ENOTDIR));
    EXPECT_EQ(testfile::readBytes(file), before);
}

TEST_F(DesignFileTest, ErrorTextsNameTheCodeAndTheVersion)
{
    struct Case {
        const char* version;
        bool later;
    };
    const std::string head = "Failed to open file\r\n/x/a.dqz\r\nCode 102";
    const std::string later =
        "This file was written by a later version of the program\nTo read this file you will need the later "
        "version\r\n\r\n";
    // The version is compared with the program's own 4.900: "4.901" is later, "4.1" is not, and
    // trailing spaces do not matter. A text that is no number, such as "version five", does not
    // count as later.
    for (const Case& c : {Case{"4.900  ", false}, Case{"4.1", false}, Case{"4.901", true}, Case{"5.0", true},
                          Case{"5.000 ", true}, Case{"version five", false}, Case{"-1.2", true}}) {
        SCOPED_TRACE(c.version);
        // Three spaces follow the version whatever it ends in, so "4.900  " is followed by five
        // spaces in all before the line ends.
        EXPECT_EQ(DesignFileErrorText("/x/a.dqz", IDS_FAILED_TO_OPEN_FILE, 102, c.version),
                  head + "\r\n\r\n" + (c.later ? later : "") + "File was written by version " + c.version +
                      "   \r\n");
    }
    // Without a version the text ends at the code, with no blank line after it.
    EXPECT_EQ(DesignFileErrorText("/x/a.dqz", IDS_FAILED_TO_OPEN_FILE, 1, ""),
              "Failed to open file\r\n/x/a.dqz\r\nCode 1");
}

}  // namespace
