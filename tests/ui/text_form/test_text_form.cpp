// The text form on the real widgets: both roles, creating and replacing a
// block as one undo step each, the failures it reports, the settings it
// keeps, and the text tool that hands it clicks.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "cad/cad_contour.h"
#include "cad/txt_entry_tool.h"
#include "core/app_profile.h"
#include "core/contour.h"
#include "generated/command_ids.h"
#include "generated/dialog_ids.h"
#include "generated/string_ids.h"
#include "platform/string_table.h"
#include "support/shape_builders.h"
#include "text/auto_layout.h"
#include "text/font_faces.h"
#include "text/text_block.h"
#include "text_form_support.h"
#include "ui/font_preview_combo.h"
#include "ui/form_binding.h"
#include "ui/task_panel.h"
#include "ui/text_form.h"
#include "ui/text_form_widget.h"

namespace {

using F = uiTextAutoLayoutForm;

// Runs the text form on a real document, in either of its roles: text drawn at a clicked anchor,
// or text fitted into a layout box. Opening the form also makes the text entry tool current, so
// clicks sent to the current tool reach the form as anchors. Apply creates a block or replaces the
// one being edited; the tests then look at the layers, the undo stack, the messages and the stored
// profile keys. The form and the frame's pointer to it must be kept in step.
class TextForm : public TextDesign {
protected:
    // The form holds the document as a raw pointer, so it is destroyed while everything in
    // TextDesign still stands.
    ~TextForm() override { form.reset(); }

    // Opens the form in the role asked for and registers it with the fake frame. The fixture keeps
    // ownership; the returned pointer lasts until the next open or reset.
    uiTextAutoLayoutFormWidget* open(bool autoLayout)
    {
        // The old form has to be gone before the new one is built. With the assignment alone, the
        // new one would be constructed while the old one still lived.
        form.reset();
        form = std::make_unique<uiTextAutoLayoutFormWidget>(std::make_unique<F>(doc.get(), autoLayout));
        EXPECT_TRUE(form->Create(autoLayout ? IDD_AUTO_LAYOUT_TEXT_FORM.value : IDD_TEXT_FORM.value, nullptr));
        frame.form = form.get();
        // The real face, whatever the list starts on.
        const int face = form->FontList()->FindFace(kRealFace);
        // A negative index means the test face is not in the list; reporting it here explains the
        // failures that would follow.
        EXPECT_GE(face, 0);
        form->Logic().OnListChosen(F::kTrueTypeList, face);
        form->Apply();
        return form.get();
    }

    template <typename Control>
    Control* control(int id)
    {
        auto* found = uiFindControl<Control>(form.get(), id);
        EXPECT_NE(found, nullptr) << id;
        return found;
    }

    // The text field is a plain text edit and the other fields are line edits, so the control type
    // depends on the id. In both cases the new text replaces the old.
    void type(int id, const QString& text)
    {
        if (id == F::kText) {
            auto* edit = control<QPlainTextEdit>(id);
            edit->selectAll();
            // Removing the selection outright empties the field even when the new text is empty
            // and no key is sent.
            edit->textCursor().removeSelectedText();
            QTest::keyClicks(edit, text);
            return;
        }
        auto* edit = control<QLineEdit>(id);
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }

    // A real mouse click, which a disabled button ignores. Tests that want to see the logic refuse
    // call OnApply on it directly.
    void clickApply() { QTest::mouseClick(control<QPushButton>(F::kApply), Qt::LeftButton); }

    // A click of the current tool at a world point.
    void clickDrawing(const gePoint2& world)
    {
        // The event carries the pixel and the world point, and both must name the same spot, so
        // the pixel is worked out from the view.
        const QPoint pixel = view->WorldToPixelPoint(world);
        const kxMouseEvent event{view.get(), 0, pixel.x(), pixel.y(), world};
        kxCadTool* tool = doc->GetCurrentTool();
        ASSERT_NE(tool, nullptr);
        // Down and up at the same point with no move between them make a click and not a drag.
        tool->OnLButtonDown(event);
        tool->OnLButtonUp(event);
    }

