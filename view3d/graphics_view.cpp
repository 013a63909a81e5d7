/*
 * Shows a 3D view in a Qt widget by one of two presenters: OpenGL in a child widget that fills the
 * view, or a QPainter and direct pixel writes into a QImage. The constructor settles which one. A
 * repaint reaches Paint() through the child's paintGL or through PaintFrame, and the drawing calls
 * made during it take their raster branch when m_painter is set, which PaintFrame does only for
 * the length of that call. Both branches take size and matrices from Camera(), so they must agree
 * on geometry. Mouse events are turned into button and key flags and handed to the view's own
 * handlers.
 */
#include "view3d/graphics_view.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <dlfcn.h>
#include <link.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cstring>

#include "generated/string_ids.h"
#include "platform/message_service.h"
#include "platform/string_table.h"
#include "platform/worker_threads.h"

namespace {
// Replaces the matrix of whichever mode is current, so the caller selects projection or modelview
// first. GL reads the sixteen values column by column, hence the reordering.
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
    // Finds only modules loaded at this moment, which is why both callers run it while their
    // context still exists.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const char* name = info->dlpi_name;
            if (name != nullptr && (std::strstr(name, "_dri.so") != nullptr || std::strstr(name, "gallium") != nullptr ||
                                    std::strstr(name, "libLLVM") != nullptr)) {
                // Only what is loaded already: takes a reference that never goes.
                dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            }
            // Zero lets the walk go on to the next module; any other value would end it here.
            return 0;
        },
        nullptr);
#endif
}

// Interpolates w with the other coordinates. Cutting before the perspective divide keeps the new
// end point on the segment's true line.
gePoint4 Lerp(const gePoint4& a, const gePoint4& b, double t)
{
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
}

// Liang-Barsky against the planes of clip space: the near and far ones,
// -w <= z <= w, as GL clips, and at the sides a band twice the window's
// size, -2w <= x, y <= 2w, within which the painter clips to whole pixels as
// GL does. Narrows [enter, leave] to the part of the segment inside; false
// when none is.
bool ClipToVolume(const gePoint4& a, const gePoint4& b, double& enter, double& leave)
{
    // The z planes alone demand -w <= z <= w, which implies w >= 0, so parts behind the eye are
    // gone before DrawStrip divides by w.
    constexpr double kSideBand = 2.0;
    for (int axis = 0; axis < 3; ++axis) {
        const double band = axis == 2 ? 1.0 : kSideBand;
        for (const double side : {1.0, -1.0}) {
            // Inside where band * w - side * coordinate >= 0.
            const double da = band * a.w - side * a[axis];
            const double db = band * b.w - side * b[axis];
            // Both ends lie beyond the same plane, so the whole segment does.
            if (da < 0.0 && db < 0.0)
                return false;
            if (da >= 0.0 && db >= 0.0)
                continue;
            // The signs of da and db differ here, so the divisor is not zero. With w = 1 at both
            // ends and x running from 0 to 4, side 1 gives da = 2 and db = -2, so t = 0.5 and
            // leave drops to 0.5, the point x = 2 on the band's edge.
            const double t = da / (da - db);
            if (da < 0.0)
                enter = std::max(enter, t);
            else
                leave = std::min(leave, t);
            // The segment leaves through one plane before it enters through another: it passes a
            // corner of the volume without touching the inside.
            if (enter > leave)
                return false;
        }
    }
    return true;
}

// Colours are packed with red in the lowest byte, so 0x0000FF is pure red. The top byte is ignored
// and the colour is drawn opaque.
void SetColour(uint32_t colour)
{
    glColor4ub(GLubyte(colour & 0xFF), GLubyte((colour >> 8) & 0xFF), GLubyte((colour >> 16) & 0xFF), 255);
}
}  // namespace

