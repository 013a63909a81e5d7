// The profile form's direction pictures on the real widget: the one for the
// chosen side and direction is painted, in one place shared by all six, and
// that place is repainted when the choice changes.

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPaintEvent>
#include <QRadioButton>
#include <QRegion>
#include <QTest>

#include "core/app_profile.h"
#include "generated/control_ids.h"
#include "generated/dialog_ids.h"
#include "machining/job_material.h"
#include "platform/services.h"
#include "support/recording_message_service.h"
#include "support/temp_dir.h"
#include "ui/form_binding.h"
#include "ui/profile_form_widget.h"
#include "ui/task_panel.h"

namespace {

const ControlId kDirectionPictures[] = {
    IDC_PROFILE_PICTURE_OUTSIDE_CLIMB, IDC_PROFILE_PICTURE_OUTSIDE_CONVENTIONAL,
    IDC_PROFILE_PICTURE_INSIDE_CLIMB,  IDC_PROFILE_PICTURE_INSIDE_CONVENTIONAL,
    IDC_PROFILE_PICTURE_ON_CLIMB,      IDC_PROFILE_PICTURE_ON_CONVENTIONAL,
};

// Keeps the regions the form is asked to paint.
class PaintRecorder : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent*>(event)->region();
        }
        return false;
    }
    QRegion painted;
};

// A form on a test environment (no tool, settings in a scratch home),
// shown on the screen.
class ShownProfileForm {
public:
    ShownProfileForm() { m_environment.userDefaultsFolder = defaults.path(); }
    ShownProfileForm(const ShownProfileForm&) = delete;
    ShownProfileForm& operator=(const ShownProfileForm&) = delete;

    // Builds and shows the form; false when it cannot be.
    bool Open()
    {
        widget = std::make_unique<uiProfileMachineFormWidget>(std::make_unique<uiProfileMachineForm>());
        if (!widget->Create(IDD_PROFILE_FORM.value, nullptr)) {
            return false;
        }
        widget->resize(360, 900);
        widget->show();
        return QTest::qWaitForWindowExposed(widget.get());
    }

    const utTaskPanelDlgImage* Image(ControlId id) const
    {
        for (const utTaskPanelDlgImage& image : widget->Images()) {
            if (image.id == id.value) {
                return &image;
            }
        }
        return nullptr;
    }

    void Click(ControlId id) const
    {
        auto* radio = uiFindControl<QRadioButton>(widget.get(), id.value);
        ASSERT_NE(radio, nullptr);
        QTest::mouseClick(radio, Qt::LeftButton, Qt::NoModifier, QPoint(6, radio->height() / 2));
    }

    ScopedConfigHome config;
    TempDir defaults;
    mcScopedJobServices job;
    RecordingMessageService messages;
    std::unique_ptr<uiProfileMachineFormWidget> widget;

private:
    uiToolpathFormEnvironment m_environment;
    ScopedService<uiToolpathFormEnvironment> m_environmentSlot{&m_environment};
};

// The picture with the id as the form would paint it over `background`.
QImage composed(const utTaskPanelDlgImage& image, QRgb background)
{
    QImage out(image.rect.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(background);
    QPainter painter(&out);
    painter.drawPixmap(0, 0, image.image);
    return out;
}

// The largest difference of a colour channel between two images of one size.
int largestDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            for (int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)}) {
                largest = std::max(largest, std::abs(d));
            }
        }
    }
    return largest;
}

