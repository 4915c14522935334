// tessaro-render's pictures against what the windows show for the same view.
#include "group_assistant/group_window.h"
#include "layout/main_layout.h"
#include "render/mesh_picture.h"
#include "render/panel_mapping.h"
#include "render/raster.h"
#include "support/window_fixture.h"
#include "view3d/view3d_window.h"

#include <QClipboard>
#include <QTest>

#include <algorithm>
#include <sstream>
#include <vector>

namespace {

// Two groups, the second reaching back into the first's vertex table, with a
// coordinate far outside the default view.
const char* const kTwoGroups = "GEOM 4 3;left\n-60 0 5\n-40 20 0\n-50 -30 10\n-20 -10 -15\n0 1 2\n1 2 3\n3 0 1\n"
                               "GEOM 3 2;right\n40 0 0\n60 20 -20\n50 -30 -10\n0 1 2\n2 4 0\n";

// Two rings of many triangles each, for pictures with more than a few segments.
std::string rings()
{
    std::ostringstream out;
    // Each ring has 80 vertices and 80 triangles, two of each per step, which is what the GEOM
    // header announces.
    constexpr int kSteps = 40;
    for (const double lift : {0.0, 45.0}) {
        out << "GEOM " << 2 * kSteps << " " << 2 * kSteps << "\n";
        // Each step writes an inner and then an outer vertex, so step i owns the indices 2i and 2i
        // + 1. The triangles below depend on that order.
        for (int i = 0; i < kSteps; ++i) {
            const double a = i * 6.283185307179586 / kSteps;
            out << 90 * std::cos(a) << " " << 70 * std::sin(a) << " " << lift + 30 * std::sin(2 * a) << "\n";
            out << 120 * std::cos(a) << " " << 95 * std::sin(a) << " " << lift - 25 * std::cos(3 * a) << "\n";
        }
        for (int i = 0; i < kSteps; ++i) {
            // The remainder closes the ring. Step 0 has n = 2 and writes 0 3 1 and 2 0 3; step 39
            // has n = 0 and writes 78 1 79 and 0 78 1, joining the last pair of vertices to the
            // first.
            const int n = 2 * ((i + 1) % kSteps);
            out << 2 * i << " " << n + 1 << " " << 2 * i + 1 << "\n" << n << " " << 2 * i << " " << n + 1 << "\n";
        }
    }
    return out.str();
}

// Bringing both sides to one format without transparency makes a pixel comparison depend on colour
// alone.
QImage rgb(const QImage& image) { return image.convertToFormat(QImage::Format_RGB32); }

// Where two images differ, for a readable failure; empty when they agree.
// Pixels inside `hidden` (in the images' own coordinates) are not compared.
std::string difference(const QImage& a, const QImage& b, const std::vector<QRect>& hidden = {})
{
    // Besides reporting the mismatch, this keeps the loops below inside both images, as they run
    // over the size of the first.
    if (a.size() != b.size())
        return "sizes differ";
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const bool covered = std::any_of(hidden.begin(), hidden.end(), [&](const QRect& r) {
                return r.contains(x, y);
            });
            if (!covered && a.pixel(x, y) != b.pixel(x, y))
                return "first at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
        }
    return {};
}

// The pan fields are signed counts of button presses, a negative one pressing the opposite button.
// A group below 0 means that none is selected; 0 is a real group.
struct ProjectionCase {
    const char* name;
    picture::View view;
    int zoom;
    int up, right;
    std::int64_t group;
    QSize outer;
};

class MeshPictureTest : public WindowTest {};