    // Looks through all layers, hidden ones included, but not inside groups. The pointers are good
    // only until the next Apply or undo, so the tests call this again after each.
    std::vector<txtBlock*> blocks()
    {
        std::vector<txtBlock*> found;
        for (kxCadLayer* layer : doc->GetLayerManager().GetLayers()) {
            for (auto it = layer->GetObjects().Begin(); it != layer->GetObjects().End(); ++it) {
                if (auto* block = dynamic_cast<txtBlock*>(*it)) {
                    found.push_back(block);
                }
            }
        }
        return found;
    }

    // The layer takes the rectangle over; the returned pointer is for selecting it.
    kxCadContour* addRectangle(double x, double y, double w, double h)
    {
        auto* object = new kxCadContour(testshape::drawnRectangle(x, y, w, h));
        activeLayer()->AddObject(object);
        return object;
    }

    std::unique_ptr<uiTextAutoLayoutFormWidget> form;
};

TEST_F(TextForm, DrawTextMakesOneBlockThenReplacesItUnderItsGuid)
{
    open(false);
    // Opening the form has switched the document to the text tool, which the click below depends
    // on.
    EXPECT_TRUE(doc->IsToolActive("kxTxtEntryTool"));
    EXPECT_FALSE(control<QPushButton>(F::kApply)->isEnabled()) << "no text yet";
    type(F::kText, "Hello");
    type(F::kHeight, "10");
    // The click fills in the anchor fields and leaves the typed height of 10 alone.
    clickDrawing({10.0, 20.0});
    EXPECT_EQ(control<QLineEdit>(F::kAnchorX)->text(), "10.0");
    EXPECT_EQ(control<QLineEdit>(F::kAnchorY)->text(), "20.0");
    ASSERT_TRUE(control<QPushButton>(F::kApply)->isEnabled());
    clickApply();

    ASSERT_EQ(blocks().size(), 1u);
    txtBlock* made = blocks()[0];
    EXPECT_TRUE(doc->GetSelection().GetCount() == 1 && doc->GetSelection().GetHead() == made);
    EXPECT_EQ(undo().GetUndoCount(), 1);
    EXPECT_EQ(undoText(), appString(IDS_CREATE_TEXT_CAPTION));
    // The id is copied because the next Apply puts another block in this one's place, after which
    // the pointer may no longer be used.
    const GUID id = made->GetId();
    EXPECT_EQ(F::EditedTextId(), id);
    // The capitals stand 10 high on the anchor (the click kept the typed height).
    EXPECT_NEAR(made->GetBounds().minX, 10.0, 2.0);
    // "Hello" has no descenders, so its lower bound is the baseline at 20, apart from the slight
    // overshoot of round letters. The upper bound is looser because an "l" may rise above the
    // capitals, and the left one because of the space before the "H".
    EXPECT_NEAR(made->GetBounds().minY, 20.0, 0.2);
    EXPECT_NEAR(made->GetBounds().maxY, 30.0, 1.0);
    EXPECT_EQ(control<QPlainTextEdit>(F::kText)->toPlainText(), "Hello") << "the form shows the block made";

    // Nothing has been typed since the block was made, yet Apply still replaces it as a step of
    // its own, named as an edit and no longer as a creation.
    clickApply();
    ASSERT_EQ(blocks().size(), 1u);
    EXPECT_EQ(blocks()[0]->GetId(), id);
    EXPECT_EQ(undo().GetUndoCount(), 2);
    EXPECT_EQ(undoText(), appString(IDS_UNDO_EDIT_TEXT));
    // A depth of 0 means that each batch opened on the undo stack has been closed again.
    EXPECT_EQ(undo().GetBatchDepth(), 0);
    EXPECT_TRUE(messages.shown.empty());

    // Blanks give no block: the failure changes nothing, and the next good
    // Apply still replaces the same block.
    type(F::kText, "   ");
    // Blanks do enable Apply, unlike an empty field, so the refusal comes from making the block.
    clickApply();
    EXPECT_EQ(messages.lastText(), appString(IDS_FAILED_TO_CREATE_TEXT));
    EXPECT_EQ(F::EditedTextId(), id);
    ASSERT_EQ(blocks().size(), 1u);
    EXPECT_EQ(undo().GetUndoCount(), 2);
    type(F::kText, "World");
    clickApply();
    ASSERT_EQ(blocks().size(), 1u);
    EXPECT_EQ(blocks()[0]->GetId(), id);
    // Creation, the unchanged replacement and "World" make three steps; the failed Apply added
    // none.
    EXPECT_EQ(undo().GetUndoCount(), 3);

    // Undo of the edit brings "Hello" back under the same GUID.
    ASSERT_TRUE(undo().Undo(doc.get()));
    ASSERT_EQ(blocks().size(), 1u);
    txtAutoLayoutSettings settings;
    std::string text;
    // The settings and the text are read back out of the block itself, so this checks what undo
    // restored and not what the form shows.
    ASSERT_TRUE(ReadAutoLayoutSettings(settings, blocks()[0], text));
    EXPECT_EQ(text, "Hello");
    EXPECT_EQ(blocks()[0]->GetId(), id);
}

TEST_F(TextForm, EmptyTextAndUnsetAnchorAreRefused)
{
    open(false);
    // With no text the button is disabled, so the logic is called directly to see its own check.
    form->Logic().OnApply();
    EXPECT_EQ(messages.lastText(), appString(IDS_NO_TEXT_ENTERED));
    EXPECT_TRUE(blocks().empty());
    // A height of 0 keeps Apply disabled.
    type(F::kText, "Hi");
    type(F::kHeight, "0");
    EXPECT_FALSE(control<QPushButton>(F::kApply)->isEnabled());
    // The message from the first attempt is cleared so that the check below covers the second
    // attempt alone: a height of 0 is refused without a message.
    messages.shown.clear();
    form->Logic().OnApply();
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(blocks().empty());
    EXPECT_EQ(undo().GetUndoCount(), 0);
}

TEST_F(TextForm, ApplyWritesTheCreateTextKeys)
{
    open(false);
    type(F::kText, "Keys");
    type(F::kHeight, "7.5");
    // The common base class of Qt's buttons finds the control whatever kind of button the form
    // uses.
    control<QAbstractButton>(F::kBold)->click();
    control<QAbstractButton>(F::kAlignRight)->click();
    clickDrawing({0.0, 0.0});
    clickApply();
    ASSERT_EQ(blocks().size(), 1u);
    // The defaults passed in these reads differ from the expected values, so a key that was never
    // written fails the check instead of passing by chance.
    EXPECT_EQ(GetAppProfileString(F::kSection, "FontName", ""), kRealFace);
    EXPECT_EQ(GetAppProfileInt(F::kSection, "FontIndex", -2), form->FontList()->FindFace(kRealFace));
    EXPECT_EQ(GetAppProfileInt(F::kSection, "BrantolFontIndex", -2), -1);
    EXPECT_TRUE(GetAppProfileBool(F::kSection, "FontBold", false));
    EXPECT_FALSE(GetAppProfileBool(F::kSection, "FontItalic", true));
    EXPECT_EQ(GetAppProfileInt(F::kSection, "Justification", -1), 2) << "the radio index of Right";
    EXPECT_EQ(GetAppProfileInt(F::kSection, "Spacing", -1), 1);
    EXPECT_EQ(GetAppProfileDouble(F::kSection, "TextHeight", 0.0), 7.5);

    // The next form starts from them.
    form.reset();
    // The form has just been destroyed, so the frame must not keep its address.
    frame.form = nullptr;
    // A selected block would fill the new form with its own settings. With nothing selected, the
    // values must come from the stored keys.
    doc->ClearSelectionAndUpdate();
    open(false);
    EXPECT_EQ(form->Logic().Settings().height, 7.5);
    // The same Right is 1 in the settings and 2 as the stored radio index, so saving and loading
    // have to convert between the two numberings.
    EXPECT_EQ(form->Logic().Settings().justification, 1);
    EXPECT_TRUE(control<QAbstractButton>(F::kBold)->isChecked());
    EXPECT_EQ(form->FontList()->currentText().toStdString(), kRealFace);
}

TEST_F(TextForm, EditingABlockOnAHiddenLayerShowsTheLayer)
{
    open(false);
    type(F::kText, "Hidden");
    clickDrawing({0.0, 0.0});
    clickApply();
    ASSERT_EQ(blocks().size(), 1u);
    kxCadLayer* layer = activeLayer();
    layer->SetVisible(false);
    // The block is still the one being edited, so this Apply replaces it on the hidden layer; the
    // layer is shown so that the result can be seen.
    clickApply();
    EXPECT_TRUE(layer->IsVisible());
    EXPECT_EQ(blocks().size(), 1u);
}

TEST_F(TextForm, AutoLayoutWithoutMaterialOrSelectionFails)
{
    open(true);
    // Neither material nor selection gives the form an area to fill, so the box is empty and Apply
    // fails with a message.
    EXPECT_TRUE(form->GetLayoutBox().IsEmpty());
    type(F::kText, "Box");
    clickApply();
    EXPECT_EQ(messages.lastText(), appString(IDS_FAILED_TO_CREATE_TEXT));
    EXPECT_TRUE(blocks().empty());
}

TEST_F(TextForm, AutoLayoutFitsIntoTheSelectedRectangle)
{
    kxCadContour* rectangle = addRectangle(20.0, 10.0, 100.0, 50.0);
    // Selected before the form opens, so the form starts with the rectangle's box: 20 + 100 = 120
    // across and 10 + 50 = 60 up.
    doc->GetSelection().AddObject(rectangle);
    open(true);
    EXPECT_EQ(form->GetLayoutBox(), geBox2({20.0, 10.0}, {120.0, 60.0}));
    EXPECT_EQ(control<QLineEdit>(F::kWidth)->text(), "100.0");
    EXPECT_EQ(control<QLineEdit>(F::kHeight)->text(), "50.0");
    type(F::kText, "Fit");
    // A width of 0 is no usable size. Apply still works, and the box keeps its 100 by 50.
    type(F::kWidth, "0");
    clickApply();
    ASSERT_EQ(blocks().size(), 1u);
    EXPECT_EQ(form->GetLayoutBox(), geBox2({20.0, 10.0}, {120.0, 60.0}));
    const geBox2 bounds = blocks()[0]->GetBounds();
    // The text may stand out of the box by up to 1 on each side.
    EXPECT_TRUE(geBox2({19.0, 9.0}, {121.0, 61.0}).ContainsBox(bounds)) << bounds;
    EXPECT_GT(bounds.Height(), 25.0) << "fitted, not left at a default size";

    // A new size keeps the centre.
    type(F::kWidth, "40");
    type(F::kHeight, "20");
    // Passes the typed sizes on to the logic without an Apply. The centre of the old box is (70,
    // 35), so 40 by 20 gives 50 to 90 and 25 to 45.
    form->Logic().DoDataExchange(true);
    EXPECT_EQ(form->GetLayoutBox(), geBox2({50.0, 25.0}, {90.0, 45.0}));
}

TEST_F(TextForm, ABlockMadeInInchesShowsItsSizesInMillimetres)
{
    // The block has to be made while the units are inches. They are switched to metric before it
    // is selected, so the form must convert the sizes the block carries: 0.5 inch becomes 12.7 mm.
    units.setMetric(false);
    txtAutoLayoutSettings inches;
    inches.fontName = kRealFace;
    inches.autoLayout = false;
    inches.anchor = {1.0, 2.0};
    inches.height = 0.5;
    inches.width = 2.0;
    std::unique_ptr<txtBlock> block(CreateAutoLayoutText(inches, "Inch"));
    ASSERT_NE(block, nullptr);
    units.setMetric(true);
    // The layer takes the block over, so the smart pointer has to let go of it first.
    txtBlock* added = block.release();
    activeLayer()->AddObject(added);
    doc->GetSelection().AddObject(added);
    open(false);
    EXPECT_DOUBLE_EQ(form->Logic().Settings().height, 0.5 * 25.4);
    EXPECT_EQ(control<QLineEdit>(F::kHeight)->text(), "12.7");
    EXPECT_EQ(control<QPlainTextEdit>(F::kText)->toPlainText(), "Inch");
    EXPECT_EQ(F::EditedTextId(), added->GetId());
}

TEST_F(TextForm, TheTextCommandsOpenTheBlocksOwnRole)
{
    fake.drawingFormsShow = true;
    txtAutoLayoutSettings placed;
    placed.fontName = kRealFace;
    placed.anchor = {0.0, 0.0};
    placed.height = 5.0;
    txtBlock* drawn = CreateAutoLayoutText(placed, "At");
    // The second block shares the face and height of the first and differs in its role and in
    // having a box to fit into.
    txtAutoLayoutSettings fitted = placed;
    fitted.autoLayout = true;
    fitted.textBox = geBox2({0.0, 0.0}, {50.0, 20.0});
    txtBlock* laidOut = CreateAutoLayoutText(fitted, "In");
    ASSERT_TRUE(drawn != nullptr && laidOut != nullptr);
    activeLayer()->AddObject(drawn);
    activeLayer()->AddObject(laidOut);

    doc->Commands()->RunCommand(ID_AUTO_LAYOUT_TEXT.value);
    doc->GetSelection().AddObject(drawn);
    doc->Commands()->RunCommand(ID_AUTO_LAYOUT_TEXT.value);
    doc->Commands()->RunCommand(ID_DRAW_TEXT.value);
    doc->GetSelection().DeselectAll();
    doc->GetSelection().AddObject(laidOut);
    doc->Commands()->RunCommand(ID_DRAW_TEXT.value);
    doc->Commands()->RunCommand(ID_AUTO_LAYOUT_TEXT.value);
    std::vector<bool> roles;
    for (const FakeCadDocHost::DrawingForm& form : fake.drawingForms) {
        EXPECT_EQ(form.formClass, "uiTextAutoLayoutForm");
        roles.push_back(form.arguments.autoLayout);
    }
    // In order of the commands: with nothing selected, Auto Layout opens its own role. With the
    // drawn block selected, both commands open the drawing role, and with the fitted block
    // selected, both open the layout role. The selection outranks the command.
    EXPECT_EQ(roles, (std::vector<bool>{true, false, false, true, true}));

    // Starts as false, so the true below must have been written by the call.
    bool role = false;
    EXPECT_TRUE(F::GetSelectedTextLayout(doc.get(), &role));
    EXPECT_TRUE(role);
}

TEST_F(TextForm, SelectingABlockOfTheOtherRoleAsksForItsOwnForm)
{
    txtAutoLayoutSettings fitted;
    fitted.fontName = kRealFace;
    fitted.autoLayout = true;
    fitted.textBox = geBox2({0.0, 0.0}, {50.0, 20.0});
    txtBlock* laidOut = CreateAutoLayoutText(fitted, "In");
    ASSERT_NE(laidOut, nullptr);
    activeLayer()->AddObject(laidOut);
    open(false);
    // Selected while the form is open in the drawing role. The form posts the command for the
    // other role and does not run it, so this form is still there to be checked.
    doc->GetSelection().AddObject(laidOut);
    EXPECT_EQ(poster.posted, std::vector<int>{ID_AUTO_LAYOUT_TEXT.value});
    EXPECT_TRUE(control<QPlainTextEdit>(F::kText)->toPlainText().isEmpty()) << "not loaded into the wrong dialog";
    EXPECT_EQ(F::EditedTextId(), GUID{});
}

TEST_F(TextForm, TheTextToolClosesTheFormAndOutlinesTheLayoutBox)
{
    kxCadContour* rectangle = addRectangle(0.0, 0.0, 40.0, 30.0);
    open(true);
    // Nothing selected: no outline, and clicks never set an anchor here.
    clickDrawing({150.0, 100.0});
    EXPECT_TRUE(doc->GetSelection().IsEmpty());
    doc->GetSelection().AddObject(rectangle);
    // Tells the form about the new selection, so that the box is up to date before the view is
    // painted.
    form->Logic().OnChanged();
    kxCadTool* tool = doc->GetCurrentTool();
    ASSERT_NE(dynamic_cast<kxTxtEntryTool*>(tool), nullptr);
    view->PaintAll();
    const QPoint corner = view->WorldToPixelPoint({0.0, 0.0});
    // Taken 20 pixels along the edge, clear of the corner. The rectangle's own lower edge runs
    // through the same pixel, so the outline has to be painted over it.
    EXPECT_EQ(view->GetImage().pixelColor(corner.x() + 20, corner.y()), QColor(200, 200, 200))
        << "the box's lower edge in light grey";

    doc->SelectSelectTool(0, false);
    EXPECT_EQ(frame.form, nullptr) << "leaving the text tool closes the form";
    EXPECT_EQ(frame.toolbarRebuilds, 1);
}

TEST_F(TextForm, TheTextToolRefusesRotationAndBoxSelection)
{
    // A tool of the test's own, not the document's current one, so its methods are called directly
    // and no form is involved.
    kxTxtEntryTool tool(doc.get());
    kxCadContour* rectangle = addRectangle(0.0, 0.0, 40.0, 30.0);
    // A drag around the rectangle selects nothing.
    const auto at = [this](const gePoint2& world) {
        const QPoint pixel = view->WorldToPixelPoint(world);
        return kxMouseEvent{view.get(), 0, pixel.x(), pixel.y(), world};
    };
    // The fake button state has to agree with the events: held during the press and the move, and
    // up again before the release.
    input.leftButton = true;
    tool.OnLButtonDown(at({-10.0, -10.0}));
    // The drag from (-10, -10) to (60, 50) encloses the whole 40 by 30 rectangle, so a tool with
    // box selection would have picked it up.
    tool.OnMouseMove(at({60.0, 50.0}));
    input.leftButton = false;
    tool.OnLButtonUp(at({60.0, 50.0}));
    EXPECT_TRUE(doc->GetSelection().IsEmpty());
    doc->GetSelection().AddObject(rectangle);
    tool.SetHandleMode(true, false);
    // Handle mode allows moving the selected rectangle but not turning it.
    EXPECT_TRUE(tool.TransformAllowed(kxTransformMove));
    EXPECT_FALSE(tool.TransformAllowed(kxTransformRotate));
    // Over empty space the cursor shows the mode: the handle cursor in handle mode, the text entry
    // cursor outside it.
    tool.SetCursorForHit(view.get(), kxSelectHitNothing);
    EXPECT_EQ(window.cursor, kxCursorHandleMode);
    tool.SetHandleMode(false, false);
    tool.SetCursorForHit(view.get(), kxSelectHitNothing);
    EXPECT_EQ(window.cursor, kxCursorTextEntry);
}

}  // namespace