// Checks that exactly the expected direction picture is drawn, where all six
// stand, and that what is on the screen there is that picture and no other.
void expectOnlyPicture(const ShownProfileForm& form, ControlId expected)
{
    SCOPED_TRACE(expected.value);
    const utTaskPanelDlgImage* shown = form.Image(expected);
    ASSERT_NE(shown, nullptr);
    for (ControlId id : kDirectionPictures) {
        const utTaskPanelDlgImage* image = form.Image(id);
        ASSERT_NE(image, nullptr) << id.value;
        ASSERT_FALSE(image->image.isNull()) << id.value << " has an image with alpha";
        EXPECT_EQ(image->rect.size(), image->image.size()) << id.value << " drawn at its own size";
        EXPECT_EQ(image->rect, shown->rect) << id.value << " shares the place";
        EXPECT_EQ(image->state, id == expected ? 1 : 0) << id.value;
    }
    ASSERT_TRUE(form.widget->rect().contains(shown->rect));

    const QImage screen = form.widget->grab().toImage();
    const QRgb background = screen.pixel(screen.width() - 2, screen.height() - 2);
    const QImage place = screen.copy(shown->rect);
    EXPECT_LE(largestDifference(place, composed(*shown, background)), 2) << "the expected picture is painted";
    for (ControlId id : kDirectionPictures) {
        if (id != expected) {
            EXPECT_GT(largestDifference(place, composed(*form.Image(id), background)), 40)
                << "not picture " << id.value;
        }
    }
}

}  // namespace

TEST(ProfileFormPictures, TheSideAndDirectionChosenShowTheirPictureAlone)
{
    ShownProfileForm form;
    ASSERT_TRUE(form.Open());
    // A new form on no saved values cuts outside, climbing.
    expectOnlyPicture(form, IDC_PROFILE_PICTURE_OUTSIDE_CLIMB);

    PaintRecorder recorder;
    form.widget->installEventFilter(&recorder);
    struct Choice {
        ControlId side;
        ControlId direction;
        ControlId picture;
    };
    // Each choice changes the picture shown before it.
    const Choice choices[] = {
        {IDC_PROFILE_OUTSIDE, IDC_PROFILE_CONVENTIONAL, IDC_PROFILE_PICTURE_OUTSIDE_CONVENTIONAL},
        {IDC_PROFILE_INSIDE, IDC_PROFILE_CLIMB, IDC_PROFILE_PICTURE_INSIDE_CLIMB},
        {IDC_PROFILE_INSIDE, IDC_PROFILE_CONVENTIONAL, IDC_PROFILE_PICTURE_INSIDE_CONVENTIONAL},
        {IDC_PROFILE_ON, IDC_PROFILE_CLIMB, IDC_PROFILE_PICTURE_ON_CLIMB},
        {IDC_PROFILE_ON, IDC_PROFILE_CONVENTIONAL, IDC_PROFILE_PICTURE_ON_CONVENTIONAL},
        {IDC_PROFILE_OUTSIDE, IDC_PROFILE_CLIMB, IDC_PROFILE_PICTURE_OUTSIDE_CLIMB},
        // The side alone changes the picture too.
        {IDC_PROFILE_INSIDE, IDC_PROFILE_CLIMB, IDC_PROFILE_PICTURE_INSIDE_CLIMB},
    };
    for (const Choice& choice : choices) {
        SCOPED_TRACE(choice.picture.value);
        recorder.painted = QRegion();
        form.Click(choice.side);
        form.Click(choice.direction);
        const QRect place = form.Image(choice.picture)->rect;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (QRegion(place) - recorder.painted).isEmpty(); }))
            << "the pictures' place is repainted";
        expectOnlyPicture(form, choice.picture);
        EXPECT_TRUE(uiFindControl<QRadioButton>(form.widget.get(), choice.side.value)->isChecked());
        EXPECT_TRUE(uiFindControl<QRadioButton>(form.widget.get(), choice.direction.value)->isChecked());
    }
    form.widget->removeEventFilter(&recorder);
}

TEST(ProfileFormPictures, ANewFormShowsThePictureOfTheSavedSideAndDirection)
{
    ShownProfileForm form;
    WriteAppProfileInt("uiProfileMachineForm", "ProfileType", 2);
    WriteAppProfileInt("uiProfileMachineForm", "CutDirection", 1);
    ASSERT_TRUE(form.Open());
    expectOnlyPicture(form, IDC_PROFILE_PICTURE_ON_CONVENTIONAL);
}
