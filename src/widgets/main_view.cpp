#include "widgets/main_view.h"

#include "widgets/drawing_surface.h"

PanelPictures picturesOf(const Panels& panels)
{
    return {panels[0]->pixels(), panels[1]->pixels(), panels[2]->pixels()};
}

void updatePanels(const Panels& panels)
{
    for (DrawingSurface* panel : panels)
        panel->update();
}
