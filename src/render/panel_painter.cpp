/*
 * Aims the drawing behind each sink at the three panel pictures and picks which groups the edge
 * sink reads.
 */
#include "render/panel_painter.h"

namespace {

VertexMapping panelMapping(const PanelMapping& mapping)
{
    VertexMapping m;
    m.panels = mapping;
    return m;
}

} // namespace

std::vector<PictureTarget> panelTargets(const PanelPictures& pictures)
{
    // Four mapped values serve three panels: XY and XZ share across value 0, YZ and XZ share up
    // value 3.
    return {{pictures[0], 0, 2}, {pictures[1], 1, 3}, {pictures[2], 0, 3}};
}

PointsSink::PointsSink(const PanelPictures& pictures, const PanelMapping& mapping, QRgb colour, Threading threading)
    : drawing_(panelTargets(pictures), panelMapping(mapping), colour, threading)
{
}

EdgesSink::EdgesSink(const PanelPictures& pictures, const PanelMapping& mapping, QRgb colour, std::int64_t onlyGroup,
                     Threading threading)
    : onlyGroup_(onlyGroup),
      drawing_(panelTargets(pictures), panelMapping(mapping), colour, threading)
{
}

mesh::ReadMode EdgesSink::chooseMode(const mesh::GroupHeader& header)
{
    // Returns before sawGroup_ is set, so sawGroup() stays false when every group is drawn.
    if (onlyGroup_ == kEveryGroup)
        return mesh::ReadMode::Indexed;
    if (header.ordinal != onlyGroup_)
        return mesh::ReadMode::Pass;
    sawGroup_ = true;
    return mesh::ReadMode::Indexed;
}
