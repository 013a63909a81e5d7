/*
 * Carries a panel form from creation through painting and key handling. Create builds the
 * controls, settles the layout and calls OnInitDialog, which replaces picture labels with image
 * records and makes the form an event filter on itself and its children. From then on the hidden
 * labels act as place markers: painting, resizing and Images read their positions again through
 * PlaceImages, while SetImageState and OffsetImage edit the records. The background colour comes
 * from the paint manager of the panel that holds the form's item, so it means something once
 * SetTaskPanelItem has run.
 */
#include "ui/task_panel_dlg.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPainter>

#include "platform/command_poster.h"
#include "platform/services.h"
#include "ui/form_binding.h"
#include "ui/task_panel.h"
#include "ui/task_panel_paint.h"
#include "ui/toolbox.h"

int QtKeyOfVirtualKey(int virtualKey)
{
    // Letters and digits have the same codes in both sets, so they pass through unchanged.
    if ((virtualKey >= 'A' && virtualKey <= 'Z') || (virtualKey >= '0' && virtualKey <= '9'))
        return virtualKey;
    // The function keys are consecutive in both sets, so an offset is enough: 115 gives Qt::Key_F1
    // + 3, which is F4.
    if (virtualKey >= 112 && virtualKey <= 135)
        return Qt::Key_F1 + (virtualKey - 112);
    switch (virtualKey) {
    case 8: return Qt::Key_Backspace;
    case 9: return Qt::Key_Tab;
    case 13: return Qt::Key_Return;
    case 27: return Qt::Key_Escape;
    case 32: return Qt::Key_Space;
    case 33: return Qt::Key_PageUp;
    case 34: return Qt::Key_PageDown;
    case 35: return Qt::Key_End;
    case 36: return Qt::Key_Home;
    case 37: return Qt::Key_Left;
    case 38: return Qt::Key_Up;
    case 39: return Qt::Key_Right;
    case 40: return Qt::Key_Down;
    case 45: return Qt::Key_Insert;
    case 46: return Qt::Key_Delete;
    default: return 0;
    }
}

// The background choice is fixed here from the constructor's id. Create stores another template id
// later but leaves m_ownBackground as it was.
utTaskPanelDlg::utTaskPanelDlg(QWidget* parent, int templateId)
    : QWidget(parent), m_ownBackground(templateId == 0), m_templateId(templateId)
{
}

utTaskPanelDlg::~utTaskPanelDlg() = default;

// The order matters: controls must exist before the layout is activated, and the layout must have
// its size before OnInitDialog records where the labels stand. A failed BuildTemplate returns
// before any picture or event filter is set up.
bool utTaskPanelDlg::Create(int templateId, QWidget* parent)
{
    m_templateId = templateId;
    setParent(parent);
    setObjectName(QStringLiteral("form_%1").arg(templateId));
    if (!BuildTemplate(templateId))
        return false;
    // Laid out now, so the pictures take their places from their labels.
    if (QLayout* formLayout = layout())
        formLayout->activate();
    adjustSize();
    return OnInitDialog();
}

bool utTaskPanelDlg::BuildTemplate(int)
{
    return true;
}

bool utTaskPanelDlg::OnInitDialog()
{
    CreateImages();
    // Shortcuts are seen on their way to whichever control has the focus.
    installEventFilter(this);
    // The search is recursive but sees only the children that exist now; a control added
    // afterwards needs its own installEventFilter call for shortcuts to work while it has the
    // focus.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
    return true;
}

// The item is stored before the hook runs, so an override of OnTaskPanelItemSet can already use
// GetTaskPanelItem and the group colour.
void utTaskPanelDlg::SetTaskPanelItem(BrantolTaskPanelItem* item)
{
    m_item = item;
    OnTaskPanelItemSet();
}

void utTaskPanelDlg::AddAccelerator(int virtualKey, int commandId)
{
    m_accelerators.push_back({virtualKey, commandId});
}

QColor utTaskPanelDlg::GetBackgroundColor() const
{
    // Without an item the answer is white even if a colour override is set, whereas painting goes
    // straight to BrushColour and does use the override.
    if (!m_item)
        return QColor(255, 255, 255);
    return BrushColour();
}

// The override wins, then the group's client colour. An item given to the form must already belong
// to a group inside a panel, since both are used here without a null check.
QColor utTaskPanelDlg::BrushColour() const
{
    if (m_colourOverride.isValid())
        return m_colourOverride;
    if (m_item) {
        BrantolTaskPanelGroup* group = m_item->GetGroup();
        if (BrantolTaskPanelPaintManager* manager = group->GetPanel()->GetPaintManager())
            return manager->GroupClientColour(*group);
    }
    return QColor(255, 0, 0);  // no item yet: lasts only until the host hands it over
}

QLabel* uiPictureLabel(QWidget* parent, int id, int width, int height)
{
    auto* label = uiNamed(new QLabel(parent), id);
    // The placeholder is invisible but must not be null: CreateImages skips labels with a null
    // pixmap, so width and height have to be above zero.
    QPixmap placeholder(width, height);
    placeholder.fill(Qt::transparent);
    label->setPixmap(placeholder);
    label->setFixedSize(width, height);
    return label;
}

void uiSwitchPictures(utTaskPanelDlg& form, const utFormControls& controls, std::span<const ControlId> pictures,
                      const std::function<bool(ControlId id, bool shown)>& repaint)
{
    for (ControlId id : pictures) {
        if (auto* picture = uiFindControl<QLabel>(&form, id.value)) {
            picture->hide();
        }
        // Visibility is taken from the control records, not from the label, which stays hidden in
        // either case.
        const bool shown = controls.Control(id.value).visible;
        // The callback runs for each id, and must be set. When it returns false the new state is
        // stored but shows at the next repaint.
        form.SetImageState(id.value, shown ? 1 : 0, repaint(id, shown));
    }
}

