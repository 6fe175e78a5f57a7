/*
 * Plain value classes carry meshing parameters: one each for 1D, 2D and 3D meshing, a separate 2D
 * class with its own tuning factors, and the enums and seeding record they use. No member checks
 * its input. Each getter returns a copy, and each setter overwrites one field, so a caller that
 * reads the seeding vector and edits it changes nothing until it sets it back. The enums give
 * their integer values explicitly, so reordering the names keeps stored or cast integers meaning
 * the same choice.
 */
#pragma once
// Parameters of one meshing request, passed by value to the meshers.
#include <vector>

#include "geometry/Common/XYZ.h"

namespace Vorn {

enum class MeshElementOrder : int { FIRST = 0, SECOND = 1 };
// The values skip from 1 to 5, so casting a consecutive run of ints gives values that have no name
// here.
enum class Mesh2DAlgorithmChoice : int { MESH_ADAPT = 1, DELAUNAY = 5, FRONTAL = 6, BAMG = 7, DELAUNAY_QUAD = 8 };
enum class Mesh3DAlgorithmChoice : int { BASE_TETRAHEDRALIZATION = 0 };
enum class Target3DMeshType : int { TETRA = 0, HEXA = 1 };
// Holds 0 and 1 like a bool but is a scoped type: a plain bool needs an explicit cast, and
// RecombineNodePositioning below cannot be passed in its place.
enum class RecombineAll : int { FALSE = 0, TRUE = 1 };
enum class RecombinationAlgorithm : int { Simple = 0, Blossom = 1, SimpleFullQuad = 2, BlossomFullQuad = 3 };
enum class RecombineNodePositioning : int { FALSE = 0, TRUE = 1 };

// A default-constructed record has zero nodes and default XYZ points, and nothing here checks that
// the three points and the count agree.
struct EdgeSeedingParameters {
    int number_of_nodes = 0;
    XYZ edge_start;
    XYZ edge_mid;
    XYZ edge_end;
};

class Mesh1DSettings {
public:
    // Edge seeding starts empty and is filled only through SetEdgeSeedingParameters.
    Mesh1DSettings(double elementSize, MeshElementOrder order) : m_elementSize(elementSize), m_elementOrder(order) {}

    double GetElementSize() const { return m_elementSize; }
    void SetElementSize(double size) { m_elementSize = size; }
    MeshElementOrder GetElementOrder() const { return m_elementOrder; }
    void SetElementOrder(MeshElementOrder order) { m_elementOrder = order; }
    // Returns the vector by value, so edits to the result reach the settings only when passed back
    // to the setter, which moves its argument in.
    std::vector<EdgeSeedingParameters> GetEdgeSeedingParameters() const { return m_edgeSeeding; }
    void SetEdgeSeedingParameters(std::vector<EdgeSeedingParameters> seeds) { m_edgeSeeding = std::move(seeds); }

private:
    double m_elementSize;
    MeshElementOrder m_elementOrder;
    std::vector<EdgeSeedingParameters> m_edgeSeeding;
};

class Mesh2DSettings {
public:
    // Members are initialised in declaration order, which matches the parameter order, and edge
    // seeding starts empty.
    Mesh2DSettings(double elementSize, MeshElementOrder order, Mesh2DAlgorithmChoice algorithm,
                   RecombineAll recombineAll, RecombinationAlgorithm recombinationAlgorithm,
                   float recombineMinimumQuality, RecombineNodePositioning nodePositioning,
                   int recombineOptimizeTopology)
        : m_elementSize(elementSize),
          m_elementOrder(order),
          m_algorithm(algorithm),
          m_recombineAll(recombineAll),
          m_recombinationAlgorithm(recombinationAlgorithm),
          m_recombineMinimumQuality(recombineMinimumQuality),
          m_recombineNodePositioning(nodePositioning),
          m_recombineOptimizeTopology(recombineOptimizeTopology) {}

    static Mesh2DSettings GetDefaultTriaMeshSettings(double elementSize) {
        // The recombination fields are filled even though RecombineAll is FALSE, so a later
        // SetRecombineAll(RecombineAll::TRUE) recombines with Blossom, minimum quality 0.5 and
        // topology value 5 without further setup.
        return Mesh2DSettings(elementSize, MeshElementOrder::FIRST, Mesh2DAlgorithmChoice::DELAUNAY,
                              RecombineAll::FALSE, RecombinationAlgorithm::Blossom, 0.5f,
                              RecombineNodePositioning::TRUE, 5);
    }

