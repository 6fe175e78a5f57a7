#pragma once
// The mesh of the entities of the current gmsh model as plain values: read
// entity by entity, written into and read back from the bytes a child of
// IsolatedCall hands its caller (core/Process/ChildPayload.h), and installed
// in the caller's current model. The meshers run gmsh's generation in such a
// child (MeshGeneration.h, Mesher3D.h) and take its mesh in this way.
#include <cstddef>
#include <utility>
#include <vector>

#include "core/Process/ChildPayload.h"

namespace Vorn {

// The mesh of one entity of a model: its own nodes (with their parametric
// coordinates on the entity, dim values per node, where asked for and gmsh
// has them for every node; else none) and its elements.
struct EntityContent {
    int dim = 0;
    int tag = 0;
    std::vector<std::size_t> nodeTags;
    std::vector<double> coordinates;
    std::vector<double> parametric;
    std::vector<int> elementTypes;
    std::vector<std::vector<std::size_t>> elementTags;
    std::vector<std::vector<std::size_t>> elementNodes;
};

// The mesh of the entity of the current model.
EntityContent ReadCurrentEntity(const std::pair<int, int>& entity, bool withParametric);

// Writes the content after whatever the writer holds; GetEntity reads it
// back (std::runtime_error where the bytes do not hold it).
void PutEntity(ChildPayloadWriter& out, const EntityContent& content);
EntityContent GetEntity(ChildPayloadReader& in);

// Clears the mesh of the current model and gives its entities, which must
// exist there, the nodes of the contents (on curves and surfaces at their
// parametric coordinates where held), then their elements.
void InstallModel(const std::vector<EntityContent>& entities);

}  // namespace Vorn