// With no font chosen before, Create Text starts in the face the form names
// or fontconfig's stand-in for it, never the list's first face; the closed
// list's sample stays inside its field whatever face is shown.
TEST_F(TextForm, ANewTextStartsInTheNamedFaceAndTheSampleFitsTheField)
{
    // As at the program's start: no face picked in this run.
    F::LastTrueTypeFontIndex() = -1;
    // Built by hand because the fixture's open() picks the test face itself, which would hide the
    // face the form starts in.
    form = std::make_unique<uiTextAutoLayoutFormWidget>(std::make_unique<F>(doc.get(), false));
    ASSERT_TRUE(form->Create(IDD_TEXT_FORM.value, nullptr));
    frame.form = form.get();
    uiFontPreviewCombo* list = form->FontList();
    ASSERT_NE(list, nullptr);
    // With a single face in the list, the right start could not be told from the list's first row.
    ASSERT_GT(list->count(), 1);
    std::vector<std::string> faces;
    for (int i = 0; i < list->count(); ++i) {
        faces.push_back(list->itemText(i).toStdString());
    }
    // The faces are gathered in list order, so the index found here also counts rows of the list.
    // It is checked before the cast below, which would turn a negative index into a huge one.
    const int expected = DefaultTrueTypeFaceIndex(faces, "Times New Roman");
    ASSERT_GE(expected, 0);
    EXPECT_EQ(list->currentText().toStdString(), faces[size_t(expected)]);

    // The field's rectangle depends on the layout, so the form gets its natural size and is on
    // screen before anything is measured.
    form->resize(form->sizeHint());
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    const QRect field = list->EditFieldRect();
    ASSERT_FALSE(field.isEmpty());
    int shown = 0;
    for (int i = 0; i < list->count(); ++i) {
        const uiFontPreviewCombo::Sample sample = list->RowSample(field, i, true);
        if (sample.text.isEmpty()) {
            continue;
        }
        // Rows without a sample are skipped, and this count keeps the test from passing when all
        // of them are.
        ++shown;
        EXPECT_TRUE(field.contains(sample.box))
            << faces[size_t(i)] << ": sample " << sample.box.left() << "," << sample.box.top() << " "
            << sample.box.width() << "x" << sample.box.height() << " outside the field " << field.width() << "x"
            << field.height();
    }
    EXPECT_GT(shown, 0);
}
