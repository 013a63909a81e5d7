// The pictures the profile, pocket and drilling forms share: the depth
// diagram beside the depths, the tool picture beside the tool's name and the
// ramp diagram beside the ramp distance are drawn on the form, at their own
// size, where their labels stand; so are the profile form's tab diagrams.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include "generated/control_ids.h"
#include "generated/dialog_ids.h"
#include "cad/pocket_test_support.h"
#include "ui/drill_form_widget.h"
#include "ui/form_binding.h"
#include "ui/pocket_form_widget.h"
#include "ui/profile_form_widget.h"
#include "ui/task_panel.h"

namespace {

struct PictureCase {
    std::string name;
    std::function<std::unique_ptr<utTaskPanelDlg>()> make;
    int dialog;
    std::vector<int> pictures;
};

std::vector<PictureCase> pictureCases()
{
    const int depth = IDC_TOOLPATH_DEPTH_PICTURE.value;
    const int tool = IDC_TOOLPATH_TOOL_PICTURE.value;
    const int ramp = IDC_TOOLPATH_RAMP_PICTURE.value;
    return {
        {"Profile", [] { return std::make_unique<uiProfileMachineFormWidget>(nullptr); }, IDD_PROFILE_FORM.value,
         {depth, tool, ramp, IDC_PROFILE_TAB_LENGTH_PICTURE.value, IDC_PROFILE_TAB_THICKNESS_PICTURE.value}},
        {"Pocket", [] { return std::make_unique<uiPocketMachineFormWidget>(nullptr); }, IDD_POCKET_FORM.value,
         {depth, tool, ramp}},
        {"Drilling", [] { return std::make_unique<uiDrillFormWidget>(nullptr); }, IDD_DRILL_FORM.value,
         {depth, tool}},
    };
}

class ToolpathFormPictures : public testing::TestWithParam<PictureCase> {};

}  // namespace

TEST_P(ToolpathFormPictures, AreDrawnAtTheirLabelsPlace)
{
    pockettest::FormFixture fixture;
    std::unique_ptr<utTaskPanelDlg> form = GetParam().make();
    ASSERT_TRUE(form->Create(GetParam().dialog, nullptr));
    form->resize(360, 900);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    const QImage shown = form->grab().toImage();
    // The form's own background, far from every control.
    const QRgb background = shown.pixel(shown.width() - 2, shown.height() - 2);

    for (int id : GetParam().pictures) {
        SCOPED_TRACE(id);
        const utTaskPanelDlgImage* picture = nullptr;
        for (const utTaskPanelDlgImage& image : form->Images()) {
            if (image.id == id) {
                picture = &image;
            }
        }
        ASSERT_NE(picture, nullptr) << "a picture label named after the id";
        ASSERT_FALSE(picture->image.isNull()) << "the picture has an image with alpha";
        EXPECT_EQ(picture->state, 1);
        EXPECT_EQ(picture->rect.size(), picture->image.size()) << "drawn at its own size";
        EXPECT_TRUE(form->rect().contains(picture->rect));

        // Some pixel inside the picture's place differs from the background:
        // the picture is painted there, not only listed.
        int painted = 0;
        const QRect area = picture->rect.intersected(shown.rect());
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                painted += shown.pixel(x, y) != background ? 1 : 0;
            }
        }
        EXPECT_GT(painted, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, ToolpathFormPictures, testing::ValuesIn(pictureCases()),
                         [](const testing::TestParamInfo<PictureCase>& info) { return info.param.name; });