int utTaskPanelDlg::SetImageState(int id, int state, bool redraw)
{
    for (utTaskPanelDlgImage& image : m_images) {
        if (image.id != id)
            continue;
        // The old state is kept for the caller. A result of 0 can mean either that the image was
        // not drawn or that no image has this id.
        const int old = image.state;
        image.state = state;
        if (redraw)
            update(image.rect);
        return old;
    }
    return 0;
}

bool utTaskPanelDlg::OffsetImage(int id, int dx, int dy)
{
    for (utTaskPanelDlgImage& image : m_images) {
        if (image.id == id) {
            // The rectangle moves at once, and the offset makes the move last: with a label at x
            // 10 and dx 5, the rectangle goes to 15, and PlaceImages later computes 10 + 5 again.
            // No repaint is requested here.
            image.rect.translate(dx, dy);
            image.offset += QPoint(dx, dy);
            return true;
        }
    }
    return false;
}

// Entries are appended to m_images without clearing it, so this is meant to run once per form,
// after the layout has been activated.
int utTaskPanelDlg::CreateImages()
{
    uiInitFrameResources();
    int made = 0;
    for (QLabel* label : findChildren<QLabel*>()) {
        if (label->pixmap().isNull())
            continue;
        const QString name = label->objectName();
        if (!name.startsWith(QLatin1String("idc_")))
            continue;
        bool ok = false;
        // "idc_1042" gives 1042; a name whose remainder is not a number is passed over, as is the
        // id -1.
        const int id = name.mid(4).toInt(&ok);
        if (!ok || id == -1)
            continue;
        utTaskPanelDlgImage image;
        image.id = id;
        image.rect = QRect(label->mapTo(this, QPoint(0, 0)), label->size());
        image.label = label;
        // Must be read before the hide() below, which would otherwise make every picture start as
        // not drawn.
        image.state = label->isVisibleTo(this) || !label->isHidden() ? 1 : 0;
        // A missing picture, or one without an alpha channel, still gets its record, so its state
        // and offset can be changed, but paintEvent draws nothing for it.
        const QPixmap picture(QStringLiteral(":/bitmaps/%1.png").arg(id));
        if (!picture.isNull() && picture.hasAlphaChannel())
            image.image = picture;
        m_images.push_back(image);
        // The picture is drawn where the label stood: its place is kept.
        QSizePolicy policy = label->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        label->setSizePolicy(policy);
        label->hide();
        ++made;
    }
    return made;
}

const std::vector<utTaskPanelDlgImage>& utTaskPanelDlg::Images() const
{
    PlaceImages();
    return m_images;
}

void utTaskPanelDlg::paintEvent(QPaintEvent*)
{
    // Labels can move without the form being resized, so places are refreshed before each
    // painting.
    PlaceImages();
    QPainter painter(this);
    if (m_ownBackground)
        painter.fillRect(rect(), BrushColour());
    // Later images cover earlier ones. Scaling goes by width and keeps the proportions: a 64 x 48
    // picture in a rectangle 32 wide is drawn 32 x 24, whatever the rectangle's height.
    for (const utTaskPanelDlgImage& image : m_images)
        if (image.state != 0 && !image.image.isNull())
            painter.drawPixmap(image.rect.topLeft(), image.image.scaledToWidth(image.rect.width()));
}

void utTaskPanelDlg::PlaceImages() const
{
    // Each place is computed afresh from the label plus the total offset, so repeated calls do not
    // add up. If the label has been destroyed, the last rectangle stays.
    for (utTaskPanelDlgImage& image : m_images)
        if (image.label)
            image.rect = QRect(image.label->mapTo(this, QPoint(0, 0)), image.label->size()).translated(image.offset);
}

void utTaskPanelDlg::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The layout has moved the labels: the pictures go with them.
    if (QLayout* formLayout = layout())
        formLayout->activate();
    PlaceImages();
    update();
}

bool utTaskPanelDlg::PostAccelerator(int qtKey)
{
    // The first accelerator with this key wins, and modifier keys are not considered. The result
    // is true for a match even when no poster is registered.
    for (const utAccelerator& accelerator : m_accelerators) {
        if (QtKeyOfVirtualKey(accelerator.virtualKey) == qtKey) {
            if (CommandPoster* poster = Services<CommandPoster>::get())
                poster->PostCommand(accelerator.commandId);
            return true;
        }
    }
    return false;
}

bool utTaskPanelDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Shortcuts post, then the key goes on to the focused control as well. A
    // key a control leaves comes up to the form: it was posted already.
    if (event->type() == QEvent::KeyPress) {
        if (watched == this) {
            if (event != m_lastKey)
                PostAccelerator(static_cast<QKeyEvent*>(event)->key());
            m_lastKey = nullptr;
        } else {
            PostAccelerator(static_cast<QKeyEvent*>(event)->key());
            m_lastKey = event;
        }
    }
    // The base filter returns false, which lets the key travel on to the watched control after the
    // command has been posted.
    return QWidget::eventFilter(watched, event);
}

// Every key that arrives here is accepted, not just Enter and Escape, so none is passed on to the
// form's parent widget.
void utTaskPanelDlg::keyPressEvent(QKeyEvent* event)
{
    // Enter and Escape do nothing: a form closes only through its host.
    event->accept();
}
