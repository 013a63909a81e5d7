/*
 * Provides the form that saves toolpaths, along with the file and printer choosers its logic asks
 * for. Each user action goes to ToolpathSaveForm, and Apply() then shows the resulting text, post
 * processor and control states. m_applying marks the program's own changes to the combo box, so
 * they are not taken for a user's choice. As the list text wraps and varies in length, each
 * Apply() ends by fitting the form's height and telling the task panel.
 */
#include "ui/toolpath_save_form_widget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

#include "generated/control_ids.h"
#include "generated/dialog_ids.h"
#include "platform/printer_list.h"
#include "platform/services.h"
#include "ui/form_binding.h"
#include "ui/task_panel.h"
#include "ui/toolpath_list.h"
#include "ui/wrapping_check_box.h"

// Turns a bar-separated filter into Qt's form: "Text|*.txt||" splits into "Text" and "*.txt" and
// gives "Text (*.txt)". Only the first pair is used. Text without a pattern is returned as it
// came.
QString uiQtFileFilter(const std::string& filter)
{
    // name|pattern||
    const QString text = QString::fromStdString(filter);
    const QStringList parts = text.split('|');
    if (parts.size() < 2 || parts[1].isEmpty())
        return text;
    return QStringLiteral("%1 (%2)").arg(parts[0], parts[1]);
}

