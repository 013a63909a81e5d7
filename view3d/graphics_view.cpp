#include "view3d/graphics_view.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <dlfcn.h>
#include <link.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

#include <cstring>

#include "generated/string_ids.h"
#include "platform/message_service.h"
#include "platform/string_table.h"

namespace {
void LoadMatrix(const geMatrix4& matrix)
{
    double values[16];
    z3kViewCamera::ToColumnMajor(matrix, values);
    glLoadMatrixd(values);
}

// Mesa unloads its driver when the last context goes, and the few bytes the
// driver keeps for the process then belong to no module: the leak check at
// exit cannot match them to its suppressions and fails the run. Under the
// sanitizers the loaded driver modules are kept to the end of the process.
void KeepGlDriversLoaded()
{
#if defined(__SANITIZE_ADDRESS__)
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const char* name = info->dlpi_name;
            if (name != nullptr && (std::strstr(name, "_dri.so") != nullptr || std::strstr(name, "gallium") != nullptr ||
                                    std::strstr(name, "libLLVM") != nullptr)) {
                // Only what is loaded already: takes a reference that never goes.
                dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            }
            return 0;
        },
        nullptr);
#endif
}

void SetColour(uint32_t colour)
{
    glColor4ub(GLubyte(colour & 0xFF), GLubyte((colour >> 8) & 0xFF), GLubyte((colour >> 16) & 0xFF), 255);
}
}  // namespace

z3kGraphicsView::z3kGraphicsView(QWidget* parent) : QOpenGLWidget(parent)
{
    setFormat(RequiredFormat());
    setMouseTracking(true);
    setCursor(Qt::ArrowCursor);
    m_clearColour = z3kViewSettingsOf().backgroundTop;
    const QImage overlay = OverlayPicture().convertToFormat(QImage::Format_RGBA8888).mirrored();
    m_overlayPixels.assign(overlay.constBits(), overlay.constBits() + overlay.sizeInBytes());
}

z3kGraphicsView::~z3kGraphicsView() = default;

QSurfaceFormat z3kGraphicsView::RequiredFormat()
{
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    format.setAlphaBufferSize(8);
    format.setDepthBufferSize(16);
    return format;
}

