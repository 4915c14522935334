#include "group_assistant/group_window.h"

#include "group_assistant/group_list_model.h"

#include "render/constants.h"
#include "render/panel_painter.h"
#include "widgets/caption_button.h"
#include "desktop/command_runner.h"
#include "widgets/drawing_surface.h"
#include "widgets/main_view.h"
#include "desktop/user_dialogs.h"

#include <QKeyEvent>
#include <QListView>
#include <QPushButton>

namespace {

// Get list: one entry per header, the group's items read past unsplit.
class ListSink : public mesh::MeshSink {
public:
    explicit ListSink(std::size_t ceiling) : entries(ceiling) {}
    mesh::ReadMode chooseMode(const mesh::GroupHeader& header) override
    {
        entries.add(header.ordinal, header.text);
        return mesh::ReadMode::Skip;
    }
    GroupEntries entries;
};

} // namespace

GroupWindow::GroupWindow(MainView& viewer, std::size_t ceiling)
    : QDialog(nullptr), viewer_(viewer), ceiling_(ceiling)
{
    setObjectName("frmGroups");
    setWindowTitle("Groups list");
    // A window of its own, not a dialog: a window manager keeps a dialog over
    // the main window and gives it no taskbar entry.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(raster::pixelExtent(6855), raster::pixelExtent(4860));

    model_ = new GroupListModel(this);
    lstGroups = new QListView(this);
    lstGroups->setObjectName("lstGroups");
    lstGroups->setModel(model_);
    lstGroups->setSelectionMode(QAbstractItemView::SingleSelection);
    lstGroups->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Every row one line high: the view need not measure a million rows.
    lstGroups->setUniformItemSizes(true);
    lstGroups->setTextElideMode(Qt::ElideRight);
    placeTwips(lstGroups, 360, 240, 4215, 4350);
    const auto makeButton = [this](const char* name, const char* caption, QChar mnemonic, double top) {
        auto* button = new CaptionButton(name, caption, this, mnemonic);
        placeTwips(button, 4920, top, 1575, 375);
        return button;
    };
    cmdGetList = makeButton("cmdGetList", "Get list", 'G', 3240);
    cmdDisplay = makeButton("cmdDisplay", "Display", 'D', 3720);
    cmdClose = makeButton("cmdClose", "Close", 'C', 4200);
    cmdDisplay->setDefault(true);

    setTabOrder(cmdClose, cmdGetList);
    setTabOrder(cmdGetList, cmdDisplay);
    setTabOrder(cmdDisplay, lstGroups);
    cmdClose->setFocus();

    connect(cmdGetList, &QPushButton::clicked, this, &GroupWindow::cmdGetListClick);
    connect(cmdDisplay, &QPushButton::clicked, this, &GroupWindow::cmdDisplayClick);
    connect(cmdClose, &QPushButton::clicked, this, &QWidget::close);
}

// It closes by Close or its close box only; Enter still runs the default button.
void GroupWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void GroupWindow::cmdGetListClick()
{
    model_->clear();
    ListSink sink(ceiling_);
    mesh::MeshGroupReader reader;
    // The groups found before a fault stay listed.
    bool over = false;
    const bool whole =
        CommandRunner(viewer_.dialogs()).run(this, viewer_.currentFile(), reader, sink, Ending::Silent, [&] {
            over = sink.entries.overCeiling();
            model_->setEntries(std::move(sink.entries));
            lstGroups->repaint();
        }, Progress::None);
    if (!whole)
        return;
    if (over)
        viewer_.dialogs().message(this, QString::fromStdString(groupCeilingMessage(ceiling_)));
    else
        viewer_.dialogs().beep();
}

void GroupWindow::cmdDisplayClick()
{
    const QString& file = viewer_.currentFile();
    if (file.isEmpty()) {
        viewer_.dialogs().message(this, kNoFileLoaded);
        return;
    }
    const QModelIndexList selected = lstGroups->selectionModel()->selectedRows();
    if (selected.isEmpty()) {
        viewer_.dialogs().message(this, "No group selected!");
        return;
    }
    viewer_.groupDisplayed();
    display(selected.front().row());
}

void GroupWindow::displayAgain()
{
    const QModelIndexList selected = lstGroups->selectionModel()->selectedRows();
    if (!selected.isEmpty())
        display(selected.front().row());
}

void GroupWindow::display(int group)
{
    // Drawn through the main window's own mapping, so the group lies exactly
    // over Quick draw's picture of it at any size and pan.
    const Panels panels = viewer_.panels();
    mesh::VertexTable table(kPanelTableSize);
    EdgesSink sink(picturesOf(panels), viewer_.mapping(), kGroupColour, group);
    mesh::MeshGroupReader reader(&table);
    CommandRunner(viewer_.dialogs())
        .run(this, viewer_.currentFile(), reader, sink, Ending::Beep, [&] { repaintPanels(panels); });
}
