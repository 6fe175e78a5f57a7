/*
 * Carries the mesh of gmsh model entities as plain values: ReadCurrentEntity takes one entity's
 * nodes and elements, PutEntity and GetEntity write and read them in the same field order, and
 * InstallModel rebuilds the caller's model from the list. The writer and the reader must stay
 * mirror images, or every later field is read wrongly.
 */
#include "mesh/Operations/ModelContent.h"

#include "mesh/GmshApi.h"

namespace Vorn {

EntityContent ReadCurrentEntity(const std::pair<int, int>& entity, bool withParametric)
{
    EntityContent content;
    content.dim = entity.first;
    content.tag = entity.second;
    Gmsh::model::mesh::getNodes(content.nodeTags, content.coordinates, content.parametric, entity.first,
                                entity.second, false, withParametric && entity.first > 0);
    // Parametric coordinates are kept only when there are dim values for every node; for example,
    // 5 nodes on a surface need 10, so 9 are dropped. Points ask for none, so they expect 0.
    if (content.parametric.size() != content.nodeTags.size() * static_cast<std::size_t>(entity.first)) {
        content.parametric.clear();
    }
    Gmsh::model::mesh::getElements(content.elementTypes, content.elementTags, content.elementNodes, entity.first,
                                   entity.second);
    return content;
}

void PutEntity(ChildPayloadWriter& out, const EntityContent& content)
{
    out.Put(content.dim);
    out.Put(content.tag);
    out.Put(content.nodeTags);
    out.Put(content.coordinates);
    out.Put(content.parametric);
    out.Put(content.elementTypes);
    // Tags and nodes follow the type list one pair per type, so GetEntity sizes both from the type
    // count before reading.
    for (std::size_t t = 0; t < content.elementTypes.size(); ++t) {
        out.Put(content.elementTags[t]);
        out.Put(content.elementNodes[t]);
    }
}

EntityContent GetEntity(ChildPayloadReader& in)
{
    EntityContent content;
    in.Get(content.dim);
    in.Get(content.tag);
    in.Get(content.nodeTags);
    in.Get(content.coordinates);
    in.Get(content.parametric);
    in.Get(content.elementTypes);
    content.elementTags.resize(content.elementTypes.size());
    content.elementNodes.resize(content.elementTypes.size());
    for (std::size_t t = 0; t < content.elementTypes.size(); ++t) {
        in.Get(content.elementTags[t]);
        in.Get(content.elementNodes[t]);
    }
    return content;
}

void InstallModel(const std::vector<EntityContent>& entities)
{
    Gmsh::model::mesh::clear();
    for (const EntityContent& content : entities) {
        if (content.nodeTags.empty()) continue;
        Gmsh::model::mesh::addNodes(content.dim, content.tag, content.nodeTags, content.coordinates,
                                    content.parametric);
    }
    // Nodes of every entity go in before any elements, since an element can use nodes owned by
    // another entity, such as those on a bounding curve.
    for (const EntityContent& content : entities) {
        if (content.elementTypes.empty()) continue;
        Gmsh::model::mesh::addElements(content.dim, content.tag, content.elementTypes, content.elementTags,
                                       content.elementNodes);
    }
}

}  // namespace Vorn