// The GL presenter's surface: a child filling the view. Mouse input goes
// through it to the view.
class z3kGraphicsView::GlSurface : public QOpenGLWidget {
public:
    explicit GlSurface(z3kGraphicsView* view) : QOpenGLWidget(view), m_view(view)
    {
        // Has to be set before the widget is first shown, because its context is then created from
        // this format.
        setFormat(RequiredFormat());
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void initializeGL() override { m_view->InitialiseGl(); }
    void resizeGL(int width, int height) override { m_view->ResizeGl(width, height); }
    void paintGL() override { m_view->PaintGl(); }

private:
    // Not owned: the view is this widget's Qt parent and deletes it.
    z3kGraphicsView* m_view;
};

z3kGraphicsView::z3kGraphicsView(QWidget* parent, Presenter presenter) : QWidget(parent)
{
    // Without tracking, Qt would send move events only while a button is down.
    setMouseTracking(true);
    setCursor(Qt::ArrowCursor);
    m_clearColour = z3kViewSettingsOf().backgroundTop;
    // A forced GL presenter needs no probe, as InitialiseGl reads the name from the real context.
    if (presenter != Presenter::Gl)
        m_renderer = ProbeRendererName();
    // An empty name means that no context could be made, so Automatic falls back to the raster
    // presenter then as well as for a software renderer.
    if (presenter == Presenter::Automatic)
        presenter = m_renderer.isEmpty() || IsSoftwareRendererName(m_renderer) ? Presenter::Raster : Presenter::Gl;
    m_presenter = presenter;
    const QImage overlay = OverlayPicture();
    if (m_presenter == Presenter::Gl) {
        // glDrawPixels takes rows from the bottom up, so the picture is flipped once here. At four
        // bytes a pixel the rows have no padding, and the whole buffer can be copied in one piece.
        const QImage rows = overlay.convertToFormat(QImage::Format_RGBA8888).mirrored();
        m_overlayPixels.assign(rows.constBits(), rows.constBits() + rows.sizeInBytes());
        m_surface = new GlSurface(this);
        m_surface->setGeometry(rect());
    } else {
        m_overlay = overlay.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // Every pixel is drawn each paint.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
    }
}

z3kGraphicsView::~z3kGraphicsView() = default;

QSurfaceFormat z3kGraphicsView::RequiredFormat()
{
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    // The drawing uses the matrix stack, glBegin and glDrawPixels, which a core profile does not
    // have.
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    format.setAlphaBufferSize(8);
    format.setDepthBufferSize(16);
    return format;
}

// Makes a throwaway context on an offscreen surface just to read the renderer's name; the answer
// is empty when any step fails.
QString z3kGraphicsView::ProbeRendererName()
{
    QOpenGLContext context;
    context.setFormat(RequiredFormat());
    if (!context.create())
        return {};
    QOffscreenSurface surface;
    // Takes the format the context really got, which may differ from the one asked for; the two
    // must match for makeCurrent.
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return {};
    const GLubyte* name = glGetString(GL_RENDERER);
    // The string belongs to the driver, so it is copied before the context is released.
    const QString result = name != nullptr ? QString::fromLatin1(reinterpret_cast<const char*>(name)) : QString();
    KeepGlDriversLoaded();
    context.doneCurrent();
    return result;
}

// Matches any part of the name, ignoring case. An empty name yields false, so the constructor
// tests for that case separately.
bool z3kGraphicsView::IsSoftwareRendererName(const QString& name)
{
    const QString lower = name.toLower();
    return lower.contains("llvmpipe") || lower.contains("softpipe") || lower.contains("software");
}

QImage z3kGraphicsView::OverlayPicture()
{
    // Three buttons: zoom to fit (a box with corners), iso (a cube), plan (a square).
    QImage picture(kOverlayWidth, kOverlayHeight, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // A width that does not divide by three leaves its remainder transparent at the right edge.
    const int button = kOverlayWidth / 3;
    for (int i = 0; i < 3; ++i) {
        // Each frame is inset by 1.5 pixels on all sides, which leaves a gap of 3 pixels between
        // neighbouring buttons.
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
            // Corners in the order back, right, front, left. The lines below drop 8 pixels from
            // right, front and left, and then join the lower ends.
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

// With a forced GL presenter the name is still empty until InitialiseGl has run, and the answer is
// false until then.
bool z3kGraphicsView::IsSoftwareRenderer() const
{
    return m_presenter == Presenter::Raster || IsSoftwareRendererName(m_renderer);
}

// The raster presenter needs no context; the GL one can paint only after InitialiseGl has received
// a version string.
bool z3kGraphicsView::CanPaint() const
{
    return m_presenter == Presenter::Raster || m_contextUsable;
}

void z3kGraphicsView::SetFrameTitle(const QString& title)
{
    setWindowTitle(title);
    if (QWidget* frame = parentWidget())
        frame->setWindowTitle(title);
}

void z3kGraphicsView::RenewSurface()
{
    // Without a context there is nothing to renew: the surface makes its first one when it is
    // shown.
    if (m_surface == nullptr || m_surface->context() == nullptr || isHidden())
        return;
    // The widget's own reply to a change of window: the context and buffer
    // go, a new context sharing with the window's is made, initializeGL runs
    // and the view is painted again.
    QEvent windowChange(QEvent::WindowChangeInternal);
    // sendEvent delivers before it returns, so the event may live on the stack.
    QCoreApplication::sendEvent(m_surface, &windowChange);
    m_surface->update();
}

QImage z3kGraphicsView::grabFramebuffer()
{
    if (m_surface != nullptr)
        return m_surface->grabFramebuffer();
    // Renders the current scene at once instead of returning the last frame, then schedules the
    // window to catch up. The image stays null while the camera has no size.
    PaintFrame();
    update();
    return m_frame;
}

void z3kGraphicsView::RequestRepaint()
{
    // update() only schedules a paint, so several requests made before the event loop runs end in
    // a single one.
    if (m_surface != nullptr)
        m_surface->update();
    else
        update();
}

void z3kGraphicsView::InitialiseGl()
{
    // Runs for every new context, also after RenewSurface, so m_contextUsable is decided afresh
    // each time.
    const QOpenGLContext* current = m_surface->context();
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
    QWidget::showEvent(event);
    if (m_surface == nullptr)
        return;
    // The context is made when the surface is first shown; without one the
    // view says so once and paints nothing.
    QTimer::singleShot(0, this, [this] {
        // The zero timer fires once the event loop is back, after the surface has had its chance
        // to create a context. Passing the view as receiver drops the call if the view is deleted
        // first.
        if (m_contextUsable || m_failureShown || !isVisible())
            return;
        if (m_surface->context() != nullptr && m_surface->context()->isValid())
            return;
        m_failureShown = true;
        showPlainMessage(appString(IDS_OPENGL_LOAD_FAILED));
    });
}

void z3kGraphicsView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_surface != nullptr)
        m_surface->setGeometry(rect());  // resizeGL follows
    else if (!size().isEmpty())
        // As the GL surface does: a view shrunk to nothing while its tab is
        // in the back keeps its camera, so the user's zoom outlives the tabs.
        Resize(width(), height());
}

void z3kGraphicsView::ResizeGl(int width, int height)
{
    Resize(width, height);
}

void z3kGraphicsView::PaintGl()
{
    if (!m_contextUsable)
        return;
    Paint();
}

void z3kGraphicsView::PaintFrame()
{
    // The frame follows the camera's size, not the widget's. With an empty size the previous frame
    // is left as it was.
    const int width = std::max(Camera().Width(), 0);
    const int height = std::max(Camera().Height(), 0);
    if (width == 0 || height == 0)
        return;
    if (m_frame.width() != width || m_frame.height() != height)
        m_frame = QImage(width, height, QImage::Format_RGB32);
    // bits() detaches m_frame from copies that callers of grabFramebuffer still hold, so their
    // picture is not overwritten. CopyImage writes through this pointer, which is valid only until
    // Paint returns.
    m_frameBits = m_frame.bits();
    QPainter painter(&m_frame);
    m_painter = &painter;
    Paint();
    // The painter is a local object. Clearing the pointer keeps later calls from using it after it
    // is gone.
    m_painter = nullptr;
    m_frameBits = nullptr;
}

void z3kGraphicsView::paintEvent(QPaintEvent*)
{
    // The child surface covers the view and paints itself.
    if (m_surface != nullptr)
        return;
    PaintFrame();
    QPainter painter(this);
    if (m_frame.isNull()) {
        // Nothing to draw yet: the opaque widget shows its clear colour.
        painter.fillRect(rect(), QColor(int(m_clearColour & 0xFF), int((m_clearColour >> 8) & 0xFF),
                                        int((m_clearColour >> 16) & 0xFF)));
        return;
    }
    painter.drawImage(0, 0, m_frame);
}

// The stored colour is what counts: BeginScene applies it at the start of each frame in either
// presenter.
void z3kGraphicsView::SetClearColour(uint32_t colour)
{
    m_clearColour = colour;
    if (m_surface == nullptr || !m_contextUsable || m_surface->context() == nullptr)
        return;
    m_surface->makeCurrent();
    glClearColor((colour & 0xFF) / 255.0f, ((colour >> 8) & 0xFF) / 255.0f, ((colour >> 16) & 0xFF) / 255.0f, 0.0f);
    m_surface->doneCurrent();
}

void z3kGraphicsView::BeginScene()
{
    if (m_painter != nullptr) {
        m_frame.fill(QColor(int(m_clearColour & 0xFF), int((m_clearColour >> 8) & 0xFF), int((m_clearColour >> 16) & 0xFF)));
        return;
    }
    const int width = Camera().Width();
    const int height = Camera().Height();
    // The camera counts logical pixels but the viewport takes device pixels: a width of 800 at a
    // ratio of 1.5 gives 1200.
    const double ratio = m_surface->devicePixelRatioF();
    glViewport(0, 0, GLsizei(width * ratio), GLsizei(height * ratio));
    glClearColor((m_clearColour & 0xFF) / 255.0f, ((m_clearColour >> 8) & 0xFF) / 255.0f,
                 ((m_clearColour >> 16) & 0xFF) / 255.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // With the depth test off, what is drawn later covers what was drawn before, so the order of
    // the drawing calls matters.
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
    // An empty rectangle stands for the whole image.
    const z3kImageRect rect = wanted.IsEmpty() ? z3kImageRect{0, 0, image.width, image.height} : wanted;
    if (m_painter != nullptr) {
        // Straight into the frame's pixels: rows turned top-down, red and
        // blue swapped into the frame's 0xFFRRGGBB words.
        const int x0 = std::max(rect.x0, 0);
        const int y0 = std::max(rect.y0, 0);
        const int x1 = std::min({rect.x1, image.width, m_frame.width()});
        const int y1 = std::min({rect.y1, image.height, m_frame.height()});
        if (x1 <= x0 || y1 <= y0)
            return;
        const qsizetype frameStride = m_frame.bytesPerLine();
        uchar* frameBits = m_frameBits;
        // Rows are disjoint: bands of them on the worker threads.
        constexpr int kPixelsPerBand = 64 * 1024;
        // The second argument aims at 65536 pixels a band: a rectangle 1024 wide gives 64 rows,
        // and one wider than 65536 still gives 1.
        utParallelFor(y1 - y0, std::max(1, kPixelsPerBand / (x1 - x0)), [&](int first, int last) {
            for (int y = y0 + first; y < y0 + last; ++y) {
                const uint8_t* source = image.PixelAtWindow(x0, y);
                auto* target = reinterpret_cast<uint32_t*>(frameBits + y * frameStride) + x0;
                // Source bytes 0x10, 0x20, 0x30 become 0xFF102030. The fourth source byte is
                // skipped and the result is opaque.
                for (int x = 0; x < x1 - x0; ++x, source += 4)
                    target[x] =
                        0xFF000000u | uint32_t(source[0]) << 16 | uint32_t(source[1]) << 8 | uint32_t(source[2]);
            }
        });
        return;
    }
    const GLfloat ratio = GLfloat(m_surface->devicePixelRatioF());
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // One unit is one image pixel with y pointing up, so the raster position below can be given in
    // pixels.
    glOrtho(0.0, image.width, 0.0, image.height, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // Moves the raster position off the pixel boundary, where rounding could shift the picture by
    // one pixel.
    glTranslated(0.375, 0.375, 0.0);
    glDisable(GL_BLEND);
    // The rectangle straight out of the image: rows bottom-up, as GL reads them.
    glPixelZoom(ratio, ratio);
    // The row length tells GL the full image width, so that it steps over the pixels beside the
    // rectangle.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, image.width);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, rect.x0);
    // The rectangle counts rows from the top, the image from the bottom. In an image 100 high,
    // rows 20 to 30 skip 70 rows and start at y = 70, filling up to y = 80.
    glPixelStorei(GL_UNPACK_SKIP_ROWS, image.height - rect.y1);
    glRasterPos2i(rect.x0, image.height - rect.y1);
    glDrawPixels(rect.x1 - rect.x0, rect.y1 - rect.y0, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
    // DrawOverlayImage reads its own pixels from the start with tight rows, so the settings made
    // for this rectangle must not remain.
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
    if (m_painter == nullptr) {
        SetColour(colour);
        glBegin(GL_LINE_STRIP);
        for (const gePoint3& point : points)
            glVertex3d(point.x, point.y, point.z);
        glEnd();
        return;
    }
    // One point makes no line, and points[0] below needs a list that is not empty.
    if (points.size() < 2)
        return;
    // As GL draws it: each segment clipped to the viewing volume, then to
    // pixels. Pixel centres sit at whole painter coordinates in aliased drawing.
    const geMatrix4 toClip = Camera().Projection() * Camera().ModelView();
    const double width = Camera().Width();
    const double height = Camera().Height();
    // Divides by w and maps -1..1 to pixels, with y turned downwards. In a view 800 wide, -1
    // becomes -0.5 and 1 becomes 799.5.
    const auto toPainter = [&](const gePoint4& clip) {
        return QPointF((clip.x / clip.w + 1.0) * 0.5 * width - 0.5, height - (clip.y / clip.w + 1.0) * 0.5 * height - 0.5);
    };
    m_painter->setRenderHint(QPainter::Antialiasing, false);
    // A pen of width 0 is cosmetic: one pixel wide whatever the transform.
    m_painter->setPen(QPen(QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF)), 0));
    // Collects the connected visible points, so that an unbroken stretch of the strip is drawn as
    // one polyline.
    QPolygonF run;
    const auto flush = [&] {
        if (run.size() >= 2)
            m_painter->drawPolyline(run);
        run.clear();
    };
    gePoint4 from = toClip * gePoint4(points[0]);
    for (size_t i = 1; i < points.size(); ++i) {
        const gePoint4 to = toClip * gePoint4(points[i]);
        double enter = 0.0;
        double leave = 1.0;
        if (ClipToVolume(from, to, enter, leave)) {
            const gePoint4 a = Lerp(from, to, enter);
            const gePoint4 b = Lerp(from, to, leave);
            // A new run starts when the segment comes in from outside or nothing is pending.
            // Otherwise its start is already the last point of the run.
            if (enter > 0.0 || run.isEmpty()) {
                flush();
                run.append(toPainter(a));
            }
            run.append(toPainter(b));
            // The strip goes outside here. Ending the run keeps the next visible part from being
            // joined to this one straight across the gap.
            if (leave < 1.0)
                flush();
        } else {
            flush();
        }
        // Carries the transformed point over, so each point is multiplied by the matrix once.
        from = to;
    }
    flush();
}

void z3kGraphicsView::DrawOverlayImage(int left, int top)
{
    if (m_painter != nullptr) {
        m_painter->drawImage(left, top, m_overlay);
        return;
    }
    // At least 1, as both values are divisors below.
    const double width = std::max(Camera().Width(), 1);
    const double height = std::max(Camera().Height(), 1);
    const GLfloat ratio = GLfloat(m_surface->devicePixelRatioF());
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glEnable(GL_BLEND);
    // The GL copy of the overlay holds plain alpha, so the colour is multiplied by it here; the
    // raster copy is premultiplied instead.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // With identity matrices the position runs from -1 to 1 and names the picture's lower left
    // corner, hence top + kOverlayHeight. In a view 400 wide, left = 100 gives -0.5. GL draws
    // nothing at all when this point falls outside the window.
    glRasterPos2d(2.0 * left / width - 1.0, 2.0 * (1.0 - (top + kOverlayHeight) / height) - 1.0);
    glPixelZoom(ratio, ratio);
    glDrawPixels(kOverlayWidth, kOverlayHeight, GL_RGBA, GL_UNSIGNED_BYTE, m_overlayPixels.data());
    glPixelZoom(1.0f, 1.0f);
    glDisable(GL_BLEND);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

// Fills rgb with three bytes a pixel, the bottom row first, in both presenters. It has to be
// called from inside Paint, when m_painter is set or the GL context is current.
bool z3kGraphicsView::ReadBackBuffer(std::vector<uint8_t>& rgb)
{
    const int width = Camera().Width();
    const int height = Camera().Height();
    if (width <= 0 || height <= 0)
        return false;
    rgb.assign(size_t(width) * size_t(height) * 3, 0);
    if (m_painter != nullptr) {
        // The camera has been resized since the frame was made, so the pixels would not fit the
        // size the caller expects.
        if (m_frame.width() != width || m_frame.height() != height)
            return false;
        uint8_t* out = rgb.data();
        // Starts at the last scan line to give the same row order as glReadPixels.
        for (int row = height - 1; row >= 0; --row) {
            const auto* line = reinterpret_cast<const uint32_t*>(m_frame.constScanLine(row));
            for (int x = 0; x < width; ++x) {
                *out++ = uint8_t(line[x] >> 16);
                *out++ = uint8_t(line[x] >> 8);
                *out++ = uint8_t(line[x]);
            }
        }
        return true;
    }
    glFinish();
    // The buffer has no row padding. At a width of 5 a row takes 15 bytes; GL's default alignment
    // of 4 would write 16 and run past the end.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    // An error that was recorded earlier and not yet fetched also makes this false.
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
    // The same callback with no value tells the listener that there is no point to show.
    if (statusPoint)
        statusPoint(std::nullopt);
}

bool z3kGraphicsView::IsShiftAndCtrlHeld() const
{
    // Asks for the keys held right now, not those recorded with the last event Qt handled.
    const Qt::KeyboardModifiers modifiers = QGuiApplication::queryKeyboardModifiers();
    return (modifiers & Qt::ShiftModifier) && (modifiers & Qt::ControlModifier);
}

// Translates Qt's states into the bits the view's handlers take. Buttons other than these three
// and other modifier keys are dropped.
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
    // button() is the one that caused the event and picks the handler; the flags list all those
    // held, this one included.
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
    // The released button is no longer in buttons(): letting go of the left one with Ctrl down
    // passes z3kControlKey alone.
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
    // Moves arrive with no button down too, as the constructor turns mouse tracking on.
    OnMouseMove(FlagsOf(event->buttons(), event->modifiers()), p.x(), p.y());
}

void z3kGraphicsView::wheelEvent(QWheelEvent* event)
{
    // Qt gives the angle in eighths of a degree, so one notch of a common wheel is 120, positive
    // when turned away from the user.
    OnMouseWheel(FlagsOf(event->buttons(), event->modifiers()), event->angleDelta().y());
    // Keeps the event from going on to the parent widget, which might scroll as well.
    event->accept();
}
