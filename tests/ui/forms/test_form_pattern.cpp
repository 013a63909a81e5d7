// The form pattern, worked through on a small form: a cut depth in the
// user's units, a switch that takes the depth from the material instead, and
// an Apply button. docs/architecture.md walks through the same code.
//
// The logic is a plain class: it holds the value in millimetres, converts to
// and from the user's units, validates, decides every control's state and
// does the work of the button. The widget builds the controls, names them
// "idc_<id>", binds them and forwards the user's actions; nothing else.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "core/form_controls.h"
#include "core/number_format.h"
#include "core/units.h"
#include "ui/form_binding.h"

namespace {

// The dialog's control ids, in the dialog's control order.
enum ExampleControl : int {
    idcDepthLabel = 1001,
    idcDepth = 1002,
    idcUseMaterial = 1003,
    idcApply = 1004,
};

// --- The logic: no widget in sight ------------------------------------------
class ExampleDepthForm {
public:
    explicit ExampleDepthForm(bool inches) : m_inches(inches)
    {
        // The logic formats only values it sets itself; what the user types
        // stays as typed, or every keystroke would be rewritten under the cursor.
        m_controls.Edit(idcDepth).text = formatFixed(m_inches ? m_depthMm / kMmPerInch : m_depthMm, 3);
        Refresh();
    }

    // What the user typed; the value changes only when the text is a number.
    void OnDepthEdited(const std::string& text)
    {
        m_controls.Edit(idcDepth).text = text;
        const std::optional<double> value = parseDouble(text);
        m_valid = value.has_value() && *value > 0.0;
        if (m_valid)
            m_depthMm = m_inches ? *value * kMmPerInch : *value;
        Refresh();
    }
    void OnUseMaterialClicked(bool checked)
    {
        m_useMaterial = checked;
        Refresh();
    }
    // The button's work: what Calculate does in a toolpath form.
    void OnApply()
    {
        if (CanApply())
            m_applied = m_useMaterial ? m_materialThicknessMm : m_depthMm;
    }

    bool CanApply() const { return m_useMaterial || m_valid; }
    double AppliedDepthMm() const { return m_applied; }
    const utFormControls& Controls() const { return m_controls; }

private:
    void Refresh()
    {
        m_controls.Edit(idcDepth).enabled = !m_useMaterial;
        m_controls.Edit(idcDepthLabel).enabled = !m_useMaterial;
        m_controls.Edit(idcUseMaterial).checked = m_useMaterial;
        m_controls.Edit(idcApply).enabled = CanApply();
    }

    bool m_inches;
    bool m_useMaterial = false;
    bool m_valid = true;
    double m_depthMm = 3.0;
    double m_materialThicknessMm = 18.0;
    double m_applied = 0.0;
    utFormControls m_controls;
};

// --- The widget: builds, names, binds, forwards -----------------------------
class ExampleDepthFormWidget : public QWidget {
public:
    explicit ExampleDepthFormWidget(ExampleDepthForm* logic) : m_logic(logic), m_binding(this, &logic->Controls())
    {
        auto* label = uiNamed(new QLabel(QStringLiteral("Cut &depth:"), this), idcDepthLabel);
        auto* depth = uiNamed(new QLineEdit(this), idcDepth);
        auto* useMaterial = uiNamed(new QCheckBox(QStringLiteral("Use &material thickness"), this), idcUseMaterial);
        auto* apply = uiNamed(new QPushButton(QStringLiteral("&Apply"), this), idcApply);
        label->setBuddy(depth);
        // A form is no dialog: no key may close it or press a button by itself.
        apply->setAutoDefault(false);

        auto* grid = new QGridLayout(this);
        grid->addWidget(label, 0, 0);
        grid->addWidget(depth, 0, 1);
        grid->addWidget(useMaterial, 1, 0, 1, 2);
        grid->addWidget(apply, 2, 1);

        connect(depth, &QLineEdit::textEdited, this, [this](const QString& text) {
            m_logic->OnDepthEdited(text.toStdString());
            m_binding.Apply();
        });
        connect(useMaterial, &QCheckBox::clicked, this, [this](bool checked) {
            m_logic->OnUseMaterialClicked(checked);
            m_binding.Apply();
        });
        connect(apply, &QPushButton::clicked, this, [this] {
            m_logic->OnApply();
            m_binding.Apply();
        });
        m_binding.SetTabOrder({idcDepthLabel, idcDepth, idcUseMaterial, idcApply});
        m_binding.Apply();
    }

private:
    ExampleDepthForm* m_logic;
    uiFormBinding m_binding;
};

// --- Tests of the logic: the values, units and rules, without widgets -------
TEST(FormPatternLogic, ConvertsValidatesAndDecidesControlStates)
{
    ExampleDepthForm inches(true);
    inches.OnDepthEdited("0.5");
    inches.OnApply();
    EXPECT_DOUBLE_EQ(inches.AppliedDepthMm(), 12.7);
    EXPECT_EQ(ExampleDepthForm(true).Controls().Control(idcDepth).text, "0.118") << "3 mm shown in inches";

    ExampleDepthForm form(false);
    for (const char* bad : {"", "abc", "-1", "0"}) {
        form.OnDepthEdited(bad);
        EXPECT_FALSE(form.Controls().Control(idcApply).enabled) << '"' << bad << '"';
        EXPECT_EQ(form.Controls().Control(idcDepth).text, bad) << "what the user typed stays";
    }
    form.OnUseMaterialClicked(true);
    EXPECT_TRUE(form.Controls().Control(idcApply).enabled);
    EXPECT_FALSE(form.Controls().Control(idcDepth).enabled);
    form.OnApply();
    EXPECT_DOUBLE_EQ(form.AppliedDepthMm(), 18.0);
}

// --- Tests of the widget: only what the widget does -------------------------
class FormPatternWidget : public testing::Test {
protected:
    void SetUp() override
    {
        widget.show();
        widget.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&widget));
    }
    template <typename Control>
    Control* control(int id)
    {
        auto* found = uiFindControl<Control>(&widget, id);
        EXPECT_NE(found, nullptr) << "idc_" << id;
        return found;
    }

    ExampleDepthForm logic{false};
    ExampleDepthFormWidget widget{&logic};
};

