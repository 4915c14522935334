// Every command that reads a file, run through the real windows over files
// that are broken or hostile: each ends with the clear message naming the
// right line (or reads correctly where the file is valid), and the program
// goes on working afterwards.

#include "group_assistant/group_window.h"
#include "support/window_fixture.h"
#include "view3d/view3d_window.h"


#include <random>

namespace {

// Reserving first avoids repeated reallocation for the rows of more than 32,000 lines. The count
// must not be negative, since the cast to size_t would turn it into a huge reservation.
std::string repeat(const std::string& line, int times)
{
    std::string text;
    text.reserve(line.size() * static_cast<std::size_t>(times));
    for (int i = 0; i < times; ++i)
        text += line;
    return text;
}

std::string garbage()
{
    // The fixed seed yields the same bytes in every run, so a failure on this row can be
    // reproduced.
    std::mt19937 random(99);
    std::string bytes(20000, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() % 256);
    return bytes;
}

// What each command shows: "" nothing, else the start of its one message.
struct Hostile {
    const char* name;
    std::string content; // ignored for the path rows
    // This column and the four after it hold only the start of a message. For "Line N" the check
    // appends the colon itself, so the entries leave it out.
    const char* show;
    const char* quick;
    const char* list;
    const char* display; // group 0 of the file
    const char* view3d;
};

// Markers for the rows that test a path instead of a content. The test compares them with the
// content by text, so no real content may equal either one.
const char* const kFolder = "<folder>";
const char* const kMissing = "<missing>";

std::vector<Hostile> hostileFiles()
{
    const std::string triangle = "GEOM 2 1\n0 0 0\n1 1 1\n";
    // Appended, not added: GCC 12 at -O3 warns of a false overlap on "text" + string.
    std::string longLine = "GEOM 1 0\n1 2 ";
    longLine.append(10 << 20, '7');
    return {
        {"CountAt32767", "GEOM 32767 0\n" + repeat("1 1 1\n", 32767), "", "", "", "", "Line 1"},
        {"CountBeyond32767", "GEOM 32768 0\n" + repeat("1 1 1\n", 32768), "", "Line 1", "Line 1", "Line 1", "Line 1"},
        {"CountAt2147483647", "GEOM 2147483647 0\n1 1 1\n", "Line 2", "Line 1", "Line 1", "Line 1", "Line 1"},
        {"CountBeyond2147483647", "GEOM 2147483648 0\n", "Line 1", "Line 1", "Line 1", "Line 1", "Line 1"},
        {"NegativeCounts", "GEOM -5 -7\n1 2 3\nGEOM 1 1\n4 5 6\n0 0 0\n", "", "", "", "", ""},
        {"AnnouncesFarMoreThanThere", "GEOM 3000 3000\n0 0 0\n1 1 1\n", "Line 3", "Line 3", "Line 3", "Line 3",
         "Line 3"},
        {"VertexNumberNegative", triangle + "-1 0 0\n", "", "Line 4", "", "Line 4", "Line 4"},
        {"VertexNumberAt9000", triangle + "0 9000 0\n", "", "", "", "", ""},
        {"VertexNumberAt9001", triangle + "0 9001 0\n", "", "", "", "", "Line 4"},
        {"VertexNumberAt32767", triangle + "32767 0 0\n", "", "", "", "", "Line 4"},
        {"VertexNumberBeyond16Bits", triangle + "0 100000 0\n", "", "Line 4", "", "Line 4", "Line 4"},
        {"GroupBeyondTheSmallTable", "GEOM 9002 0\n" + repeat("1 1 1\n", 9002), "", "", "", "", "Line 1"},
        {"NotANumberCoordinate", "GEOM 1 0\nnan 1 1\n", "Line 2", "Line 2", "", "Line 2", "Line 2"},
        {"InfiniteCoordinate", "GEOM 1 0\n1 inf 1\n", "Line 2", "Line 2", "", "Line 2", "Line 2"},
        {"CoordinateBeyondFloat", "GEOM 1 0\n1 1 1e39\n", "Line 2", "Line 2", "", "Line 2", "Line 2"},
        {"PlusSign", "GEOM 1 1\n+5 1 1\n+0 0 0\n", "", "", "", "", ""},
        {"DecimalComma", "GEOM 1 0\n1,5 1 1\n", "Line 2", "Line 2", "", "Line 2", "Line 2"},
        {"HexNumber", "GEOM 1 0\n0x10 1 1\n", "Line 2", "Line 2", "", "Line 2", "Line 2"},
        {"EmptyField", "GEOM 1 0\n1  2 3\n", "Line 2", "Line 2", "", "Line 2", "Line 2"},
        {"TrailingBlanks", "GEOM 1 1 \n1 2 3 \n0 0 0 \n", "", "", "", "", ""},
        {"TabsBetweenFields", "GEOM 1 0\n1\t2\t3\n", "Line 2", "Line 2", "", "Line 2", "Line 2"},
        {"CoordinatesBeyondAnyPixel", "GEOM 2 1\n3.4e38 -3.4e38 3.4e38\n-3.4e38 3.4e38 -3.4e38\n0 1 0\n", "", "", "",
         "", ""},
        {"BinaryGarbage", garbage(), "", "", "", "", ""},
        {"NulBytes", std::string("GEOM 1 0\n1\0 2 3\n", 17), "Line 2", "Line 2", "", "Line 2", "Line 2"},
        {"LongLineWithNoLineEnd", longLine, "Line 2", "Line 2", "", "Line 2",
         "Line 2"},
        {"LineEndsLF", "GEOM 2 1\n0 0 0\n9 9 9\n0 1 0\n", "", "", "", "", ""},
        {"LineEndsCRLF", "GEOM 2 1\r\n0 0 0\r\n9 9 9\r\n0 1 0\r\n", "", "", "", "", ""},
        {"LineEndsCR", "GEOM 2 1\r0 0 0\r9 9 9\r0 1 0\r", "", "", "", "", ""},
        {"ByteOrderMark", "\xEF\xBB\xBFGEOM 2 1\n0 0 0\n9 9 9\n0 1 0\n", "", "", "", "", ""},
        {"EmptyFile", "", "", "", "", "", ""},
        {"PathIsAFolder", kFolder, "Cannot open", "Cannot open", "Cannot open", "Cannot open", "Cannot open"},
        {"PathDoesNotExist", kMissing, "Cannot open", "Cannot open", "Cannot open", "Cannot open", "Cannot open"},
    };
}

// Combines the window fixture with a row of the table as parameter, so each row runs as its own
// test on a fresh fixture.
class HostileFileTest : public WindowTest, public ::testing::WithParamInterface<Hostile> {
protected:
    // What the command showed, checked against what it should show.
    void expectOutcome(const char* command, const char* expected)
    {
        SCOPED_TRACE(command);
        if (*expected == '\0') {
            EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join(" | ").toStdString();
        } else {
            // front() below needs an entry, so a wrong count leaves this helper at once. The
            // calling test carries on with its next command.
            ASSERT_EQ(dialogs.messages.size(), 1) << dialogs.messages.join(" | ").toStdString();
            const QString text = dialogs.messages.front();
            EXPECT_TRUE(text.startsWith(QString(expected) + (QString(expected).startsWith("Line") ? ": " : " ")))
                << text.toStdString();
        }
        // Each command is judged on its own messages, so the next check has to start from an empty
        // list.
        dialogs.messages.clear();
    }
    static QPushButton* button(QWidget* window, const char* name) { return window->findChild<QPushButton*>(name); }
};

TEST_P(HostileFileTest, EveryCommandEndsClearlyAndTheProgramGoesOn)
{
    const Hostile& row = GetParam();
    const TempMesh good("GEOM 2 1\n0 0 0\n40 40 40\n0 1 0\n");
    // The path rows create a file too, with no content: its folder and its name serve to build the
    // path under test.
    const TempMesh hostile(row.content == kFolder || row.content == kMissing ? "" : row.content);
    QString path = QString::fromStdString(hostile.path());
    if (row.content == kFolder)
        path = QString::fromStdString(hostile.folder());
    if (row.content == kMissing)
        path += ".absent";

    // A good file comes first so that the group list can be filled and group 0 selected. Display
    // needs that selection later, when the hostile file is loaded and may not yield a list of its
    // own.
    openWith(good);
    // A high zoom pushes the arithmetic further: a coordinate of 3.4e38 times 500 is 1.7e41,
    // beyond the range of a float and of any integer type.
    setZoom(500);
    click("cmdGroup");
    auto* groups = topLevel<GroupWindow>("frmGroups");
    button(groups, "cmdGetList")->click();
    ASSERT_TRUE(selectGroup(groups, 0));
    dialogs.nextFile = path;
    click("cmdLoad");
    // Whatever loading itself reported is dropped, since the table describes only the five
    // commands below.
    dialogs.messages.clear();

    click("cmdShow");
    expectOutcome("Show", row.show);
    click("cmdQuick");
    expectOutcome("Quick draw", row.quick);
    button(groups, "cmdDisplay")->click();
    expectOutcome("Display", row.display);
    click("cmd3d");
    expectOutcome("3D view", row.view3d);
    // Get list runs after Display because it reads the list anew from the hostile file, while
    // Display relies on the group selected from the good one.
    button(groups, "cmdGetList")->click();
    expectOutcome("Get list", row.list);

    // Still working: a good file draws and beeps as ever.
    dialogs.nextFile = QString::fromStdString(good.path());
    click("cmdLoad");
    // Removes what the hostile file may have drawn, so that ink found at the end can only come
    // from the good file.
    click("cmdClear");
    // Counted from here because the commands above may have beeped too.
    const int beeps = dialogs.beeps;
    setZoom(1);
    click("cmdQuick");
    EXPECT_TRUE(dialogs.messages.isEmpty());
    EXPECT_EQ(dialogs.beeps, beeps + 1);
    EXPECT_GT(inked(panel("pic12"), kBlack), 0);
}

// The row's name becomes part of the test's name, so it must be unique and consist of letters,
// digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Files, HostileFileTest, ::testing::ValuesIn(hostileFiles()),
                         [](const ::testing::TestParamInfo<Hostile>& info) { return std::string(info.param.name); });

