/*
 * Checks what the element model's lookups and record types return: which shape and solver-model
 * pairs are accepted, node counts, dimensions and the order of shapes per dimension, element
 * storage and its copies, mesh reference sets that refuse operations of the wrong kind, mesh
 * settings, and how elements with repeated corner nodes degrade. Each TEST builds its own objects,
 * so no state passes between them. Enum values cast from plain integers check the out-of-range
 * paths. Those paths either give a zeroed result or throw LumarcException, and each expectation
 * fixes which of the two happens.
 */
#include <gtest/gtest.h>

#include "core/Diagnostics/LumarcException.h"
#include "mesh/Entities/MasterMeshStructure/MeshReference.h"
#include "mesh/Entities/MeshElement.h"
#include "mesh/Operations/MeshHelper.h"
#include "mesh/Settings/MeshSettings.h"

using namespace Vorn;

TEST(ElementModel, ShapeToModelCompatibility)
{
    // One row of the table: a shape, a solver model, and whether the pair is expected to be
    // accepted.
    struct Case {
        ElementShape shape;
        SolverElementType model;
        bool valid;
    };
    // The rows mix accepted pairs, refused pairs, NOT_SPECIFIED, and shape 40 cast from an int
    // outside the named shapes, which must be refused rather than throw.
    const Case cases[] = {
        {ElementShape::LINE_3NODE_SECOND_ORDER, SolverElementType::RBE3, true},
        {ElementShape::LINE_2NODE, SolverElementType::MASS, false},
        {ElementShape::POINT_1NODE, SolverElementType::NODE, true},
        {ElementShape::HEXAHEDRON_8NODE, SolverElementType::C3D8RH, false},
        {ElementShape::HEXAHEDRON_8NODE, SolverElementType::C3D8R, true},
        {ElementShape::TRIANGLE_3NODE, SolverElementType::STRI3, false},
        {ElementShape::TRIANGLE_6NODE_SECOND_ORDER, SolverElementType::S3R, true},
        {ElementShape::QUADRANGLE_8NODE_SECOND_ORDER, SolverElementType::S4R5, true},
        {ElementShape::QUADRANGLE_4NODE, SolverElementType::DS4, false},
        {ElementShape::PYRAMID_5NODE, SolverElementType::C3D5H, true},
        {ElementShape::TRIANGLE_3NODE, SolverElementType::NOT_SPECIFIED, false},
        {static_cast<ElementShape>(40), SolverElementType::DKT, false},
    };
    for (const Case& c : cases) {
        ElementShapeToModel pair(c.shape, c.model);
        // The enums are streamed as ints so that a failing row can be identified in the message.
        EXPECT_EQ(pair.IsValid, c.valid) << static_cast<int>(c.shape) << "/" << static_cast<int>(c.model);
        // A refused pair must also zero both its Shape and ElementModel, so nothing half-filled is
        // left for a caller to use.
        if (!c.valid) {
            EXPECT_EQ(static_cast<int>(pair.Shape), 0);
            EXPECT_EQ(static_cast<int>(pair.ElementModel), 0);
        }
    }
}

TEST(ElementModel, DimensionsNodeCountsAndShapeOrder)
{
    // Shape 0 has a node count of 0, yet asking its dimension throws; shape 19 throws even for the
    // node count.
    EXPECT_EQ(GetElementNodeCount(static_cast<ElementShape>(0)), 0);
    EXPECT_EQ(GetElementNodeCount(ElementShape::HEXAHEDRON_27NODE_SECOND_ORDER), 27);
    EXPECT_EQ(GetElementNodeCount(ElementShape::PYRAMID_5NODE), 5);
    EXPECT_THROW(GetElementNodeCount(static_cast<ElementShape>(19)), LumarcException);
    EXPECT_THROW(GetElementDimension(static_cast<ElementShape>(0)), LumarcException);
    EXPECT_EQ(GetElementDimension(ElementShape::POINT_1NODE), 0);
    EXPECT_EQ(GetElementDimension(ElementShape::PRISM_15NODE_SECOND_ORDER), 3);

    // Converts the shapes to ints so a mismatch prints readable numbers.
    auto numbers = [](int dimension) {
        std::vector<int> out;
        for (ElementShape s : GetElementShapesOfDimension(dimension)) out.push_back(static_cast<int>(s));
        return out;
    };
    // The order within each list is part of what is checked: dimension 2 gives 2, 9, 3, 10, 16,
    // not ascending order. A dimension with no shapes gives an empty list rather than throwing.
    EXPECT_EQ(numbers(0), (std::vector<int>{15}));
    EXPECT_EQ(numbers(1), (std::vector<int>{1, 8}));
    EXPECT_EQ(numbers(2), (std::vector<int>{2, 9, 3, 10, 16}));
    EXPECT_EQ(numbers(3), (std::vector<int>{4, 11, 5, 12, 17, 6, 13, 18, 7, 14}));
    EXPECT_TRUE(numbers(4).empty());

    EXPECT_EQ(GetMeshFileExtension(MeshFileFormat::INP), ".inp");
    EXPECT_THROW(GetMeshFileExtension(static_cast<MeshFileFormat>(5)), LumarcException);
}

