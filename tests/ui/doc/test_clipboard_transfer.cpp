/*
 * Tests how design objects travel through the clipboard: copy, cut and paste within one design,
 * from one design to a second, and between two running programs. Most tests add objects, select
 * them, run the edit commands, and then check the clipboard bytes, the layers, the selection and
 * the undo history together. Checks of the raw bytes rely on fixed offsets into the archive's list
 * header. The last test starts this same executable again as the writer, reads the desktop
 * clipboard itself, and ends the writer by closing its input.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QThread>

#include <poll.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cad/cad_object_group.h"
#include "app/qt_services.h"
#include "edit_test_support.h"
#include "generated/command_ids.h"

namespace {

// A picture as far as the clipboard and the layers are concerned: a contour
// that says it is an image, written and read under its own class name.
class ClipboardPicture : public kxCadContour {
public:
    ClipboardPicture() = default;
    explicit ClipboardPicture(vdContour* contour) : kxCadContour(contour) {}
    bool IsImage() const override { return true; }
    const RuntimeClass* GetRuntimeClass() const override { return &kClass; }
    // The factory that kClass points at. It builds an empty picture, so the default constructor
    // has to stay even though the tests construct theirs from a contour.
    static PersistentObject* make() { return new ClipboardPicture; }
    static void registerOnce()
    {
        // A local static runs its initialiser on the first call and not again, so several tests
        // may call this in one process and the class is still added once.
        static const bool registered = [] {
            ClassRegistry::add(&kClass);
            return true;
        }();
        (void)registered;
    }
    static const RuntimeClass kClass;
};
// The name here is what marks a picture in the bytes, and the last entry links the class to
// kxCadContour as its base.
const RuntimeClass ClipboardPicture::kClass = {"TestClipboardPicture", 1, &ClipboardPicture::make,
                                               BRANTOL_RUNTIME_CLASS(kxCadContour)};

class ClipboardTransfer : public ::testing::Test, public EditDesign {
protected:
    std::vector<uint8_t> clipboardBytes() const
    {
        // A clipboard without our format reads as an empty vector, so check the size, or know that
        // a copy succeeded, before reading at an offset.
        return clipboard.GetData(BrantolCadDoc::kClipboardFormat).value_or(std::vector<uint8_t>{});
    }
};

// Reads four bytes in the machine's byte order. They are copied rather than read through a cast
// pointer because the offsets need not be aligned: the list version sits at byte 21. The caller
// must make sure that at + 4 lies within the data.
int32_t int32At(const std::vector<uint8_t>& bytes, size_t at)
{
    int32_t value = 0;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

// The list header: the new-class record of "kxCadObjectList", then its version, owning byte and count.
constexpr size_t kListRecordAt = 2 + 2 + 2 + 15;

}  // namespace

TEST_F(ClipboardTransfer, TheClipboardHoldsTheObjectListArchive)
{
    kxCadObject* a = add(testshape::drawnSquare(0, 0, 10));
    kxCadObject* b = add(polylineContour({{0, 0}, {3, 4}}));
    select({b, a});
    ASSERT_TRUE(update(ID_EDIT_COPY).enabled);
    EXPECT_TRUE(run(ID_EDIT_COPY));
    const std::vector<uint8_t> bytes = clipboardBytes();
    // With the record ending at byte 21, the version fills bytes 21 to 24, the owning byte is 25,
    // the count fills 26 to 29, and the first object starts at 30.
    ASSERT_GT(bytes.size(), kListRecordAt + 9);
    // The last two bytes are the length of the class name, low byte first: 0x0F is 15, the number
    // of letters in kxCadObjectList, which then fills bytes 6 to 20.
    const std::vector<uint8_t> classRecord = {0xFF, 0xFF, 0x01, 0x00, 0x0F, 0x00};
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 6), classRecord);
    EXPECT_EQ(std::string(bytes.begin() + 6, bytes.begin() + 21), "kxCadObjectList");
    EXPECT_EQ(int32At(bytes, kListRecordAt), 1);
    EXPECT_EQ(bytes[kListRecordAt + 4], 0);
    EXPECT_EQ(int32At(bytes, kListRecordAt + 5), 2);
    // The first object is a new class record of its own.
    EXPECT_EQ(bytes[kListRecordAt + 9], 0xFF);
    EXPECT_EQ(bytes[kListRecordAt + 10], 0xFF);
    // Copying changes nothing in the design.
    EXPECT_FALSE(doc->IsModified());
    // Copy must neither mark the design modified nor leave an undo step, or a mere copy would
    // bring up the save question on closing.
    EXPECT_EQ(doc->GetUndoManager().GetUndoCount(), 0);
}

TEST_F(ClipboardTransfer, CopyAndCutNeedASelectionAndPasteOurData)
{
    EXPECT_FALSE(update(ID_EDIT_COPY).enabled);
    EXPECT_FALSE(update(ID_EDIT_CUT).enabled);
    EXPECT_FALSE(update(ID_EDIT_PASTE).enabled);
    // Data under another format name must not enable Paste; the clipboard being non-empty is not
    // enough.
    clipboard.SetData("text", {'h', 'i'});
    EXPECT_FALSE(update(ID_EDIT_PASTE).enabled);
    // Running the disabled command still returns true, meaning the command was handled. That
    // nothing happened shows in the object and undo counts, not in the return value.
    EXPECT_TRUE(run(ID_EDIT_PASTE));
    EXPECT_EQ(objectCount(), 0);
    EXPECT_EQ(doc->GetUndoManager().GetUndoCount(), 0);

    add(testshape::drawnSquare(0, 0, 10));
    select({active()->GetObjects().GetHead()});
    EXPECT_TRUE(update(ID_EDIT_COPY).enabled);
    EXPECT_TRUE(update(ID_EDIT_CUT).enabled);
    EXPECT_TRUE(run(ID_EDIT_COPY));
    EXPECT_TRUE(update(ID_EDIT_PASTE).enabled);
}

TEST_F(ClipboardTransfer, PastedCopiesAreEqualButNewAndEachPasteIsItsOwnUndoStep)
{
    kxCadObject* a = add(testshape::drawnSquare(0, 0, 10));
    a->SetColour(0x123456);
    kxCadObject* b = add(polylineContour({{0, 0}, {3, 4}, {8, 1}}));
    select({b, a});
    ASSERT_TRUE(doc->CopySelectionToClipboard());

    EXPECT_TRUE(run(ID_EDIT_PASTE));
    // A paste leaves its new objects as the selection, in the order they were selected for the
    // copy. That order was b, then a, so first[0] is compared with b although a was drawn earlier.
    const std::vector<kxCadObject*> first = selected();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(shapeFingerprint(*first[0]), shapeFingerprint(*b));
    EXPECT_EQ(shapeFingerprint(*first[1]), shapeFingerprint(*a));
    // The shapes match but the ids must not: objects are looked up by id, and a copy sharing its
    // source's id could not be told from it.
    EXPECT_NE(first[0]->GetId(), b->GetId());
    EXPECT_NE(first[1]->GetId(), a->GetId());
    EXPECT_TRUE(doc->IsModified());
    CommandState undo;
    doc->UpdateUndo(undo);
    EXPECT_EQ(undo.text, "Undo Paste Vectors");

    EXPECT_TRUE(run(ID_EDIT_PASTE));
    const std::vector<kxCadObject*> second = selected();
    ASSERT_EQ(second.size(), 2u);
    // Ids are kept by value because the checks after the undo ask whether objects still exist,
    // which must not depend on following pointers to objects the undo took away.
    const std::vector<GUID> secondIds = {second[0]->GetId(), second[1]->GetId()};
    const std::vector<GUID> firstIds = {first[0]->GetId(), first[1]->GetId()};
    for (const GUID& id : secondIds) {
        EXPECT_NE(id, firstIds[0]);
        EXPECT_NE(id, firstIds[1]);
    }
    // Two drawn objects and two pastes of two make 6. One undo takes back just the second paste,
    // leaving 4, with the first paste still found by its ids.
    EXPECT_EQ(objectCount(), 6);

    doc->Undo();
    EXPECT_EQ(objectCount(), 4);
    auto& layers = doc->GetLayerManager();
    EXPECT_NE(layers.FindObject(firstIds[0]), nullptr);
    EXPECT_NE(layers.FindObject(firstIds[1]), nullptr);
    EXPECT_EQ(layers.FindObject(secondIds[0]), nullptr);
    EXPECT_EQ(layers.FindObject(secondIds[1]), nullptr);
}

TEST_F(ClipboardTransfer, OutlinesAreNeverCopiedAndCutLeavesThemSelectedInPlace)
{
    kxCadToolpathOutline* outline = addOutline(40, 0, 5);
    select({outline});
    // With nothing but an outline selected there is nothing to transfer, so both calls return
    // false, leave the clipboard without our format and record no step.
    EXPECT_FALSE(doc->CopySelectionToClipboard());
    EXPECT_FALSE(doc->CutSelection());
    EXPECT_FALSE(clipboard.HasData(BrantolCadDoc::kClipboardFormat));
    EXPECT_EQ(objectCount(), 1);
    EXPECT_EQ(doc->GetUndoManager().GetUndoCount(), 0);

    kxCadObject* contour = add(testshape::drawnSquare(0, 0, 10));
    // Taken before the cut, since the contour leaves the design and can be compared afterwards by
    // its fingerprint alone.
    const std::vector<uint8_t> contourShape = shapeFingerprint(*contour);
    select({contour, outline});
    ASSERT_TRUE(update(ID_EDIT_CUT).enabled);
    // A mixed selection is cut in part: the contour goes, while the outline stays on its layer and
    // remains selected.
    EXPECT_TRUE(run(ID_EDIT_CUT));
    EXPECT_EQ(selected(), std::vector<kxCadObject*>{outline});
    EXPECT_EQ(objectCount(), 1);
    EXPECT_EQ(active()->GetObjects().GetHead(), outline);
    // The count field at byte 26 is 1, not 2: the outline was left out of the archive as well as
    // left in the design.
    EXPECT_EQ(int32At(clipboardBytes(), kListRecordAt + 5), 1);
    CommandState undo;
    doc->UpdateUndo(undo);
    EXPECT_EQ(undo.text, "Undo Cut Vectors");

    // Cut then paste brings back exactly what went.
    EXPECT_TRUE(run(ID_EDIT_PASTE));
    ASSERT_EQ(selected().size(), 1u);
    EXPECT_EQ(shapeFingerprint(*selected()[0]), contourShape);
    EXPECT_EQ(objectCount(), 2);
}

TEST_F(ClipboardTransfer, CutThenUndoRestoresTheDesign)
{
    kxCadObject* a = add(testshape::drawnSquare(0, 0, 10));
    const GUID id = a->GetId();
    const std::vector<uint8_t> shape = shapeFingerprint(*a);
    select({a});
    EXPECT_TRUE(run(ID_EDIT_CUT));
    EXPECT_EQ(objectCount(), 0);
    doc->Undo();
    // The undo must bring the object back under its old id, so it is looked up afresh and the
    // pointer from before the cut is not used.
    kxCadObject* back = doc->GetLayerManager().FindObject(id);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(shapeFingerprint(*back), shape);
}

TEST_F(ClipboardTransfer, ForeignVersionsAndDamagedDataAreRefusedSilently)
{
    kxCadObject* a = add(testshape::drawnSquare(0, 0, 10));
    select({a});
    ASSERT_TRUE(doc->CopySelectionToClipboard());
    const std::vector<uint8_t> good = clipboardBytes();
    // Sets the baseline that the check below compares against: one object, nothing selected, an
    // unmodified design. Without this the selection left from the copy would make each check fail.
    doc->GetSelection().DeselectAll();
    doc->SetModified(false);

    // Offers the bytes under our own format name, so the reader has to refuse them and not the
    // format check. True means that the paste returned false and left objects, selection, modified
    // flag, undo history and messages as they were.
    const auto refused = [this](const std::vector<uint8_t>& bytes) {
        clipboard.SetData(BrantolCadDoc::kClipboardFormat, bytes);
        const bool pasted = doc->PasteFromClipboard(0);
        return !pasted && objectCount() == 1 && doc->GetSelection().IsEmpty() && !doc->IsModified() &&
               doc->GetUndoManager().GetUndoCount() == 0 && messages.shown.empty();
    };

    std::vector<uint8_t> version2 = good;
    // Changes the low byte of the list version at byte 21, so a version of 1 reads as 2 while the
    // rest stays valid.
    version2[kListRecordAt] = 2;
    EXPECT_TRUE(refused(version2));
    std::vector<uint8_t> otherClass = good;
    // Byte 6 is the first letter of the class name, so the record now names a class
    // XxCadObjectList with the length still right.
    otherClass[6] = 'X';
    EXPECT_TRUE(refused(otherClass));
    // Cut short anywhere.
    for (size_t length = 0; length < good.size(); ++length) {
        // Lengths run from 0, an empty block, to one byte short of the whole. The trace names the
        // length at which a check failed.
        SCOPED_TRACE(length);
        ASSERT_TRUE(refused(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(length))));
    }
    // A damaged byte anywhere may read as something else, but never breaks the program.
    for (size_t at = 0; at < good.size(); ++at) {
        std::vector<uint8_t> damaged = good;
        // Exclusive or with a non-zero value changes the byte whatever it was, for example 0xFF to
        // 0x5A, so no round offers the good data by accident.
        damaged[at] ^= 0xA5;
        clipboard.SetData(BrantolCadDoc::kClipboardFormat, damaged);
        // The result is not checked, as some damaged bytes still read as valid objects. Such
        // pastes pile up in the design from round to round, so counts would mean nothing here.
        doc->PasteFromClipboard(0);
    }
}

TEST_F(ClipboardTransfer, CopyInOneDesignPastesIntoAnotherOnItsActiveLayerMadeVisible)
{
    add(testshape::drawnSquare(0, 0, 10));
    kxCadLayer* own = addLayer("Own");
    kxCadObject* onOwn = add(testshape::drawnSquare(5, 5, 1), own);
    const std::vector<uint8_t> shape = shapeFingerprint(*onOwn);
    select({onOwn});
    ASSERT_TRUE(doc->CopySelectionToClipboard());
    // Within the design, keeping layers puts a copy on its own layer.
    ASSERT_TRUE(doc->PasteFromClipboard(1));
    ASSERT_EQ(selected().size(), 1u);
    EXPECT_EQ(selected()[0]->GetLayerId(), own->GetId());
    // The same bytes with 0 instead of 1 go to the active layer, although the source sits on
    // another one.
    ASSERT_TRUE(doc->PasteFromClipboard(0));
    EXPECT_EQ(selected()[0]->GetLayerId(), active()->GetId());
    const std::vector<uint8_t> copied = clipboardBytes();
    // The first design goes before the second is made, so the paste can draw on nothing but the
    // bytes. From here on, own and onOwn must not be used; shape holds what is compared.
    doc.reset();

    EditDesign other;
    kxCadLayer* second = other.addLayer("Second");
    other.doc->GetLayerManager().SetActiveLayer(second);
    // Hidden on purpose: pasting onto a hidden active layer has to show it, or the user would not
    // see the result.
    second->SetVisible(false);
    // The second design sees the same system clipboard.
    other.clipboard.SetData(BrantolCadDoc::kClipboardFormat, copied);
    EXPECT_TRUE(other.run(ID_EDIT_PASTE));
    ASSERT_EQ(other.selected().size(), 1u);
    kxCadObject* pasted = other.selected()[0];
    EXPECT_EQ(shapeFingerprint(*pasted), shape);
    EXPECT_EQ(pasted->GetLayerId(), second->GetId());
    EXPECT_TRUE(second->IsVisible());
}

TEST_F(ClipboardTransfer, APastedPictureGoesToTheBitmapLayerAndTheRestToTheActiveLayer)
{
    // Must come before the paste, which has to get from the class name in the bytes to an object
    // of this class.
    ClipboardPicture::registerOnce();
    auto* picture = new ClipboardPicture(testshape::drawnSquare(0, 0, 20));
    doc->GetLayerManager().GetBitmapLayer()->AddObject(picture);
    kxCadObject* square = add(testshape::drawnSquare(30, 30, 5));
    const std::vector<uint8_t> pictureShape = shapeFingerprint(*picture);
    const std::vector<uint8_t> squareShape = shapeFingerprint(*square);
    // Id and fingerprints are copied out now because the picture and the square go with their
    // design below.
    const GUID pictureId = picture->GetId();
    select({picture, square});
    ASSERT_TRUE(run(ID_EDIT_COPY));
    const std::vector<uint8_t> copied = clipboardBytes();
    doc.reset();

    EditDesign other;
    kxCadLayer* bitmaps = other.doc->GetLayerManager().GetBitmapLayer();
    kxCadLayer* second = other.addLayer("Second");
    // Making a layer other than the bitmap layer active keeps the two destinations apart;
    // otherwise the checks could not tell routing by kind from a plain paste.
    other.doc->GetLayerManager().SetActiveLayer(second);
    other.clipboard.SetData(BrantolCadDoc::kClipboardFormat, copied);
    ASSERT_TRUE(other.update(ID_EDIT_PASTE).enabled);
    ASSERT_TRUE(other.run(ID_EDIT_PASTE));

    ASSERT_EQ(other.selected().size(), 2u);
    kxCadObject* pastedPicture = other.selected()[0];
    kxCadObject* pastedSquare = other.selected()[1];
    ASSERT_TRUE(pastedPicture->IsImage()) << "selected in the copied order";
    EXPECT_EQ(shapeFingerprint(*pastedPicture), pictureShape);
    EXPECT_EQ(shapeFingerprint(*pastedSquare), squareShape);
    EXPECT_NE(pastedPicture->GetId(), pictureId);
    EXPECT_EQ(pastedPicture->GetLayerId(), bitmaps->GetId()) << "the design's bitmap layer";
    EXPECT_EQ(pastedSquare->GetLayerId(), second->GetId()) << "the active layer";
    EXPECT_EQ(other.doc->GetLayerManager().GetActiveLayer(), second) << "the bitmap layer is never made active";
    EXPECT_EQ(other.objectCount(), 2);
    ASSERT_TRUE(other.run(ID_EDIT_UNDO));
    EXPECT_EQ(other.objectCount(), 0) << "the paste is one step";
}

namespace {

// Copies one square through the desktop's clipboard and keeps the data on
// offer until the test below, which runs it as a second program, closes its
// input (or another program takes the clipboard, or a minute passes).
TEST(ClipboardWriterProcess, DISABLED_CopiesASquareAndWaits)
{
    QtClipboardService desktop;
    EditDesign design;
    // Declared after the design, so the desktop's clipboard is in place during the copy and is
    // taken out again before the design and the service are destroyed.
    ScopedService<ClipboardService> slot(&desktop);
    design.select({design.add(testshape::drawnSquare(3, 4, 7))});
    ASSERT_TRUE(design.doc->CopySelectionToClipboard());
    QClipboard* clipboard = QGuiApplication::clipboard();
    QElapsedTimer waited;
    waited.start();
    // Watches standard input. With a timeout of 0 the poll returns at once: 0 while the input is
    // open and quiet, non-zero once the starting program closes its end.
    pollfd input{0, POLLIN, 0};
    while (clipboard->ownsClipboard() && waited.elapsed() < 60000 && poll(&input, 1, 0) == 0) {
        // Events have to keep running because on X the owner of a clipboard hands out its data
        // when another program asks for it.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
}

}  // namespace

TEST(ClipboardBetweenPrograms, ACopyInOneRunningProgramPastesInAnother)
{
    QProcess writer;
    writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The writer test is disabled so that ordinary runs skip it, hence the first flag. The filter
    // limits the second program to that test, which also keeps it from starting a further copy of
    // itself.
    writer.start(QCoreApplication::applicationFilePath(),
                 {"--gtest_also_run_disabled_tests", "--gtest_filter=ClipboardWriterProcess.*"});
    ASSERT_TRUE(writer.waitForStarted());

    QtClipboardService desktop;
    EditDesign design;
    ScopedService<ClipboardService> slot(&desktop);
    // The other program needs a moment to start and copy.
    QElapsedTimer waited;
    waited.start();
    // Waits for our format to appear, but gives up after a minute or as soon as the writer has
    // ended, since then nothing more will come.
    while (!BrantolCadDoc::IsClipboardFormatAvailable() && waited.elapsed() < 60000 &&
           writer.state() != QProcess::NotRunning) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    // The result is stored, not asserted, because a failed assertion would leave the test before
    // the writer is told to end. The selection size is needed too, as the command returns true
    // even when it pastes nothing.
    const bool pasted = design.run(ID_EDIT_PASTE) && design.selected().size() == 1;
    // Closing its input lets the other program end. Taking the clipboard would
    // too, but X ignores a new owner whose timestamp is older than the
    // writer's, and the writer then waited out its minute.
    writer.closeWriteChannel();
    writer.waitForFinished(60000);
    ASSERT_TRUE(pasted);
    // The writer drew a square of side 7 from (3, 4), so its left edge is at 3 and its top at 4 +
    // 7 = 11.
    const geBox2 box = design.selected()[0]->GetBounds();
    EXPECT_DOUBLE_EQ(box.minX, 3.0);
    EXPECT_DOUBLE_EQ(box.maxY, 11.0);
    EXPECT_EQ(writer.exitCode(), 0);
}
