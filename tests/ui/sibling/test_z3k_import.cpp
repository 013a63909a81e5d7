/*
 * Writes small .z3k files, imports them into a design and checks what arrives and what is refused.
 * fullZ3kFile() builds a complete file in memory; a test changes its fields, writes it under the
 * fixture's path() and hands that path to ImportZ3kFile. The outcome is read from state the
 * fixture shares: the objects and outlines, the toolpath manager, the recorded message boxes and
 * the job's material. The job and the file's fields have to be set before the import. Loops run
 * their cases on one design, so what an earlier case left behind is cleared or allowed for. Two
 * tests go below the import, to the readers and to ReliefToImage.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "app/sibling_z3k_file.h"
#include "cad/raster_image.h"
#include "core/entity_group.h"
#include "platform/services.h"
#include "sibling_test_support.h"

namespace sibling {
namespace {


// Puts one level into all three colour bytes: grey(122) is 0x7A7A7A. The level must stay within 0
// to 255, or its upper bits spill into the neighbouring channel.
uint32_t grey(uint32_t level) { return (level << 16) | (level << 8) | level; }

// A 6 x 5 relief over (20, 10) .. (32, 20): an outer ring at the lowest
// height 1.0, which becomes empty, around cells rising from 1.0 (an
// enclosed cell at the lowest height, kept) to 3.45.
std::unique_ptr<rlfDrawableRelief> ringedRelief()
{
    // 6 x 5 cells over 12 x 10 units make each cell 2 x 2. Row y = 0 is the bottom one, matching
    // PixelFromBottom in the checks.
    auto made = relief(6, 5, 12.0f, 10.0f, [](int x, int y) {
        if (x == 0 || y == 0 || x == 5 || y == 4) {
            return 1.0f;
        }
        // Same height as the ring but cut off from the edge by higher cells. It shows that
        // emptying works inwards from the edge and doesn't simply drop every cell at the lowest
        // height.
        if (x == 2 && y == 2) {
            return 1.0f;
        }
        // The heights are chosen for the grey scale: 3.45 is the top of the range, and 2.225 lies
        // exactly halfway between 1.0 and 3.45.
        return x == 4 && y == 3 ? 3.45f : 2.225f;
    });
    made->SetOrigin(20.0f, 10.0f, 0.0f);
    return made;
}

// The boundary is a 12 x 12 square, (20, 10) to (32, 22), while the relief reaches only to y = 20.
// That difference lets a test tell the outline's member from its picture frame. The first part of
// each pair names the toolpath's stream in the file, the second carries the toolpath with its own
// name.
Z3kFile fullZ3kFile()
{
    Z3kFile file;
    file.relief = ringedRelief();
    file.boundary = boundary(20, 10, 12);
    file.toolpaths.emplace_back("Roughing_0", squareToolpath("Roughing", 22, 12, 6, 2));
    file.toolpaths.emplace_back("Finishing_0", squareToolpath("Finishing", 22, 12, 6, 3));
    file.toolpaths.emplace_back("CutOut_0", squareToolpath("Cut out", 20, 10, 12, 19));
    return file;
}

using Z3kImport = SiblingDesign;

// Follows one complete import: the outline and its picture, the toolpath names and settings, the
// links between both, and the calls made to the program around the design.
TEST_F(Z3kImport, TheBoundaryBecomesAnOutlineShowingTheReliefAndTheToolpathsAreImported)
{
    // Longer than twelve characters on purpose: the toolpath names below keep only "Engraved_Sig"
    // of it, followed by the first letter of the toolpath's own name.
    const std::string file = path("Engraved_Sign_Number.z3k");
    ASSERT_TRUE(fullZ3kFile().write(file));
    ASSERT_TRUE(doc->ImportZ3kFile(file)) << messages.lastText();
    EXPECT_TRUE(messages.shown.empty()) << messages.lastText();

    ASSERT_EQ(outlines().size(), 1u);
    kxCadToolpathOutline* outline = outlines()[0];
    // The outline is the only object added, and the whole import is a single undo step.
    EXPECT_EQ(objects().size(), 1u);
    EXPECT_EQ(doc->GetUndoManager().GetUndoCount(), 1);
    EXPECT_TRUE(doc->IsModified());
    ASSERT_NE(outline->GetImage(), nullptr);
    const kxRasterImage& image = *outline->GetImage();
    ASSERT_EQ(image.Width(), 6);
    ASSERT_EQ(image.Height(), 5);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 6; ++x) {
            const bool ring = x == 0 || y == 0 || x == 5 || y == 4;
            // Grey runs from 0 at the lowest kept height to 245 at the highest. The range is 3.45
            // - 1.0 = 2.45, so 2.225 gives 1.225 / 2.45 * 245 = 122.5, which comes out as 122. The
            // enclosed cell at 1.0 is grey 0 and opaque, unlike the green ring.
            const uint32_t expected = ring ? kGreen : x == 2 && y == 2 ? grey(0) : x == 4 && y == 3 ? grey(245) : grey(122);
            EXPECT_EQ(image.PixelFromBottom(x, y), expected) << x << ", " << y;
            EXPECT_EQ(image.IsTransparentFromBottom(x, y), ring) << x << ", " << y;
        }
    }
    // The frame takes the relief's extent, so it ends at y = 20 and not at the boundary's 22.
    const geBox2 frame = const_cast<kxCadContour*>(outline->GetFrame())->GetBounds();
    EXPECT_NEAR(frame.minX, 20.0, 1e-6);
    EXPECT_NEAR(frame.minY, 10.0, 1e-6);
    EXPECT_NEAR(frame.maxX, 32.0, 1e-6);
    EXPECT_NEAR(frame.maxY, 20.0, 1e-6);

    EXPECT_EQ(toolpathNames(), (std::vector<std::string>{"Engraved_Sig - R", "Engraved_Sig - F", "Engraved_Sig - C"}));
    // Checked for nil before the loop, since toolpaths that had no group at all would also compare
    // equal to each other.
    const GUID group = manager().GetToolpath(0)->GetGroupId();
    EXPECT_FALSE(group.isNil());
    std::vector<GUID> ids;
    for (int i = 0; i < manager().GetCount(); ++i) {
        mcToolpath* toolpath = manager().GetToolpath(i);
        SCOPED_TRACE(toolpath->GetName());
        ids.push_back(toolpath->GetId());
        EXPECT_EQ(toolpath->GetGroupId(), group);
        EXPECT_EQ(toolpath->GetString("EditingDialog", ""), "uiImportedToolpathForm");
        EXPECT_EQ(toolpath->GetString("ImportedToolpath", ""), "Z3?_Toolpath");
        EXPECT_EQ(toolpath->GetDouble("StartDepth", -1.0), 0.0);
        ASSERT_NE(toolpath->GetPreviewGroup(), nullptr);
        // The preview group of each toolpath holds just the new outline, which ties the toolpath
        // to the geometry it was imported with.
        EXPECT_EQ(toolpath->GetPreviewGroup()->GetCount(), 1);
        EXPECT_EQ(toolpath->GetPreviewGroup()->GetGuid(0), outline->GetId());
    }
    // The link also runs the other way: the outline lists its toolpaths in the manager's order.
    EXPECT_EQ(outline->GetToolpathIds(), ids);
    // One simulation and one switch to the 3D view for the whole import, not one for each of the
    // three toolpaths.
    EXPECT_EQ(program.simulations.size(), 1u);
    EXPECT_EQ(views3d, 1);
}

// A name already taken gets a number, and the numbering starts at 0 with the second import: "sign
// - R", then "sign - R - 0", then "sign - R - 1". Each import also makes its own outline, and the
// first two toolpaths are in different groups.
TEST_F(Z3kImport, ImportingTheSameFileAgainNumbersTheNames)
{
    const std::string file = path("sign.z3k");
    Z3kFile z3k;
    z3k.boundary = boundary(0, 0, 10);
    z3k.toolpaths.emplace_back("Roughing_0", squareToolpath("Roughing", 1, 1, 5, 1));
    ASSERT_TRUE(z3k.write(file));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(doc->ImportZ3kFile(file)) << messages.lastText();
    }
    EXPECT_EQ(toolpathNames(), (std::vector<std::string>{"sign - R", "sign - R - 0", "sign - R - 1"}));
    EXPECT_NE(manager().GetToolpath(0)->GetGroupId(), manager().GetToolpath(1)->GetGroupId());
    EXPECT_EQ(outlines().size(), 3u);
    EXPECT_EQ(outlines()[0]->GetImage(), nullptr) << "no relief, no picture";
}

// Boundary, relief frame and toolpaths must all be scaled by the same factor, or they would no
// longer lie on top of each other. An inch file in a millimetre job moves the left edge from 20 to
// 20 * 25.4 = 508; the other way round the factor is 1 / 25.4.
TEST_F(Z3kImport, AFileInOtherUnitsIsScaledIntoTheJobs)
{
    struct Case {
        const char* name;
        bool fileInMM;
        bool jobInMM;
        double factor;
    };
    for (const Case& c : {Case{"inch file, millimetre job", false, true, 25.4},
                          Case{"millimetre file, inch job", true, false, 0.03937007874}}) {
        SCOPED_TRACE(c.name);
        // Makes toolpath 0 below the one from this case. Outlines of the earlier case stay in the
        // design, which is why the newest is taken with back().
        manager().DeleteAllToolpaths();
        job = material(c.jobInMM);
        Z3kFile z3k = fullZ3kFile();
        z3k.material = material(c.fileInMM);
        const std::string file = path(std::string(c.fileInMM ? "mm" : "inch") + ".z3k");
        ASSERT_TRUE(z3k.write(file));
        // Measured on the object the file was written from, so the expected bounds don't depend on
        // the reader.
        const geBox2 toolpathBefore = z3k.toolpaths[0].second->GetXYBounds();
        ASSERT_TRUE(doc->ImportZ3kFile(file)) << messages.lastText();

        kxCadToolpathOutline* outline = outlines().back();
        const geBox2 member = outline->GetMembers().front()->GetBounds();
        EXPECT_NEAR(member.minX, 20.0 * c.factor, 1e-6);
        // The boundary ends at 22 and the frame at 20 in file units, so both are checked against
        // their own edge.
        EXPECT_NEAR(member.maxY, 22.0 * c.factor, 1e-6);
        const geBox2 frame = const_cast<kxCadContour*>(outline->GetFrame())->GetBounds();
        EXPECT_NEAR(frame.minX, 20.0 * c.factor, 1e-4);
        EXPECT_NEAR(frame.maxX, 32.0 * c.factor, 1e-4);
        EXPECT_NEAR(frame.maxY, 20.0 * c.factor, 1e-4);
        const geBox2 toolpath = manager().GetToolpath(0)->GetXYBounds();
        EXPECT_NEAR(toolpath.minX, toolpathBefore.minX * c.factor, 1e-3);
        EXPECT_NEAR(toolpath.maxY, toolpathBefore.maxY * c.factor, 1e-3);
    }
}

// A count of 3 is accepted, but the toolpaths arrive once: three names, none of them numbered as a
// repeat. A count of 5 is refused, as the error cases show.
TEST_F(Z3kImport, OnlyTheFirstMachiningSectionIsRead)
{
    Z3kFile z3k = fullZ3kFile();
    z3k.count = 3;
    const std::string file = path("three.z3k");
    ASSERT_TRUE(z3k.write(file));
    ASSERT_TRUE(doc->ImportZ3kFile(file)) << messages.lastText();
    EXPECT_EQ(toolpathNames(), (std::vector<std::string>{"three - R", "three - F", "three - C"}));
}

// Each case starts from a complete file and changes one thing, so the expected boxes belong to
// that change alone. The number in brackets differs with the place where reading stopped, for
// example [300] without Version and [600] for a relief without its info.
TEST_F(Z3kImport, AFileThatCannotBeReadShowsTheErrorBoxAndAddsNothing)
{
    struct Case {
        const char* name;
        std::function<void(Z3kFile&)> change;
        // One entry per box, in the order shown. A stream of an unsupported version brings two
        // boxes, first the reason and then the general error; machining data of version 2 brings
        // only the general one.
        std::vector<std::string> texts;  // %s: the path
    };
    const std::string reading = "Error occured while reading data from file\r\n\r\n%s\r\n";
    const std::vector<Case> cases = {
        {"Roughing_0 of version 2", [](Z3kFile& f) { f.streamVersions["Roughing_0"] = 2; },
         {"File was written by an unsupported later version", reading + "[1200]"}},
        {"Relief of version 0", [](Z3kFile& f) { f.streamVersions["Relief"] = 0; },
         {"File was written by an unsupported later version", reading + "[1200]"}},
        {"no ApplicationData", [](Z3kFile& f) { f.applicationData = false; }, {reading + "[1800]"}},
        {"no Version", [](Z3kFile& f) { f.version = false; }, {reading + "[300]"}},
        {"no header list", [](Z3kFile& f) { f.header = false; }, {"Invalid File Version\r\n\r\n%s\r\n[200]"}},
        {"relief storage without its info", [](Z3kFile& f) { f.reliefDataWithoutInfo = true; }, {reading + "[600]"}},
        {"machining data of version 2", [](Z3kFile& f) { f.machiningVersion = 2; }, {reading + "[1200]"}},
        {"five machining sections", [](Z3kFile& f) { f.count = 5; }, {reading + "[1200]"}},
        {"a side value not closed by 0", [](Z3kFile& f) { f.sideLast = 1; }, {reading + "[1200]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.shown.clear();
        Z3kFile z3k = fullZ3kFile();
        c.change(z3k);
        const std::string file = path("broken.z3k");
        ASSERT_TRUE(z3k.write(file));
        EXPECT_FALSE(doc->ImportZ3kFile(file));
        std::vector<std::string> expected;
        // Taken by value, because the placeholder is replaced in the copy. A text without %s stays
        // as it is.
        for (std::string text : c.texts) {
            const size_t at = text.find("%s");
            if (at != std::string::npos) {
                text.replace(at, 2, file);
            }
            expected.push_back(text);
        }
        std::vector<std::string> shown;
        for (const MessageRequest& request : messages.shown) {
            shown.push_back(request.text);
            EXPECT_EQ(request.kind, MessageKind::Plain);
        }
        // Comparing the whole lists also catches an extra box, a missing one or a changed order.
        EXPECT_EQ(shown, expected);
        // The cases share one design, so anything a case added would also make the following ones
        // fail here.
        expectNothingAdded();
    }
}

// Two kinds of refusal: a file that can't be opened as a compound file shows box [100], whether it
// is missing or plain text, while a path with the wrong extension is turned down without a box.
TEST_F(Z3kImport, FilesThatAreNotModelFilesAreRefused)
{
    const std::string missing = path("missing.z3k");
    EXPECT_FALSE(doc->ImportZ3kFile(missing));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.lastText(), "Failed to open file for reading\r\n\r\n" + missing + "\r\n[100]");

    const std::string text = path("notes.z3k");
    std::ofstream(text) << "not a compound file";
    EXPECT_FALSE(doc->ImportZ3kFile(text));
    EXPECT_EQ(messages.lastText(), "Failed to open file for reading\r\n\r\n" + text + "\r\n[100]");

    // Decided by the final extension, in any case, before the file is opened.
    messages.shown.clear();
    Z3kFile z3k = fullZ3kFile();
    const std::string upper = path("UPPER.Z3K");
    ASSERT_TRUE(z3k.write(upper));
    const std::string wrongKind = path("model.z3k.bak");
    // The copy has the contents of a good model file, so only the name ending in .bak can be the
    // reason for the refusal.
    std::filesystem::copy_file(upper, wrongKind);
    EXPECT_FALSE(doc->ImportZ3kFile(wrongKind));
    EXPECT_FALSE(doc->ImportZ3kFile(""));
    EXPECT_TRUE(messages.shown.empty());
    expectNothingAdded();
    // Comes after expectNothingAdded() because this import succeeds and adds to the design. It
    // also shows that the capital extension and the contents were fine.
    EXPECT_TRUE(doc->ImportZ3kFile(upper));

    // A file without toolpaths is no import, and says nothing more.
    Z3kFile empty;
    empty.boundary = boundary(0, 0, 5);
    const std::string nothing = path("nothing.z3k");
    ASSERT_TRUE(empty.write(nothing));
    messages.shown.clear();
    EXPECT_FALSE(doc->ImportZ3kFile(nothing));
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(Z3kImport, TheMaterialMustSuitTheJob)
{
    struct Case {
        const char* name;
        mcMaterialBlock file;
        mcMaterialBlock job;
        std::string message;  // empty: accepted
    };
    const std::vector<Case> cases = {
        {"bed and bed, 19.000 and 19.0005", material(true, 2, 19.0), material(true, 2, 19.0005), ""},
        {"bed and bed, 19.000 and 19.002", material(true, 2, 19.0), material(true, 2, 19.002),
         "<h2><font color='maroon'>Different material thicknesses</font></h2>\n\nThe toolpath(s) being loaded were "
         "calculated for a material thickness of 19.000.\n\nThe current file has a material thickness of 19.002.\n\n"
         "With the Z Zero on the machine bed both thicknesses must be the same."},
        {"surface and bed", material(true, 0, 19.0), material(true, 2, 19.0),
         "<h2><font color='maroon'>Different Z Zero origins</font></h2>\n\nThe toolpath(s) being loaded have the Z "
         "Zero origin on the material surface.\n\nThe current file has the Z Zero origin on the machine bed.\n\n"
         "Change the material setup so that both use the same Z Zero origin and load the toolpaths again."},
        {"bed and surface", material(true, 2, 19.0), material(true, 0, 19.0),
         "<h2><font color='maroon'>Different Z Zero origins</font></h2>\n\nThe toolpath(s) being loaded have the Z "
         "Zero origin on the machine bed.\n\nThe current file has the Z Zero origin on the material surface.\n\n"
         "Change the material setup so that both use the same Z Zero origin and load the toolpaths again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.shown.clear();
        // The accepted first case leaves toolpaths behind; without this the count of 0 expected
        // from the refused cases would fail. Its outline stays, so objects are compared with the
        // number before the import.
        manager().DeleteAllToolpaths();
        job = c.job;
        Z3kFile z3k = fullZ3kFile();
        z3k.material = c.file;
        const std::string file = path("material.z3k");
        ASSERT_TRUE(z3k.write(file));
        const size_t before = objects().size();
        const bool imported = doc->ImportZ3kFile(file);
        EXPECT_EQ(imported, c.message.empty());
        if (c.message.empty()) {
            EXPECT_TRUE(messages.shown.empty()) << messages.lastText();
            continue;
        }
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].kind, MessageKind::App);
        // Masked, since the style may carry other flags beside the icon.
        EXPECT_EQ(messages.shown[0].style & MB_USERICON, MB_USERICON);
        EXPECT_EQ(messages.lastText(), c.message);
        EXPECT_EQ(objects().size(), before) << "a refused file adds nothing";
        EXPECT_EQ(manager().GetCount(), 0);
    }
}

// The base reader reads nothing: every header is refused.
TEST_F(Z3kImport, TheBaseReaderRefusesEveryHeader)
{
    const std::string file = path("base.z3k");
    ASSERT_TRUE(fullZ3kFile().write(file));
    // The file is complete and its header is present, yet the result is the same box [200] as for
    // a file without a header list.
    ioZ3kFile base;
    EXPECT_FALSE(base.Read(file, nullptr));
    EXPECT_EQ(messages.lastText(), "Invalid File Version\r\n\r\n" + file + "\r\n[200]");

    mcMaterialBlock block;
    // Reading happens in the constructor, which also fills the block passed in, so Failed() has to
    // be asked before the results are used.
    ioZ3kDataReader reader(file, &block);
    ASSERT_FALSE(reader.Failed());
    EXPECT_EQ(reader.Toolpaths().size(), 3u);
    EXPECT_NE(reader.Relief(), nullptr);
    EXPECT_NE(reader.Boundary(), nullptr);
    EXPECT_EQ(reader.SideValue(), 1);
    EXPECT_TRUE(block.InMM());
    EXPECT_DOUBLE_EQ(block.GetThickness(), 19.0);
}

// The design as the toolpath manager's host, for the copy of an imported
// toolpath.
class DesignHost : public mcToolpathManagerHost {
public:
    // Passes on the calls that touch the design: marking it modified, selecting, copying an
    // outline and adding a toolpath id. The rest do nothing or answer false, so no key state or
    // preview affects the copy.
    explicit DesignHost(BrantolCadDoc& doc) : m_doc(doc) {}
    void SetActiveDocModified() override { m_doc.SetModified(true); }
    bool SelectPreviewVectors(const veEntityGroup& group) override { return m_doc.SelectEntityGroup(&group); }
    void RepaintMainWindow() override {}
    bool HasToolpathPreview(const GUID&) override { return false; }
    void RedrawFirstView() override {}
    bool IsShiftAndCtrlHeld() override { return false; }
    GUID CopyToolpathOutline(const veEntityGroup& group) override { return m_doc.CopyToolpathOutline(group); }
    void AddToolpathIdToOutline(const GUID& outline, const GUID& toolpath) override
    {
        m_doc.AddToolpathIdToOutline(outline, toolpath);
    }

private:
    // Not owned; the design has to outlive this host.
    BrantolCadDoc& m_doc;
};

// Copying one toolpath of an imported group copies the group and its outline. The new outline gets
// its own id, its own picture and the ids of the new toolpaths.
TEST_F(Z3kImport, CopyingAnImportedToolpathCopiesItsOutlineWithThePicture)
{
    DesignHost designHost(*doc);
    // Declared after the host it points to: locals are destroyed in reverse order, so this goes
    // first and never outlasts the host.
    ScopedService<mcToolpathManagerHost> installed(&designHost);
    const std::string file = path("copied.z3k");
    ASSERT_TRUE(fullZ3kFile().write(file));
    ASSERT_TRUE(doc->ImportZ3kFile(file));
    kxCadToolpathOutline* original = outlines().at(0);

    mcToolpath* copy = manager().CopyToolpath(manager().GetToolpath(0)->GetId(), true, true);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(outlines().size(), 2u);
    kxCadToolpathOutline* copied = outlines()[1];
    EXPECT_NE(copied->GetId(), original->GetId());
    ASSERT_NE(copied->GetImage(), nullptr);
    // Same size but another object, so neither outline depends on the other's picture.
    EXPECT_NE(copied->GetImage(), original->GetImage());
    EXPECT_EQ(copied->GetImage()->Width(), original->GetImage()->Width());
    EXPECT_EQ(original->GetToolpathIds().size(), 3u) << "the original keeps its own toolpaths";
    // The copies of the whole group belong to the copied outline.
    EXPECT_EQ(copied->GetToolpathIds().size(), 3u);
    // CopyToolpath returns the copy of the toolpath it was asked for, here the first of the group,
    // and that one leads the new outline's list.
    EXPECT_EQ(copied->GetToolpathIds().front(), copy->GetId());
}

}  // namespace
}  // namespace sibling

namespace sibling {
namespace {

// A relief of one height has no grey step: every non-empty cell is grey 0,
// where a division by the zero step would have made it anything.
TEST(ReliefImage, AFlatReliefIsGreyZeroAndEmptyCellsTransparentGreen)
{
    // Every cell of a 3 x 2 grid lies on the edge, and those at 4.5 still stay opaque.
    // ReliefToImage therefore doesn't empty the lowest edge cells itself; it only paints cells
    // that are already empty.
    auto flat = relief(3, 2, 3.0f, 2.0f, [](int x, int y) { return x == 0 && y == 0 ? rlfEmptyHeight : 4.5f; });
    std::unique_ptr<kxRasterImage> image = BrantolCadDoc::ReliefToImage(*flat);
    ASSERT_NE(image, nullptr);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            const bool empty = x == 0 && y == 0;
            EXPECT_EQ(image->PixelFromBottom(x, y), empty ? 0x00FF00u : 0x000000u) << x << ", " << y;
            EXPECT_EQ(image->IsTransparentFromBottom(x, y), empty);
        }
    }
}

}  // namespace
}  // namespace sibling