// Run under LeakSanitizer in the sanitizer build: nothing may stay behind.
TEST_F(WindowTest, RepeatedRoundsOfEveryCommandLeaveNothingBehind)
{
    // Two groups are needed because each round selects group 1, the second one.
    const TempMesh file("GEOM 3 2;a\n0 0 0\n10 10 10\n5 0 5\n0 1 2\n1 2 0\nGEOM 2 1;b\n1 1 1\n2 2 2\n0 1 0\n");
    openWith(file);
    for (int round = 0; round < 3; ++round) {
        click("cmdShow");
        click("cmdQuick");
        click("cmdGroup");
        auto* groups = topLevel<GroupWindow>("frmGroups");
        groups->findChild<QPushButton*>("cmdGetList")->click();
        ASSERT_TRUE(selectGroup(groups, 1));
        groups->findChild<QPushButton*>("cmdDisplay")->click();
        click("cmd3d");
        auto* view = topLevel<View3DWindow>("frm3d");
        view->findChild<QSlider*>("Slider1")->setValue(round + 1);
        groups->close();
        view->close();
        settle();
    }
    EXPECT_TRUE(dialogs.messages.isEmpty());
    // Each round clicks six commands, and five of them beep: Quick draw, the group window, Get
    // list, Display and the 3D view. Three rounds make 15; moving the slider and closing the
    // windows add none.
    EXPECT_EQ(dialogs.beeps, 3 * 5); // all but Show beep
}

} // namespace