QImage z3kGraphicsView::OverlayPicture()
{
    // Three buttons: zoom to fit (a box with corners), iso (a cube), plan (a square).
    QImage picture(kOverlayWidth, kOverlayHeight, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const int button = kOverlayWidth / 3;
    for (int i = 0; i < 3; ++i) {
        const QRectF frame(i * button + 1.5, 1.5, button - 3, kOverlayHeight - 3);
        painter.setPen(QPen(QColor(60, 60, 110, 230), 1));
        painter.setBrush(QColor(235, 235, 250, 200));
        painter.drawRoundedRect(frame, 3, 3);
        const QPointF c = frame.center();
        painter.setPen(QPen(QColor(40, 40, 90), 1.2));
        painter.setBrush(Qt::NoBrush);
        if (i == 0) {
            painter.drawRect(QRectF(c.x() - 5, c.y() - 4, 10, 8));
            painter.drawLine(QPointF(c.x() - 8, c.y() - 7), QPointF(c.x() - 5, c.y() - 4));
            painter.drawLine(QPointF(c.x() + 8, c.y() + 7), QPointF(c.x() + 5, c.y() + 4));
        } else if (i == 1) {
            const QPointF top[] = {{c.x(), c.y() - 7}, {c.x() + 6, c.y() - 4}, {c.x(), c.y() - 1}, {c.x() - 6, c.y() - 4}};
            painter.drawPolygon(top, 4);
            painter.drawLine(top[3], QPointF(c.x() - 6, c.y() + 4));
            painter.drawLine(top[1], QPointF(c.x() + 6, c.y() + 4));
            painter.drawLine(top[2], QPointF(c.x(), c.y() + 7));
            painter.drawLine(QPointF(c.x() - 6, c.y() + 4), QPointF(c.x(), c.y() + 7));
            painter.drawLine(QPointF(c.x() + 6, c.y() + 4), QPointF(c.x(), c.y() + 7));
        } else {
            painter.drawRect(QRectF(c.x() - 6, c.y() - 6, 12, 12));
        }
    }
    return picture;
}

bool z3kGraphicsView::IsSoftwareRenderer() const
{
    const QString name = m_renderer.toLower();
    return name.contains("llvmpipe") || name.contains("softpipe") || name.contains("software");
}

void z3kGraphicsView::SetFrameTitle(const QString& title)
{
    setWindowTitle(title);
    if (QWidget* frame = parentWidget())
        frame->setWindowTitle(title);
}

void z3kGraphicsView::RenewSurface()
{
    if (context() == nullptr || isHidden())
        return;
    // The widget's own reply to a change of window: the context and buffer
    // go, a new context sharing with the window's is made, initializeGL runs
    // and the view is painted again.
    QEvent windowChange(QEvent::WindowChangeInternal);
    QCoreApplication::sendEvent(this, &windowChange);
    update();
}

void z3kGraphicsView::initializeGL()
{
    const QOpenGLContext* current = context();
    const GLubyte* version = current != nullptr && current->isValid() ? glGetString(GL_VERSION) : nullptr;
    m_contextUsable = version != nullptr;
    if (!m_contextUsable)
        return;
    m_renderer = QString::fromLatin1(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    KeepGlDriversLoaded();
    SetClearColour(m_clearColour);
    glClearDepth(1.0);
    glDisable(GL_DEPTH_TEST);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SWAP_BYTES, GL_FALSE);
    glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
}

void z3kGraphicsView::showEvent(QShowEvent* event)
{
    QOpenGLWidget::showEvent(event);
    // The context is made when the widget is first shown; without one the
    // view says so once and paints nothing.
    QTimer::singleShot(0, this, [this] {
        if (m_contextUsable || m_failureShown || !isVisible())
            return;
        if (context() != nullptr && context()->isValid())
            return;
        m_failureShown = true;
        showPlainMessage(appString(IDS_OPENGL_LOAD_FAILED));
    });
}

void z3kGraphicsView::resizeGL(int width, int height)
{
    Resize(width, height);
}

void z3kGraphicsView::paintGL()
{
    if (!m_contextUsable)
        return;
    Paint();
}

void z3kGraphicsView::SetClearColour(uint32_t colour)
{
    m_clearColour = colour;
    if (!m_contextUsable || context() == nullptr)
        return;
    makeCurrent();
    glClearColor((colour & 0xFF) / 255.0f, ((colour >> 8) & 0xFF) / 255.0f, ((colour >> 16) & 0xFF) / 255.0f, 0.0f);
    doneCurrent();
}

void z3kGraphicsView::BeginScene()
{
    const int width = Camera().Width();
    const int height = Camera().Height();
    glViewport(0, 0, GLsizei(width * devicePixelRatioF()), GLsizei(height * devicePixelRatioF()));
    glClearColor((m_clearColour & 0xFF) / 255.0f, ((m_clearColour >> 8) & 0xFF) / 255.0f,
                 ((m_clearColour >> 16) & 0xFF) / 255.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glMatrixMode(GL_PROJECTION);
    LoadMatrix(Camera().Projection());
    glMatrixMode(GL_MODELVIEW);
    LoadMatrix(Camera().ModelView());
}

void z3kGraphicsView::CopyImage(const z3kImageBuffer& image, const z3kImageRect& wanted)
{
    if (image.pixels.empty())
        return;
    const z3kImageRect rect = wanted.IsEmpty() ? z3kImageRect{0, 0, image.width, image.height} : wanted;
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, image.width, 0.0, image.height, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glTranslated(0.375, 0.375, 0.0);
    glDisable(GL_BLEND);
    // The rectangle straight out of the image: rows bottom-up, as GL reads them.
    glPixelZoom(GLfloat(devicePixelRatioF()), GLfloat(devicePixelRatioF()));
    glPixelStorei(GL_UNPACK_ROW_LENGTH, image.width);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, rect.x0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, image.height - rect.y1);
    glRasterPos2i(rect.x0, image.height - rect.y1);
    glDrawPixels(rect.x1 - rect.x0, rect.y1 - rect.y0, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelZoom(1.0f, 1.0f);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

void z3kGraphicsView::DrawStrip(const std::vector<gePoint3>& points, uint32_t colour)
{
    SetColour(colour);
    glBegin(GL_LINE_STRIP);
    for (const gePoint3& point : points)
        glVertex3d(point.x, point.y, point.z);
    glEnd();
}

void z3kGraphicsView::DrawOverlayImage(int left, int top)
{
    const double width = std::max(Camera().Width(), 1);
    const double height = std::max(Camera().Height(), 1);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glRasterPos2d(2.0 * left / width - 1.0, 2.0 * (1.0 - (top + kOverlayHeight) / height) - 1.0);
    glPixelZoom(GLfloat(devicePixelRatioF()), GLfloat(devicePixelRatioF()));
    glDrawPixels(kOverlayWidth, kOverlayHeight, GL_RGBA, GL_UNSIGNED_BYTE, m_overlayPixels.data());
    glPixelZoom(1.0f, 1.0f);
    glDisable(GL_BLEND);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

bool z3kGraphicsView::ReadBackBuffer(std::vector<uint8_t>& rgb)
{
    const int width = Camera().Width();
    const int height = Camera().Height();
    if (width <= 0 || height <= 0)
        return false;
    rgb.assign(size_t(width) * size_t(height) * 3, 0);
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return glGetError() == GL_NO_ERROR;
}

void z3kGraphicsView::ReportSaveFailure(const std::string& path)
{
    // Not from inside the paint: the box would run its own event loop there.
    QTimer::singleShot(0, this, [path] { showPlainMessage(appString(IDS_SAVE_IMAGE_FAILED, {path})); });
}

void z3kGraphicsView::ShowStatusPoint(const gePoint3& point)
{
    if (statusPoint)
        statusPoint(point);
}

void z3kGraphicsView::ClearStatusPoint()
{
    if (statusPoint)
        statusPoint(std::nullopt);
}

bool z3kGraphicsView::IsShiftAndCtrlHeld() const
{
    const Qt::KeyboardModifiers modifiers = QGuiApplication::queryKeyboardModifiers();
    return (modifiers & Qt::ShiftModifier) && (modifiers & Qt::ControlModifier);
}

unsigned z3kGraphicsView::FlagsOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) const
{
    unsigned flags = 0;
    if (buttons & Qt::LeftButton)
        flags |= z3kLeftButton;
    if (buttons & Qt::RightButton)
        flags |= z3kRightButton;
    if (buttons & Qt::MiddleButton)
        flags |= z3kMiddleButton;
    if (modifiers & Qt::ShiftModifier)
        flags |= z3kShiftKey;
    if (modifiers & Qt::ControlModifier)
        flags |= z3kControlKey;
    return flags;
}

void z3kGraphicsView::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    const unsigned flags = FlagsOf(event->buttons(), event->modifiers());
    if (event->button() == Qt::LeftButton)
        OnLeftButtonDown(flags, p.x(), p.y());
    else if (event->button() == Qt::RightButton)
        OnRightButtonDown(flags, p.x(), p.y());
    else if (event->button() == Qt::MiddleButton)
        OnMiddleButtonDown(flags, p.x(), p.y());
}

void z3kGraphicsView::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    const unsigned flags = FlagsOf(event->buttons(), event->modifiers());
    if (event->button() == Qt::LeftButton)
        OnLeftButtonUp(flags, p.x(), p.y());
    else if (event->button() == Qt::RightButton)
        OnRightButtonUp(flags, p.x(), p.y());
    else if (event->button() == Qt::MiddleButton)
        OnMiddleButtonUp(flags, p.x(), p.y());
}

void z3kGraphicsView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    OnMouseMove(FlagsOf(event->buttons(), event->modifiers()), p.x(), p.y());
}

void z3kGraphicsView::wheelEvent(QWheelEvent* event)
{
    OnMouseWheel(FlagsOf(event->buttons(), event->modifiers()), event->angleDelta().y());
    event->accept();
}
