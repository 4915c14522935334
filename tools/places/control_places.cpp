// Prints where the viewer's controls are, in pixels of their windows, as shell
// assignments for the scripts that drive the program with real input events.
// The windows are built and laid out for real (on Qt's offscreen platform, in
// the style the program uses on X), so the places follow the layout
// arithmetic and the style instead of numbers copied into a script.
#include "main_window/viewer_window.h"
#include "desktop/user_dialogs.h"

#include <QApplication>
#include <QListView>
#include <QPushButton>
#include <QSlider>
#include <QStyleOptionSlider>

#include <cstdio>

namespace {

class SilentDialogs final : public UserDialogs {
public:
    void message(QWidget*, const QString&) override {}
    void beep() override {}
    std::optional<QString> chooseMeshFile(QWidget*) override { return std::nullopt; }
};

void print(const char* name, QPoint at) { std::printf("%s=\"%d %d\"\n", name, at.x(), at.y()); }

QPoint centreOf(QWidget* window, const char* control)
{
    QWidget* w = window->findChild<QWidget*>(control);
    if (!w) {
        std::fprintf(stderr, "control_places: no control %s\n", control);
        std::exit(1);
    }
    return w->mapTo(window, w->rect().center());
}

QWidget* topLevel(const char* name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name)
            return w;
    std::fprintf(stderr, "control_places: no window %s\n", name);
    std::exit(1);
}

// A point on a slider's groove, a fifth of the way up from its far end.
QPoint grooveNearEnd(QWidget* window, const char* name)
{
    auto* slider = window->findChild<QSlider*>(name);
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.tickPosition = slider->tickPosition();
    option.tickInterval = slider->tickInterval();
    option.upsideDown = slider->orientation() == Qt::Vertical ? !slider->invertedAppearance()
                                                             : slider->invertedAppearance();
    const QRect groove = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, slider);
    return slider->mapTo(window, QPoint(groove.center().x(), groove.bottom() - groove.height() / 5));
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int width = 600, height = 700; // the main window's size in the scripts, frame included
    SilentDialogs dialogs;
    ViewerWindow viewer(dialogs, {});
    viewer.show();
    viewer.resize(width, height);
    QApplication::processEvents();
    std::printf("XS_MAIN_WIDTH=%d XS_MAIN_HEIGHT=%d\n", width, height);
    const std::pair<const char*, const char*> main[] = {
        {"XS_LOAD", "cmdLoad"},    {"XS_QUICK", "cmdQuick"},          {"XS_SHOW", "cmdShow"}, {"XS_3D", "cmd3d"},
        {"XS_GROUP", "cmdGroup"}, {"XS_MEASURE", "chkDistanceMode"}, {"XS_UP", "cmdUp"}, {"XS_CLEAR", "cmdClear"}};
    for (const auto& [variable, control] : main)
        print(variable, centreOf(&viewer, control));

    viewer.findChild<QPushButton*>("cmdGroup")->click();
    QWidget* groups = topLevel("frmGroups");
    print("XS_GETLIST", centreOf(groups, "cmdGetList"));
    print("XS_DISPLAY", centreOf(groups, "cmdDisplay"));
    QWidget* rows = groups->findChild<QListView*>("lstGroups")->viewport();
    print("XS_LIST_FIRST", rows->mapTo(groups, QPoint(rows->width() / 4, 5))); // inside the first row

    viewer.findChild<QPushButton*>("cmd3d")->click();
    print("XS_PITCH_GROOVE", grooveNearEnd(topLevel("frm3d"), "Slider1"));
    return 0;
}