// Each case sets up the window by clicks, describes the same view in a Request, and compares the
// three grabbed panels with the matching cut-outs of the rendered image.
TEST_F(MeshPictureTest, ProjectionsMatchThePanelsPixelForPixel)
{
    const std::string meshes[] = {kTwoGroups, rings()};
    const ProjectionCase cases[] = {
        {"wireframe", picture::View::Wireframe, 1, 0, 0, -1, QSize(421, 489)},
        {"points", picture::View::Points, 2, 0, 0, -1, QSize(421, 489)},
        {"wireframe zoomed and panned", picture::View::Wireframe, 3, 2, -3, -1, QSize(640, 560)},
        {"group in green", picture::View::Wireframe, 2, -1, 1, 1, QSize(500, 600)},
        {"points with a group", picture::View::Points, 1, 0, 0, 0, QSize(421, 489)},
    };
    for (const std::string& content : meshes) {
        TempMesh file(content);
        for (const ProjectionCase& c : cases) {
            SCOPED_TRACE(c.name);
            openWith(file);
            resizeOuter(c.outer);
            setZoom(c.zoom);
            // A pan of up 2 and right -3 becomes two presses of cmdUp and three of cmdLeft.
            for (int i = 0; i < std::abs(c.up); ++i)
                click(c.up > 0 ? "cmdUp" : "cmdDown");
            for (int i = 0; i < std::abs(c.right); ++i)
                click(c.right > 0 ? "cmdRight" : "cmdLeft");
            click(c.view == picture::View::Points ? "cmdShow" : "cmdQuick");
            // The group goes through its own window in a fixed order: fetch the list, select the
            // row, then display it.
            if (c.group >= 0) {
                click("cmdGroup");
                auto* groups = topLevel<GroupWindow>("frmGroups");
                ASSERT_NE(groups, nullptr);
                groups->findChild<QPushButton*>("cmdGetList")->click();
                ASSERT_TRUE(selectGroup(groups, int(c.group)));
                groups->findChild<QPushButton*>("cmdDisplay")->click();
            }
            // Lets pending repaints and dialogs happen before the messages are checked and the
            // panels are grabbed.
            QApplication::processEvents();
            ASSERT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join("; ").toStdString();

            picture::Request request;
            request.view = c.view;
            request.zoom = c.zoom;
            request.up = c.up;
            request.right = c.right;
            request.group = c.group;
            // The size is read back from the window instead of taken from the case, so that both
            // sides are laid out for the size the window really has.
            const QSize outer = viewer->frameGeometry().size();
            request.width = outer.width();
            request.height = outer.height();
            const picture::Outcome out = picture::render(file.path(), request);
            ASSERT_FALSE(out.fault);
            // The rectangles come in the order of the names below; index i has to mean the same
            // panel in both arrays.
            const std::array<QRect, 3> rects = picture::panelRects(outer);
            const char* const names[] = {"pic12", "pic23", "pic13"};
            for (int i = 0; i < 3; ++i) {
                SCOPED_TRACE(names[i]);
                const QImage shown = rgb(panel(names[i])->grab().toImage());
                const QImage drawn = rgb(out.image.copy(rects[i]));
                EXPECT_EQ(rects[i], panel(names[i])->geometry());
                // At some sizes the panels overlap by a pixel; a later panel lies on top, in both.
                std::vector<QRect> later;
                // The covering panels are shifted into the coordinates of panel i, because both
                // compared images start at its top left corner. The last panel has none above it
                // and is compared in full.
                for (int j = i + 1; j < 3; ++j)
                    later.push_back(rects[j].translated(-rects[i].topLeft()));
                EXPECT_EQ(difference(shown, drawn, later), "");
            }
            viewer.reset();
        }
    }
}

TEST_F(MeshPictureTest, TheObliqueViewMatchesThe3dSurface)
{
    TempMesh file(rings());
    // The sliders take the same whole numbers as the request, so the conversion to factors is
    // tested on both sides too.
    const struct {
        int pitch, yaw, zoom;
    } views[] = {{0, 0, 1}, {4, -7, 1}, {10, 10, 2}};
    for (const auto& v : views) {
        SCOPED_TRACE(std::to_string(v.pitch) + " " + std::to_string(v.yaw));
        openWith(file);
        setZoom(v.zoom);
        click("cmd3d");
        auto* view = topLevel<View3DWindow>("frm3d");
        ASSERT_NE(view, nullptr);
        view->findChild<QSlider*>("Slider1")->setValue(v.pitch);
        view->findChild<QSlider*>("Slider2")->setValue(v.yaw);
        // The window is still used after this press, so cmdClose must leave it alive and cmdDraw
        // working.
        view->findChild<QPushButton*>("cmdClose")->click();
        view->findChild<QPushButton*>("cmdDraw")->click();
        QApplication::processEvents();

        // No width or height is set for this view; if the rendered image had another size than the
        // surface, the comparison would report it.
        picture::Request request;
        request.view = picture::View::Oblique;
        request.zoom = v.zoom;
        request.pitch = v.pitch;
        request.yaw = v.yaw;
        const picture::Outcome out = picture::render(file.path(), request);
        ASSERT_FALSE(out.fault);
        // The surface's own picture: its focus mark is no part of it.
        const QImage shown = rgb(view->findChild<DrawingSurface*>("pic3D")->picture());
        EXPECT_EQ(difference(shown, rgb(out.image)), "");
        viewer.reset();
        settle();
    }
}

