/*
 * Walks the accessibility tree that Qt exposes for a window and checks the names, roles and
 * descriptions in it. One test gathers the names of the main window and then of the 3D window into
 * multimaps and looks up the expected ones. The other clicks pan buttons and reads descriptions
 * back, so its expected counts depend on the clicks before them.
 */
#include "support/window_fixture.h"
#include "view3d/view3d_window.h"

#include <QAccessible>

#include <algorithm>
#include <map>

namespace {

// Every name in a window's accessibility tree, with its role.
void collect(QAccessibleInterface* node, std::multimap<QString, QAccessible::Role>& names)
{
    if (!node)
        return;
    const QString name = node->text(QAccessible::Name);
    // A nameless node adds nothing itself, but its children are still visited, since named
    // controls can sit below it.
    if (!name.isEmpty())
        names.emplace(name, node->role());
    for (int i = 0; i < node->childCount(); ++i)
        collect(node->child(i), names);
}

std::multimap<QString, QAccessible::Role> accessibleNames(QWidget* window)
{
    std::multimap<QString, QAccessible::Role> names;
    collect(QAccessible::queryAccessibleInterface(window), names);
    return names;
}

// A label may carry the same words as the control it names.
bool has(const std::multimap<QString, QAccessible::Role>& names, const char* name, QAccessible::Role role)
{
    // One name can have several entries, so the whole range is searched; an absent name gives an
    // empty range and false.
    const auto [first, last] = names.equal_range(name);
    return std::any_of(first, last, [role](const auto& entry) { return entry.second == role; });
}

QString descriptionOf(QWidget* widget)
{
    return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Description);
}

class AccessibilityTest : public WindowTest {};

TEST_F(AccessibilityTest, PanelsSlidersAndSurfaceAreFoundByName)
{
    open();
    const auto names = accessibleNames(viewer.get());
    for (const char* panel : {"XY projection", "YZ projection", "XZ projection"})
        EXPECT_TRUE(names.count(panel)) << panel;
    EXPECT_TRUE(has(names, "Zoom factor", QAccessible::Slider));
    EXPECT_TRUE(names.count("Tessaro logo"));
    EXPECT_TRUE(names.count("Quick draw")); // buttons keep their captions as names

    click("cmd3d");
    auto* view = topLevel<View3DWindow>("frm3d");
    // Ends the test on a null pointer, which the lines below would dereference.
    ASSERT_NE(view, nullptr);
    const auto view3d = accessibleNames(view);
    for (const char* slider : {"Pitch", "Yaw", "Zoom factor"})
        EXPECT_TRUE(has(view3d, slider, QAccessible::Slider)) << slider;
    EXPECT_TRUE(view3d.count("3D view"));
    view->close();
    settle();
}

TEST_F(AccessibilityTest, PanButtonsDescribeTheirSteps)
{
    open();
    EXPECT_EQ(descriptionOf(control("cmdUp")), "Pan up, 0 steps");
    click("cmdUp");
    EXPECT_EQ(descriptionOf(control("cmdUp")), "Pan up, 1 step");
    click("cmdUp");
    click("cmdUp");
    click("cmdLeft");
    EXPECT_EQ(caption("cmdUp"), "UP [3]");
    EXPECT_EQ(descriptionOf(control("cmdUp")), "Pan up, 3 steps");
    // Three clicks up leave the down count at 0: opposite directions are not netted.
    EXPECT_EQ(descriptionOf(control("cmdDown")), "Pan down, 0 steps");
    EXPECT_EQ(descriptionOf(control("cmdLeft")), "Pan left, 1 step");
}

} // namespace