    double GetElementSize() const { return m_elementSize; }
    void SetElementSize(double size) { m_elementSize = size; }
    MeshElementOrder GetElementOrder() const { return m_elementOrder; }
    void SetElementOrder(MeshElementOrder order) { m_elementOrder = order; }
    // The algorithm choice, like the recombination algorithm below, has no setter, so after
    // construction it changes only when the whole object is replaced.
    Mesh2DAlgorithmChoice GetMeshAlgorithmChoice() const { return m_algorithm; }
    RecombineAll GetRecombineAll() const { return m_recombineAll; }
    void SetRecombineAll(RecombineAll value) { m_recombineAll = value; }
    RecombinationAlgorithm GetRecombinationAlgorithm() const { return m_recombinationAlgorithm; }
    float GetRecombineMinimumQuality() const { return m_recombineMinimumQuality; }
    void SetRecombineMinimumQuality(float value) { m_recombineMinimumQuality = value; }
    RecombineNodePositioning GetRecombineNodePositioning() const { return m_recombineNodePositioning; }
    void SetRecombineNodePositioning(RecombineNodePositioning value) { m_recombineNodePositioning = value; }
    int GetRecombineOptimizeTopology() const { return m_recombineOptimizeTopology; }
    void SetRecombineOptimizeTopology(int value) { m_recombineOptimizeTopology = value; }
    std::vector<EdgeSeedingParameters> GetEdgeSeedingParameters() const { return m_edgeSeeding; }
    void SetEdgeSeedingParameters(std::vector<EdgeSeedingParameters> seeds) { m_edgeSeeding = std::move(seeds); }

private:
    double m_elementSize;
    MeshElementOrder m_elementOrder;
    Mesh2DAlgorithmChoice m_algorithm;
    RecombineAll m_recombineAll;
    RecombinationAlgorithm m_recombinationAlgorithm;
    float m_recombineMinimumQuality;
    RecombineNodePositioning m_recombineNodePositioning;
    int m_recombineOptimizeTopology;
    std::vector<EdgeSeedingParameters> m_edgeSeeding;
};

class Mesh3DSettings {
public:
    // Takes the element type before the algorithm, unlike the member order. Both are distinct
    // scoped enum types, so swapping those two arguments fails to compile rather than mixing them
    // up.
    Mesh3DSettings(double elementSize, Target3DMeshType type, Mesh3DAlgorithmChoice algorithm, MeshElementOrder order)
        : m_elementSize(elementSize), m_algorithm(algorithm), m_elementType(type), m_elementOrder(order) {}

    double GetElementSize() const { return m_elementSize; }
    void SetElementSize(double size) { m_elementSize = size; }
    Mesh3DAlgorithmChoice GetMeshAlgorithmChoice() const { return m_algorithm; }
    Target3DMeshType GetElementType() const { return m_elementType; }
    void SetElementType(Target3DMeshType type) { m_elementType = type; }
    MeshElementOrder GetElementOrder() const { return m_elementOrder; }
    void SetElementOrder(MeshElementOrder order) { m_elementOrder = order; }

private:
    double m_elementSize;
    Mesh3DAlgorithmChoice m_algorithm;
    Target3DMeshType m_elementType;
    MeshElementOrder m_elementOrder;
};

// A second 2D parameter set, independent of Mesh2DSettings: nothing here converts between the two,
// and its edge seeding is a list of doubles rather than EdgeSeedingParameters records.
class MeshNETGEN2DSettings {
public:
    // Eleven positional arguments, five of them float. A number passed in the wrong float position
    // converts silently, so callers must keep this exact order.
    MeshNETGEN2DSettings(double elementSize, float curvaturesafety, float surfmeshcurvfac, int segmentsperedge,
                         float grading, float linelengthfac, float closeedgefac, bool quadDominated,
                         int optsteps2d, int optsteps3d, bool secondorder)
        : m_elementSize(elementSize),
          m_curvaturesafety(curvaturesafety),
          m_surfmeshcurvfac(surfmeshcurvfac),
          m_segmentsperedge(segmentsperedge),
          m_grading(grading),
          m_linelengthfac(linelengthfac),
          m_closeedgefac(closeedgefac),
          m_quadDominated(quadDominated),
          m_optsteps2d(optsteps2d),
          m_optsteps3d(optsteps3d),
          m_secondorder(secondorder) {}

    double GetElementSize() const { return m_elementSize; }
    void SetElementSize(double v) { m_elementSize = v; }
    float GetCurvaturesafety() const { return m_curvaturesafety; }
    void SetCurvaturesafety(float v) { m_curvaturesafety = v; }
    float GetSurfmeshcurvfac() const { return m_surfmeshcurvfac; }
    void SetSurfmeshcurvfac(float v) { m_surfmeshcurvfac = v; }
    int GetSegmentsperedge() const { return m_segmentsperedge; }
    void SetSegmentsperedge(int v) { m_segmentsperedge = v; }
    float GetGrading() const { return m_grading; }
    void SetGrading(float v) { m_grading = v; }
    float GetLinelengthfac() const { return m_linelengthfac; }
    void SetLinelengthfac(float v) { m_linelengthfac = v; }
    float GetCloseedgefac() const { return m_closeedgefac; }
    void SetCloseedgefac(float v) { m_closeedgefac = v; }
    bool GetQuad_dominated() const { return m_quadDominated; }
    void SetQuad_dominated(bool v) { m_quadDominated = v; }
    int GetOptsteps2d() const { return m_optsteps2d; }
    void SetOptsteps2d(int v) { m_optsteps2d = v; }
    int GetOptsteps3d() const { return m_optsteps3d; }
    void SetOptsteps3d(int v) { m_optsteps3d = v; }
    bool GetSecondorder() const { return m_secondorder; }
    void SetSecondorder(bool v) { m_secondorder = v; }
    // Returned by copy like the other classes' seeding, and the setter moves its argument in.
    std::vector<double> GetEdgeSeedingParameters() const { return m_edgeSeeding; }
    void SetEdgeSeedingParameters(std::vector<double> seeds) { m_edgeSeeding = std::move(seeds); }

private:
    double m_elementSize;
    float m_curvaturesafety;
    float m_surfmeshcurvfac;
    int m_segmentsperedge;
    float m_grading;
    float m_linelengthfac;
    float m_closeedgefac;
    bool m_quadDominated;
    int m_optsteps2d;
    int m_optsteps3d;
    bool m_secondorder;
    std::vector<double> m_edgeSeeding;
};

}  // namespace Vorn
