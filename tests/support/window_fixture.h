// The main window with a recording dialogs seam, for window tests.
#pragma once

#include "main_window/viewer_window.h"
#include "support/mesh_text.h"
#include "widgets/drawing_surface.h"
#include "desktop/user_dialogs.h"

#include <QApplication>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QStringList>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

class RecordingDialogs : public UserDialogs {
public:
    void message(QWidget*, const QString& text) override
    {
        messages.append(text);
        if (onMessage)
            onMessage();
    }
    void beep() override
    {
        ++beeps;
        if (onBeep)
            onBeep();
    }
    std::optional<QString> chooseMeshFile(QWidget*) override
    {
        ++fileDialogs;
        return nextFile;
    }
    void readStarts() override { ++reads; }
    // Stops the running command at the given ask (from 1); never when 0.
    bool stopRequested() override
    {
        if (onAsk)
            onAsk();
        return ++asks == stopAtAsk;
    }
    // The real clock, moved on by `advanced`: a test makes a read slow
    // without sleeping.
    std::chrono::steady_clock::time_point now() const override { return std::chrono::steady_clock::now() + advanced; }
    std::chrono::steady_clock::duration advanced{};

    QStringList messages;
    int beeps = 0;
    int fileDialogs = 0;
    std::optional<QString> nextFile;
    std::function<void()> onBeep;
    std::function<void()> onMessage;
    int stopAtAsk = 0;
    int reads = 0; // files read by commands
    int asks = 0;
    std::function<void()> onAsk; // runs before each block of a command's read
};

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) : QObject(widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

class WindowTest : public ::testing::Test {
protected:
    // A shown main window at the given outer size in pixels, frame included
    // (the layout works on the outer size); the minimum by default.
    ViewerWindow& open(const QStringList& arguments = {}, QSize outer = QSize(421, 489))
    {
        viewer = std::make_unique<ViewerWindow>(dialogs, arguments);
        viewer->show();
        QApplication::processEvents();
        resizeOuter(outer);
        return *viewer;
    }
    void resizeOuter(QSize outer) const
    {
        viewer->resize(outer - (viewer->frameGeometry().size() - viewer->size()));
        QApplication::processEvents();
    }
    void openWith(const TempMesh& file) { open({QString::fromStdString(file.path())}); }

    template <typename T = QWidget> T* control(const char* name) const
    {
        T* found = viewer->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    DrawingSurface* panel(const char* name) const { return control<DrawingSurface>(name); }
    void click(const char* name) const { control<QPushButton>(name)->click(); }
    void setZoom(int zoom) const { control<QSlider>("sldZoom")->setValue(zoom); }
    QString caption(const char* name) const { return control<QPushButton>(name)->text(); }

    static int inked(const DrawingSurface* surface, QRgb colour)
    {
        const QImage& image = surface->picture();
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += image.pixel(x, y) == colour;
        return n;
    }
    static bool blank(const DrawingSurface* surface)
    {
        return inked(surface, surface->background()) == surface->picture().width() * surface->picture().height();
    }

    // Mouse events as the toolkit delivers them, positions in twips of the widget.
    static void mouse(QWidget* widget, QEvent::Type type, double x, double y, Qt::MouseButton button = Qt::LeftButton,
                      Qt::MouseButtons held = Qt::NoButton)
    {
        const QPointF at(x / 15.0, y / 15.0);
        QMouseEvent event(type, at, widget->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }

    // The group list of a group window: its entries, and choosing one.
    static QStringList groupEntries(QWidget* groups)
    {
        QStringList texts;
        const QAbstractItemModel* model = groups->findChild<QListView*>("lstGroups")->model();
        for (int i = 0; i < model->rowCount(); ++i)
            texts << model->index(i, 0).data().toString();
        return texts;
    }
    static bool selectGroup(QWidget* groups, int row)
    {
        auto* list = groups->findChild<QListView*>("lstGroups");
        const QModelIndex index = list->model()->index(row, 0);
        if (!index.isValid())
            return false;
        list->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
        return true;
    }

    template <typename T> static T* topLevel(const char* name)
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == name && w->isVisible())
                return qobject_cast<T*>(w);
        return nullptr;
    }
    // Lets windows closed with delete-on-close go.
    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    RecordingDialogs dialogs;
    std::unique_ptr<ViewerWindow> viewer;
};

inline const QRgb kRed = qRgb(255, 0, 0);
inline const QRgb kBlack = qRgb(0, 0, 0);
inline const QRgb kGreen = qRgb(0, 255, 0);
