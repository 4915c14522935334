#include "group_assistant/group_window.h"

#include "main_window/caption_button.h"
#include "main_window/drawing_surface.h"
#include "main_window/mesh_command.h"
#include "main_window/panel_painter.h"
#include "main_window/user_dialogs.h"
#include "main_window/viewer_window.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>

namespace {

const QColor kGroupColour(0, 255, 0);
constexpr std::size_t kVertexTableSize = 100001;

// Get list: one entry per header, the group's items read past unsplit.
class ListSink : public mesh::MeshSink {
public:
    mesh::ReadMode chooseMode(const mesh::GroupHeader& header) override
    {
        entries.append(QString::number(header.ordinal) + ":" +
                       QString::fromUtf8(header.text.data(), static_cast<qsizetype>(header.text.size())));
        return mesh::ReadMode::Skip;
    }
    QStringList entries;
};

} // namespace

GroupWindow::GroupWindow(ViewerWindow& viewer) : QDialog(nullptr), viewer_(viewer)
{
    setObjectName("frmGroups");
    setWindowTitle("Groups list");
    // A window of its own, not a dialog: a window manager keeps a dialog over
    // the main window and gives it no taskbar entry.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(raster::pixelExtent(6855), raster::pixelExtent(4860));

    lstGroups = new QListWidget(this);
    lstGroups->setObjectName("lstGroups");
    lstGroups->setSelectionMode(QAbstractItemView::SingleSelection);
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
    lstGroups->clear();
    const QString& file = viewer_.currentFile();
    if (file.isEmpty()) {
        viewer_.dialogs().message(this, kNoFileLoaded);
        return;
    }
    ListSink sink;
    mesh::MeshGroupReader reader;
    const std::optional<mesh::ReadFault> fault = readMeshFile(file, reader, sink);
    // The groups found before a fault stay listed.
    lstGroups->addItems(sink.entries);
    if (fault) {
        viewer_.dialogs().message(this, QString::fromUtf8(fault->message));
        return;
    }
    viewer_.dialogs().beep();
}

void GroupWindow::cmdDisplayClick()
{
    const QString& file = viewer_.currentFile();
    if (file.isEmpty()) {
        viewer_.dialogs().message(this, kNoFileLoaded);
        return;
    }
    const QList<QListWidgetItem*> selected = lstGroups->selectedItems();
    if (selected.isEmpty()) {
        viewer_.dialogs().message(this, "No group selected!");
        return;
    }
    // Drawn through the main window's own mapping, so the group lies exactly
    // over Quick draw's picture of it at any size and pan.
    mesh::VertexTable table(kVertexTableSize);
    PanelPainter painter(viewer_.panels(), viewer_.mapping());
    EdgesSink sink(painter, kGroupColour.rgb(), lstGroups->row(selected.front()));
    mesh::MeshGroupReader reader(&table);
    if (runMeshCommand(file, reader, sink, viewer_.dialogs(), this))
        viewer_.dialogs().beep();
}