TEST_F(MeshPictureTest, FitPutsAFarMeshInsideEveryPanel)
{
    // Coordinates around 8000: outside every panel at zoom 1.
    const float v[4][3] = {{8000, 7900, 8050}, {8100, 7850, 8120}, {8030, 8010, 7990}, {7950, 7930, 8090}};
    std::ostringstream text;
    text << "GEOM 4 2\n";
    for (const auto& p : v)
        text << p[0] << " " << p[1] << " " << p[2] << "\n";
    text << "0 1 2\n2 3 0\n";
    TempMesh file(text.str());
    // One size is taller than wide and the other wider than tall, so the fit is tried with
    // differently shaped panels.
    for (const QSize size : {QSize(441, 577), QSize(1200, 700)}) {
        picture::Request request;
        request.fit = true;
        request.width = size.width();
        request.height = size.height();
        const picture::Outcome out = picture::render(file.path(), request);
        ASSERT_FALSE(out.fault);
        EXPECT_TRUE(out.fits);
        // The layout works in twips, 15 to a pixel: a width of 441 pixels is passed as 6615.
        const MainLayout L = computeMainLayout(size.width() * 15.0, size.height() * 15.0);
        // Rebuilt from the pan and zoom that the fit returned, so the bounds are tested on the
        // numbers themselves and not only on the drawn pixels.
        const PanelMapping m{L.centreX, L.centreY, out.right, out.up, out.zoom};
        for (const auto& p : v) {
            // The three pairs are the planes of the panels: X with Y, Y with Z, and X with Z.
            const float planes[3][2] = {{p[0], p[1]}, {p[1], p[2]}, {p[0], p[2]}};
            for (const auto& [h, vert] : planes) {
                EXPECT_GE(m.x(h), 0);
                EXPECT_LT(m.x(h), L.b);
                EXPECT_GE(m.y(vert), 0);
                EXPECT_LT(m.y(vert), L.a);
            }
        }
        // Filled, not merely inside: one more zoom step would overflow a panel.
        const double hSpan = 8100 - 7850.0, vSpan = 8120 - 7850.0;
        // X and Y share the horizontal direction and span 250 units, Y and Z the vertical one and
        // span 270. One overflow is enough, because the tighter direction limits the zoom for all
        // panels.
        EXPECT_TRUE(hSpan * (out.zoom + 1) > 0.92 * L.b || vSpan * (out.zoom + 1) > 0.92 * L.a);
        // The drawing agrees: the first vertex's segment is inked where the mapping puts it.
        const QRect xy = picture::panelRects(size)[0];
        // The mapping counts from the panel's own corner, so the panel's position is added before
        // the whole image is read.
        const QPoint at(raster::pixelIndex(m.x(v[0][0])), raster::pixelIndex(m.y(v[0][1])));
        EXPECT_EQ(out.image.pixel(xy.topLeft() + at), qRgb(0, 0, 0));
    }
}

TEST_F(MeshPictureTest, CtrlCCopiesWhatTheWindowsShow)
{
    TempMesh file(rings());
    openWith(file);
    click("cmdQuick");
    // Qt ties key shortcuts to the active window, so the window is activated, and the events are
    // processed, before the key is sent.
    viewer->activateWindow();
    QApplication::processEvents();
    // With the clipboard emptied, a copy that does nothing yields a null image and fails on size,
    // where an older picture might have passed.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(viewer.get(), Qt::Key_C, Qt::ControlModifier);
    const QImage copied = rgb(QGuiApplication::clipboard()->image());

    // Only the size is filled in, so the request's other defaults must describe a newly opened
    // window after cmdQuick.
    picture::Request request;
    const QSize outer = viewer->frameGeometry().size();
    request.width = outer.width();
    request.height = outer.height();
    const picture::Outcome out = picture::render(file.path(), request);
    // Starts as a null rectangle, which united ignores. The result is the box around all panels,
    // so any gaps between them are compared as well.
    QRect panels;
    for (const QRect& r : picture::panelRects(outer))
        panels = panels.united(r);
    EXPECT_EQ(difference(copied, rgb(out.image.copy(panels))), "");

    click("cmd3d");
    auto* view = topLevel<View3DWindow>("frm3d");
    ASSERT_NE(view, nullptr);
    view->findChild<QPushButton*>("cmdDraw")->click();
    view->activateWindow();
    QApplication::processEvents();
    // The clipboard still holds the panels' picture at this point, so this key press has to
    // replace it for the comparison to succeed.
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(difference(rgb(QGuiApplication::clipboard()->image()),
                         rgb(view->findChild<DrawingSurface*>("pic3D")->picture())),
              "");
}

} // namespace