TEST(ElementModel, RecordsAndStorage)
{
    // As constructed here, -1 as the first argument marks the reference as not found, while -2
    // does not.
    EXPECT_TRUE(ElementReferences(-2, 5, {}).WasFound);
    EXPECT_FALSE(ElementReferences(-1, 5, {}).WasFound);

    Element element;
    // A default element has six degrees of freedom, each 1.0, and is not valid.
    EXPECT_EQ(element.attributes.degreesOfFreedom, std::vector<double>(6, 1.0));
    EXPECT_FALSE(element.IsValid());

    ElementStorage storage;
    Element first(7, {1, 2, 3}, ElementShape::TRIANGLE_3NODE, SolverElementType::S3, ElementReferences(1, 2, {}),
                  ElementAttributes({1, 1, 1, 1, 1, 1}, 0.0, GenericElementType::NOT_SPECIFIED, -1));
    // The element was given dimension -1, and the stored copy reads 2, so storage fills the
    // dimension in from the triangle shape.
    storage.AddElement(first);
    EXPECT_EQ(storage.GetElement(7).attributes.dimension, 2);
    Element second = first;
    second.NodeIDs = {4, 5, 6};
    // A second element with the same ID 7 does not replace the first: the nodes stay {1, 2, 3}.
    storage.AddElement(second);
    EXPECT_EQ(storage.GetElement(7).NodeIDs, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(storage.GetElement(7).IsValid());
    // An unknown ID gives a default element whose shape is 0 instead of throwing.
    EXPECT_EQ(static_cast<int>(storage.GetElement(99).ElementShape), 0);
    Element setZero = first;
    // An element set storage ID of 0 alone is enough to make an otherwise valid element invalid.
    setZero.ElementReferences.ElementSetStorageID = 0;
    EXPECT_FALSE(setZero.IsValid());

    ElementCoupling coupling(3, 7);
    // With five weights the coupling is not kinematic, and with six it is.
    coupling.SetWeights({1, 2, 3, 4, 5});
    EXPECT_FALSE(coupling.IsKinematicCoupling());
    coupling.SetWeights({1, 2, 3, 4, 5, 6});
    EXPECT_TRUE(coupling.IsKinematicCoupling());
    coupling.SetWeights({0.5, 1e-5});
    coupling.SetSlaveNodes({4});
    // The report is compared byte for byte: each listed ID is followed by a space, and 1e-5 prints
    // as 1e-05.
    EXPECT_EQ(coupling.BuildReport(),
              "========= Element Coupling Report =========\nMesh Component ID: 3\nMaster Node ID:    7\n"
              "Slave Nodes Count: 1\nSlave Node IDs:    4 \nRepresentation Beam IDs: \nWeights: 0.5 1e-05 \n"
              "===========================================");
    // The duplicate 3 collapses, so {3, 3, 1} holds two values.
    EXPECT_EQ(ValueSet<int>({3, 3, 1}).Length(), 2u);
}

TEST(MeshReferences, WrongKindOperationsAreRefused)
{
    // On a node set, AddElementID and HasElementID are expected to have no effect, while
    // SetElementIds, GetElementIds and RemoveElementIDs still act on the element IDs.
    NodeSet nodes(4);
    nodes.SetElementIds({10});
    nodes.AddElementID(11);
    EXPECT_FALSE(nodes.HasElementID(10));
    EXPECT_EQ(nodes.GetElementIds(), (std::unordered_set<int>{10}));
    nodes.RemoveElementIDs({10});
    EXPECT_TRUE(nodes.GetElementIds().empty());

    // An element set in turn ignores node IDs.
    ElementSet elements(5);
    elements.AddNodeID(1);
    EXPECT_FALSE(elements.HasNodeID(1));
    EXPECT_TRUE(elements.GetNodeIds().empty());
    elements.AddElementID(3);
    elements.AddElementID(9);
    // The range spans the stored element IDs: min 3 and max 9.
    EXPECT_EQ(elements.GetIDsValueRange().min, 3);
    EXPECT_EQ(elements.GetIDsValueRange().max, 9);

    // A default set has no component (-1) and an UNDETERMINED reference type.
    ElementSet defaults;
    EXPECT_EQ(defaults.GetComponentId(), -1);
    EXPECT_EQ(defaults.GetMeshReferenceType(), MeshReferenceType::UNDETERMINED);
}

TEST(MeshReferences, ModifyConstituentIdsJudgesAgainstTheOldSets)
{
    MeshReference reference(1, MeshReferenceType::ELEMENT_SET);
    reference.SetElementIds({1, 2});
    std::unordered_set<int> addElements{2, 3, 5}, removeElements{1, 5, 7}, addNodes{8}, removeNodes{9};
    // Trace: the old set is {1, 2}. Adding 2, 3, 5 skips 2. Removing 1 acts because 1 was in the
    // old set. Removing 5 and 7 does nothing because neither was in the old set. That leaves {2,
    // 3, 5}.
    EXPECT_TRUE(reference.ModifyConstituentIDs(addElements, removeElements, addNodes, removeNodes));
    // 2 already there (skipped), 5 absent: added, its removal judged on the old set.
    EXPECT_EQ(reference.GetElementIds(), (std::unordered_set<int>{2, 3, 5}));
    // Node 9 is absent from the empty old node set, so only the added 8 remains.
    EXPECT_EQ(reference.GetNodeIds(), (std::unordered_set<int>{8}));
}

TEST(MeshSettings, ConstructorsAndCopies)
{
    // The default triangle settings use Delaunay, recombine-optimise level 5 and the Blossom
    // recombination.
    Mesh2DSettings defaults = Mesh2DSettings::GetDefaultTriaMeshSettings(0.25);
    EXPECT_EQ(defaults.GetElementSize(), 0.25);
    EXPECT_EQ(defaults.GetMeshAlgorithmChoice(), Mesh2DAlgorithmChoice::DELAUNAY);
    EXPECT_EQ(defaults.GetRecombineOptimizeTopology(), 5);
    EXPECT_EQ(defaults.GetRecombinationAlgorithm(), RecombinationAlgorithm::Blossom);

    Mesh3DSettings three(1.0, Target3DMeshType::HEXA, Mesh3DAlgorithmChoice::BASE_TETRAHEDRALIZATION,
                         MeshElementOrder::SECOND);
    EXPECT_EQ(three.GetElementType(), Target3DMeshType::HEXA);
    EXPECT_EQ(three.GetElementOrder(), MeshElementOrder::SECOND);

    Mesh1DSettings one(1.0, MeshElementOrder::FIRST);
    one.SetEdgeSeedingParameters({EdgeSeedingParameters{7, XYZ(), XYZ(1, 0, 0), XYZ(2, 0, 0)}});
    // The copy owns its own seeding list: clearing it leaves the original's single entry.
    Mesh1DSettings copy = one;
    copy.SetEdgeSeedingParameters({});
    EXPECT_EQ(one.GetEdgeSeedingParameters().size(), 1u);
}

TEST(MeshHelper, DegradedElementsAndDistance)
{
    std::vector<int> out;
    // Equal neighbouring corners 5, 5 collapse into one, and the quadrangle becomes the triangle
    // {5, 8, 9} with its order kept.
    std::vector<int> quad{5, 5, 8, 9};
    EXPECT_EQ(MeshHelper::ComputeDegradedElement(quad, ElementShape::QUADRANGLE_4NODE, out),
              ElementShape::TRIANGLE_3NODE);
    EXPECT_EQ(out, (std::vector<int>{5, 8, 9}));
    // The last and first corners are neighbours as well, so 5 at both ends also collapses.
    std::vector<int> wrapped{5, 8, 9, 5};
    EXPECT_EQ(MeshHelper::ComputeDegradedElement(wrapped, ElementShape::QUADRANGLE_4NODE, out),
              ElementShape::TRIANGLE_3NODE);
    EXPECT_EQ(out, (std::vector<int>{5, 8, 9}));
    // Equal nodes at opposite corners cannot collapse: the result is shape 0, and the preset 42
    // shows that out is left untouched.
    std::vector<int> opposite{5, 8, 5, 9};
    out = {42};
    EXPECT_EQ(static_cast<int>(MeshHelper::ComputeDegradedElement(opposite, ElementShape::QUADRANGLE_4NODE, out)), 0);
    EXPECT_EQ(out, (std::vector<int>{42}));
    // Two pairs of neighbouring corners: only two distinct nodes remain, and
    // the element goes instead of becoming a degenerate triangle.
    for (std::vector<int> twoPairs : {std::vector<int>{5, 5, 8, 8}, std::vector<int>{5, 8, 8, 5}}) {
        out = {42};
        EXPECT_EQ(static_cast<int>(MeshHelper::ComputeDegradedElement(twoPairs, ElementShape::QUADRANGLE_4NODE, out)),
                  0);
        EXPECT_EQ(out, (std::vector<int>{42}));
    }
    // A second-order triangle with a repeated node is not degraded either and gives shape 0.
    std::vector<int> second{3, 3, 4, 5, 6, 7};
    EXPECT_EQ(static_cast<int>(MeshHelper::ComputeDegradedElement(second, ElementShape::TRIANGLE_6NODE_SECOND_ORDER, out)), 0);

    // A 3-4-5 right triangle, so the distance is exactly 5.
    EXPECT_DOUBLE_EQ(MeshHelper::Distance(Node(true, 1, XYZ(0, 0, 0)), Node(true, 2, XYZ(3, 4, 0))), 5.0);
}

TEST(ElementModel, StorageKeepsEveryMemberOfItsElements)
{
    ElementStorage storage;
    // Node IDs 100 to 126 are all distinct, so any dropped or reordered node shows up.
    std::vector<int> nodes27(27);
    for (int i = 0; i < 27; ++i) nodes27[i] = 100 + i;
    storage.AddElement(Element(5, nodes27, ElementShape::HEXAHEDRON_27NODE_SECOND_ORDER, SolverElementType::C3D8,
                               ElementReferences(3, 4, {9}),
                               ElementAttributes({1, 2, 3}, 0.25, GenericElementType::CONTINUUM, -1)));
    storage.AddElement(Element(6, {1, 2}, ElementShape::LINE_2NODE, SolverElementType::B31,
                               ElementReferences(-1, 4, {}),
                               ElementAttributes({}, 2.0, GenericElementType::BEAM, 1)));
    // AppendAdditionalElementSetId adds to the list the element already has ({9} becomes {9, 10}),
    // and an absent ID 99 is ignored.
    storage.AppendAdditionalElementSetId(5, 10);
    storage.AppendAdditionalElementSetId(6, 11);
    storage.AppendAdditionalElementSetId(99, 12);  // absent: nothing happens

    // The copy is taken before the removal, and removing 6 from the original must leave the copy
    // with both elements.
    ElementStorage copy(storage);
    storage.RemoveElement(6);
    const Element hex = copy.GetElement(5);
    EXPECT_EQ(hex.NodeIDs, nodes27);
    EXPECT_EQ(hex.ElementModel, SolverElementType::C3D8);
    EXPECT_EQ(hex.ElementReferences.AdditionalElementSetIds, (std::vector<int>{9, 10}));
    EXPECT_TRUE(hex.ElementReferences.WasFound);
    EXPECT_EQ(hex.attributes.degreesOfFreedom, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(hex.attributes.weight, 0.25);
    EXPECT_EQ(hex.attributes.genericElementType, GenericElementType::CONTINUUM);
    // The element was given dimension -1, and the hexahedron shape yields 3.
    EXPECT_EQ(hex.attributes.dimension, 3);
    const Element line = copy.GetElement(6);
    EXPECT_FALSE(line.ElementReferences.WasFound);
    EXPECT_TRUE(line.attributes.degreesOfFreedom.empty());
    EXPECT_EQ(line.ElementReferences.AdditionalElementSetIds, (std::vector<int>{11}));
    EXPECT_FALSE(storage.HasElement(6));
    EXPECT_EQ(copy.Size(), 2u);
    ElementShape shape;
    std::vector<int> nodes;
    // GetShapeAndNodes reports through its return value whether the ID exists, and it fills the
    // outputs for element 6.
    ASSERT_TRUE(copy.GetShapeAndNodes(6, shape, nodes));
    EXPECT_EQ(shape, ElementShape::LINE_2NODE);
    EXPECT_EQ(nodes, (std::vector<int>{1, 2}));
    EXPECT_FALSE(copy.GetShapeAndNodes(7, shape, nodes));
}
