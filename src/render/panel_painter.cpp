#include "render/panel_painter.h"

MappedVertex mapToPanels(const PanelMapping& mapping, const mesh::Vertex& v)
{
    return {{mapping.x(v.x), mapping.x(v.y), mapping.y(v.y), mapping.y(v.z)}};
}

std::vector<PictureTarget> panelTargets(const PanelPictures& pictures)
{
    return {{pictures[0], 0, 2}, {pictures[1], 1, 3}, {pictures[2], 0, 3}};
}

PointsSink::PointsSink(const PanelPictures& pictures, const PanelMapping& mapping, QRgb colour, Threading threading)
    : mapping_(mapping), drawing_(panelTargets(pictures), MappedDrawing::Shape::Points, colour, threading)
{
}

EdgesSink::EdgesSink(const PanelPictures& pictures, const PanelMapping& mapping, std::size_t tableSize, QRgb colour,
                     std::int64_t onlyGroup, Threading threading)
    : mapping_(mapping),
      mapped_(tableSize, mapToPanels(mapping, mesh::Vertex{})),
      onlyGroup_(onlyGroup),
      drawing_(panelTargets(pictures), MappedDrawing::Shape::Segments, colour, threading)
{
}

mesh::ReadMode EdgesSink::chooseMode(const mesh::GroupHeader& header)
{
    if (onlyGroup_ == kEveryGroup)
        return mesh::ReadMode::Indexed;
    if (header.ordinal != onlyGroup_)
        return mesh::ReadMode::Pass;
    sawGroup_ = true;
    return mesh::ReadMode::Indexed;
}