// Drops the size attribute from font tags and leaves the rest alone: <font size="2" color="red">
// becomes <font color="red">. The word size in the visible text is not touched, since only the
// tags are searched.
QString uiSaverListHtml(const std::string& html)
{
    static const QRegularExpression fontTag(QStringLiteral("<font\\b[^>]*>"),
                                            QRegularExpression::CaseInsensitiveOption);
    // The value may be in double quotes, in single quotes or bare. The leading space is removed
    // with it, so no gap is left in the tag.
    static const QRegularExpression size(QStringLiteral("\\s+size\\s*=\\s*(\"[^\"]*\"|'[^']*'|[^\\s>]+)"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QString text = QString::fromStdString(html);
    QString result;
    // End of the part already copied. Each round adds the text between two tags and then the
    // cleaned tag; the rest follows after the loop.
    qsizetype done = 0;
    for (QRegularExpressionMatchIterator tags = fontTag.globalMatch(text); tags.hasNext();) {
        const QRegularExpressionMatch tag = tags.next();
        result += text.mid(done, tag.capturedStart() - done);
        result += tag.captured().remove(size);
        done = tag.capturedEnd();
    }
    result += text.mid(done);
    return result;
}

std::optional<std::string> uiSaverDialogs::ChooseSaveFile(const mcSaveFileRequest& request)
{
    QFileDialog dialog(m_parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(uiQtFileFilter(request.filter));
    dialog.setDefaultSuffix(QString::fromStdString(request.defaultExtension));
    dialog.selectFile(QString::fromStdString(request.defaultFileName));
    // The request says when to ask and Qt's option says when not to, hence the negation.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.overwritePrompt);
    // Cancelling gives no value, which is how the caller tells it from a chosen path.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first().toStdString();
}

std::optional<mcPrinterChoice> uiSaverDialogs::ChoosePrinter()
{
    const utPrinterList printers;
    QStringList names;
    for (const auto& [name, driver] : printers.Printers())
        names << QString::fromStdString(name);
    bool ok = false;
    // The false makes the box read-only, so only a listed name can be picked. Cancelling, or
    // having no printers at all, ends in no choice.
    const QString chosen = QInputDialog::getItem(m_parent, QStringLiteral("Print"), QStringLiteral("Printer:"),
                                                 names, 0, false, &ok);
    if (!ok || chosen.isEmpty())
        return std::nullopt;
    // The text is looked up again to get its driver. A name that did not survive the conversion to
    // QString and back is not found and counts as no choice.
    const auto found = printers.Printers().find(chosen.toStdString());
    if (found == printers.Printers().end())
        return std::nullopt;
    return mcPrinterChoice{found->first, found->second};
}

// --- The form ------------------------------------------------------------------------

ToolpathSaveFormWidget::ToolpathSaveFormWidget(mcToolpathManager* manager, mcSaverDialogs* dialogs, QWidget* parent)
    : utTaskPanelDlg(parent), ToolpathSaveForm(manager, dialogs)
{
    // Without dialogs from the caller the form makes its own, with itself as their parent window,
    // and owns them. Dialogs passed in are used but not owned.
    if (dialogs == nullptr) {
        m_ownDialogs = std::make_unique<uiSaverDialogs>(this);
        SetDialogs(m_ownDialogs.get());
    }
    SetExclusive(false);
}

ToolpathSaveFormWidget::~ToolpathSaveFormWidget()
{
    // Done while the widget is still whole, since Refresh() and UpdateControls() reach its
    // members.
    Detach();
}

bool ToolpathSaveFormWidget::BuildTemplate(int templateId)
{
    if (templateId != IDD_SAVE_TOOLPATH.value)
        return false;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    auto* allVisible =
        uiNamed(new uiWrappingCheckBox(QStringLiteral("Output all visible toolpaths to one file"), this),
                IDC_SAVER_ALL_VISIBLE.value);
    layout->addWidget(allVisible);
    auto* caption = uiNamed(new QLabel(QStringLiteral("Toolpaths to be saved ..."), this),
                            IDC_SAVER_LIST_CAPTION.value);
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    layout->addWidget(caption);
    m_list = uiNamed(new QLabel(this), IDC_SAVER_TOOLPATH_LIST.value);
    // Set outright, so that Qt does not guess from the content whether the text is HTML.
    m_list->setTextFormat(Qt::RichText);
    m_list->setWordWrap(true);
    // Needed for the background colour that OnTaskPanelItemSet puts in the palette to be painted.
    m_list->setAutoFillBackground(true);
    m_list->setMinimumHeight(60);
    m_list->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(m_list, 1);
    layout->addWidget(uiNamed(new QLabel(QStringLiteral("Post Processor"), this), IDC_SAVER_POST_LABEL.value));
    m_posts = uiNamed(new QComboBox(this), IDC_SAVER_POST_LIST.value);
    layout->addWidget(m_posts);
    auto* direct = uiNamed(new QCheckBox(QStringLiteral("Output direct to machine"), this),
                           IDC_SAVER_OUTPUT_DIRECT.value);
    layout->addWidget(direct);
    auto* deviceRow = new QHBoxLayout;
    deviceRow->addWidget(uiNamed(new QLabel(QStringLiteral("Driver:"), this), IDC_SAVER_DRIVER_LABEL.value));
    deviceRow->addWidget(uiNamed(new QLabel(this), IDC_SAVER_DEVICE_NAME.value), 1);
    auto* chooser = uiNamed(new QPushButton(QStringLiteral("..."), this), IDC_SAVER_CHOOSE_PRINTER.value);
    chooser->setMaximumWidth(30);
    deviceRow->addWidget(chooser);
    layout->addLayout(deviceRow);
    auto* save = uiNamed(new QPushButton(QStringLiteral("Save Toolpath(s) to File"), this), IDC_SAVER_SAVE.value);
    layout->addWidget(save);
    auto* close = uiNamed(new QPushButton(QStringLiteral("Close"), this), IDC_FORM_CLOSE.value);
    layout->addWidget(close);

    connect(allVisible, &QCheckBox::clicked, this, [this](bool checked) {
        OnAllVisibleClicked(checked);
        Apply();
    });
    connect(m_posts, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Unlike clicked, this signal also comes when the program changes the box, so those
        // changes are filtered out. An index below 0 means that nothing is selected.
        if (m_applying || index < 0)
            return;
        OnPostChanged(index);
        Apply();
    });
    connect(direct, &QCheckBox::clicked, this, [this](bool checked) {
        OnOutputDirectChanged(checked);
        Apply();
    });
    connect(chooser, &QPushButton::clicked, this, [this] {
        OnChoosePrinter();
        Apply();
    });
    connect(save, &QPushButton::clicked, this, [this] {
        OnSave();
        Apply();
    });
    connect(close, &QPushButton::clicked, this, &ToolpathSaveFormWidget::OnClose);
    return true;
}

bool ToolpathSaveFormWidget::OnInitDialog()
{
    if (!utTaskPanelDlg::OnInitDialog())
        return false;
    if (!ToolpathSaveForm::OnInitDialog())
        return false;
    // The first item added to an empty combo box becomes current and raises the signal. Unguarded,
    // filling the box would report entry 0 to the logic as the user's choice.
    m_applying = true;
    m_posts->clear();
    // Items keep the order of PostListItems(), and Apply() uses the index selected in PostList()
    // as a row of this box.
    for (const std::string& name : PostListItems())
        m_posts->addItem(QString::fromStdString(name));
    m_applying = false;
    Apply();
    return true;
}

void ToolpathSaveFormWidget::OnTaskPanelItemSet()
{
    QPalette palette = m_list->palette();
    palette.setColor(QPalette::Window, GetBackgroundColor());
    m_list->setPalette(palette);
}

void ToolpathSaveFormWidget::Refresh()
{
    UpdateControls();
}

bool ToolpathSaveFormWidget::UpdateControls()
{
    // The widgets are brought up to date whatever the logic returns; its result is only passed on.
    const bool filled = ToolpathSaveForm::UpdateControls();
    Apply();
    return filled;
}

void ToolpathSaveFormWidget::Apply()
{
    if (m_list == nullptr)
        return;
    m_list->setText(uiSaverListHtml(ListText()));
    m_applying = true;
    const int selected = PostList().selectedIndex();
    // An index outside the box, such as -1 for no selection, leaves the shown entry as it is.
    if (selected >= 0 && selected < m_posts->count())
        m_posts->setCurrentIndex(selected);
    m_applying = false;
    uiFormBinding(this, &Controls()).Apply();
    // Comes last, because the height needed depends on the text and control states set above.
    FitListHeight();
}

void ToolpathSaveFormWidget::resizeEvent(QResizeEvent* event)
{
    utTaskPanelDlg::resizeEvent(event);
    // Only the width changes how the text wraps. Ignoring pure height changes also keeps the
    // resize in FitListHeight from calling it again.
    if (event->oldSize().width() != event->size().width())
        FitListHeight();
}

void ToolpathSaveFormWidget::FitListHeight()
{
    QLayout* formLayout = layout();
    if (m_list == nullptr || formLayout == nullptr || m_fitting)
        return;
    // The height at the first fitting is kept as the lower limit for all later ones.
    if (m_madeHeight == 0)
        m_madeHeight = height();
    const int needed = formLayout->hasHeightForWidth() ? formLayout->totalHeightForWidth(width())
                                                       : formLayout->totalSizeHint().height();
    // With a first height of 400, a need of 460 gives 460, and a need of 350 goes back to 400.
    const int wanted = std::max(m_madeHeight, needed);
    if (wanted == height())
        return;
    // Resizing and repositioning can lead back here through resizeEvent; the flag makes such inner
    // calls return at once.
    m_fitting = true;
    resize(width(), wanted);
    // A form that is not in a task panel has no item and is only resized. Otherwise the item takes
    // the new height before the panel lays its items out again.
    if (BrantolTaskPanelItem* item = GetTaskPanelItem()) {
        item->SetSize(wanted);
        if (BrantolTaskPanelGroup* group = item->GetGroup(); group != nullptr && group->GetPanel() != nullptr)
            group->GetPanel()->Reposition();
    }
    m_fitting = false;
}

void ToolpathSaveFormWidget::OnClose()
{
    // Closing is left to the toolpath panel; the form neither hides nor deletes itself here.
    uiCloseToolpathPanelForm();
}