TEST_F(FormPatternWidget, ControlsAreNamedByIdAndMirrorTheLogic)
{
    auto* depth = control<QLineEdit>(idcDepth);
    EXPECT_EQ(depth->text(), "3.000");
    QTest::mouseClick(control<QCheckBox>(idcUseMaterial), Qt::LeftButton);
    EXPECT_FALSE(depth->isEnabled());
    EXPECT_FALSE(control<QLabel>(idcDepthLabel)->isEnabled());
}

TEST_F(FormPatternWidget, TabFollowsTheControlOrderAndMnemonicsWork)
{
    widget.setFocus();
    auto* depth = control<QLineEdit>(idcDepth);
    EXPECT_TRUE(depth->hasFocus()) << "the form's focus goes to its first control";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(control<QCheckBox>(idcUseMaterial)->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(control<QPushButton>(idcApply)->hasFocus());

    // Alt+D goes to the depth through its label; Alt+M switches the check box.
    QTest::keyClick(&widget, Qt::Key_D, Qt::AltModifier);
    EXPECT_TRUE(depth->hasFocus());
    QTest::keyClick(&widget, Qt::Key_M, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return control<QCheckBox>(idcUseMaterial)->isChecked(); }));
    EXPECT_FALSE(depth->isEnabled());
}

TEST_F(FormPatternWidget, EveryActionWorksFromTheKeyboard)
{
    auto* depth = control<QLineEdit>(idcDepth);
    depth->setFocus();
    depth->selectAll();
    QTest::keyClicks(depth, "7.5");
    auto* apply = control<QPushButton>(idcApply);
    QSignalSpy clicks(apply, &QPushButton::clicked);
    // Enter in the edit presses nothing: forms have no default button.
    QTest::keyClick(depth, Qt::Key_Return);
    EXPECT_EQ(clicks.count(), 0);
    QTest::keyClick(&widget, Qt::Key_A, Qt::AltModifier);
    // A mnemonic animates the click: the button comes up a moment later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return clicks.count() == 1; }));
    EXPECT_DOUBLE_EQ(logic.AppliedDepthMm(), 7.5);

    // Space on the focused button works it too.
    depth->setFocus();
    depth->selectAll();
    QTest::keyClicks(depth, "2");
    QTest::keyClick(depth, Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(apply->hasFocus());
    QTest::keyClick(apply, Qt::Key_Space);
    EXPECT_EQ(clicks.count(), 2);
    EXPECT_DOUBLE_EQ(logic.AppliedDepthMm(), 2.0);

    // A typo disables Apply, so its mnemonic then does nothing.
    depth->setFocus();
    depth->selectAll();
    QTest::keyClicks(depth, "x");
    EXPECT_FALSE(apply->isEnabled());
    QTest::keyClick(&widget, Qt::Key_A, Qt::AltModifier);
    QTest::qWait(50);
    EXPECT_EQ(clicks.count(), 2);
}

}  // namespace
