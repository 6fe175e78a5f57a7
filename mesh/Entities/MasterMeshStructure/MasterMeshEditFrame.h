#pragma once
// What every edit of the master mesh shares: the frame an edit runs in
// (master model made current, body run, a failure logged with the edit's
// fixed text and turned into its failure value), the refusal of bad input,
// the checks of input numbers, the eight first-order shapes of an element
// batch, and the element-batch writer. Included by the MasterMesh*.cpp
// sources only.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>
#include <string>
#include <utility>
#include <vector>

#include "core/Diagnostics/LumarcException.h"
#include "core/Log/Log.h"
#include "mesh/Entities/MasterMeshStructure/MasterMesh.h"
#include "mesh/MeshEngineWrapper.h"
#include "mesh/Operations/CouplingMigration.h"

namespace Vorn {

// A number an edit cannot use (see RefuseEditNumber). Unlike the edits'
// other refusals it reaches the caller as an exception (ValueError from
// Python) instead of the edit's failure value.
class EditNumberRefused : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Runs one edit: makes the master model current and runs the body. A
// std::exception from either is logged at ERROR as the fixed failure text,
// ": " and the exception's text under the edit's function name; the edit then
// reports failure (false), except for a refused number (EditNumberRefused),
// which is logged the same way and passed on. Nothing is rolled back here:
// the edits validate their whole input before the first change, so a refusal
// changes nothing. Exceptions of other types pass to the caller.
template <typename Body>
bool RunMasterEdit(const char* function, const char* failureText, Body&& body)
{
    try {
        MeshEngineWrapper::getInstance().ActivateMasterMesh();
        body();
        return true;
    } catch (const EditNumberRefused& e) {
        VORN_LOG_ERROR_EX(failureText, e, function);
        throw;
    } catch (const std::exception& e) {
        VORN_LOG_ERROR_EX(failureText, e, function);
        return false;
    }
}

// The same for an edit with a result: what the body returns, or `failure`
// after a caught failure.
template <typename Result, typename Body>
Result RunMasterEdit(const char* function, const char* failureText, Result failure, Body&& body)
{
    std::optional<Result> result;
    if (!RunMasterEdit(function, failureText, [&]() { result.emplace(body()); })) return failure;
    return std::move(*result);
}

// Refuses an edit: logs the message at ERROR on its own line and throws it,
// so that the edit's frame adds its own line after it.
[[noreturn]] inline void RefuseEdit(const std::string& message, const char* function)
{
    VORN_LOG_ERROR(message, function);
    throw LumarcException(message);
}

// The checks of the numbers an edit is given, written once for every edit.
// A number that is NaN or infinite, a negative tolerance, a point, normal or
// vector that is not three finite values, and a position an edit would
// compute beyond the range the mesh stores are refused before the first
// change: logged at ERROR on their own line and thrown as EditNumberRefused
// (std::invalid_argument), which the edit's frame passes on.
[[noreturn]] inline void RefuseEditNumber(const std::string& message, const char* function)
{
    VORN_LOG_ERROR(message, function);
    throw EditNumberRefused(message);
}

// A tolerance or distance: finite and not negative (0 is allowed).
inline void RequireDistance(double value, const std::string& what, const char* function)
{
    if (!std::isfinite(value) || value < 0.0) {
        std::ostringstream text;
        text << what << " must be a finite number not below 0, got " << value << ".";
        RefuseEditNumber(text.str(), function);
    }
}

// A position: three finite coordinates.
inline void RequireFinitePosition(double x, double y, double z, const std::string& what, const char* function)
{
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
        RefuseEditNumber(what + " must hold finite coordinates.", function);
    }
}

// Three finite values of a point, normal or vector given as floats; anything
// else is refused with the given text.
inline std::array<double, 3> RequireTriple(const std::vector<float>& values, const std::string& countText,
                                           const std::string& finiteText, const char* function)
{
    if (values.size() != 3) RefuseEditNumber(countText, function);
    for (float v : values) {
        if (!std::isfinite(v)) RefuseEditNumber(finiteText, function);
    }
    return {static_cast<double>(values[0]), static_cast<double>(values[1]), static_cast<double>(values[2])};
}

// The nearest single-precision value, widened back (infinite beyond the
// single-precision range). Out of line on purpose: GCC 12 at -O3 vectorizes
// two inlined narrowings of neighbouring coordinates and stores the unrounded
// doubles.
double RoundToSingle(double value);

// Marks element IDs seen once: a flag per ID when the IDs are dense (as the
// master hands them out) and the edit touches a fair share of them, a hash
// set otherwise (tags of a loaded file far apart, or a small selection in a
// large mesh), so that the cost follows the selection.
class SeenElements {
public:
    SeenElements(std::size_t largestId, std::size_t elementCount, std::size_t expected)
        : m_dense(largestId <= 4 * elementCount + 65536 && largestId <= 32 * expected + 65536)
    {
        if (m_dense) m_flags.assign(largestId + 1, 0);
    }
    // True the first time the ID is given.
    bool Insert(int id)
    {
        if (m_dense && id >= 0 && static_cast<std::size_t>(id) < m_flags.size()) {
            if (m_flags[id]) return false;
            m_flags[id] = 1;
            return true;
        }
        return m_other.insert(id).second;
    }
    bool Contains(int id) const
    {
        if (m_dense && id >= 0 && static_cast<std::size_t>(id) < m_flags.size()) return m_flags[id] != 0;
        return m_other.count(id) != 0;
    }

private:
    bool m_dense;
    std::vector<char> m_flags;
    std::unordered_set<int> m_other;
};

// The eight first-order shapes in the order of an element batch and of the
// shape list an edit hands to AddElements.
inline const std::array<ElementShape, 8>& FirstOrderShapes()
{
    static const std::array<ElementShape, 8> shapes = {
        ElementShape::POINT_1NODE,       ElementShape::LINE_2NODE,   ElementShape::TRIANGLE_3NODE,
        ElementShape::QUADRANGLE_4NODE,  ElementShape::TETRAHEDRON_4NODE, ElementShape::PYRAMID_5NODE,
        ElementShape::PRISM_6NODE,       ElementShape::HEXAHEDRON_8NODE};
    return shapes;
}

// Place of a shape in FirstOrderShapes(), -1 for any other shape.
inline int FirstOrderSlot(ElementShape shape)
{
    const auto& shapes = FirstOrderShapes();
    for (int i = 0; i < 8; ++i) {
        if (shapes[i] == shape) return i;
    }
    return -1;
}

// The elements an edit rebuilds, by component and new shape in the order
// they enter the element batch, so that their new IDs can be read off the
// edit's addition transactions (one per component, listing its new elements
// shape by shape, each shape in batch order); and the elements it drops.
class RebuiltElements {
public:
    void Rebuilt(ElementShape newShape, int componentId, int oldId)
    {
        const int slot = FirstOrderSlot(newShape);
        if (slot < 0) return;
        m_old[componentId][static_cast<std::size_t>(slot)].push_back(oldId);
    }
    void Dropped(int oldId) { m_dropped.push_back(oldId); }
    // Fills the element renames and dropped elements of `renames`.
    void Collect(const std::vector<MeshTransaction>& added, EditRenames& renames) const
    {
        for (const MeshTransaction& transaction : added) {
            auto old = m_old.find(transaction.meshComponentId);
            if (old == m_old.end()) continue;
            std::array<std::size_t, 8> next{};
            for (std::size_t k = 0; 5 * k + 3 < transaction.elements.size(); ++k) {
                const int slot = FirstOrderSlot(static_cast<ElementShape>(transaction.elements[5 * k + 3]));
                if (slot < 0) continue;
                const std::vector<int>& ids = old->second[static_cast<std::size_t>(slot)];
                std::size_t& at = next[static_cast<std::size_t>(slot)];
                if (at < ids.size()) renames.elements.emplace(ids[at++], transaction.elements[5 * k]);
            }
        }
        renames.droppedElements.insert(m_dropped.begin(), m_dropped.end());
    }

private:
    std::unordered_map<int, std::array<std::vector<int>, 8>> m_old;
    std::vector<int> m_dropped;
};

// The solver types the caller's map gives the eight shapes; a shape the map
// lacks is entered with NOT_SPECIFIED (the caller sees the keys afterwards).
inline std::vector<SolverElementType> DefaultSolverTypes(ShapeModelMap& models)
{
    std::vector<SolverElementType> types;
    types.reserve(8);
    for (ElementShape shape : FirstOrderShapes()) types.push_back(models[shape]);
    return types;
}

// The attributes every rebuilt or copied element gets: six degrees of
// freedom of 1.0, weight -1.0, no generic type, dimension from the shape.
inline ElementAttributes EditedElementAttributes()
{
    return ElementAttributes(std::vector<double>(6, 1.0), -1.0, GenericElementType::NOT_SPECIFIED, -1);
}

template <typename IdOf, typename NodesOf, typename ModelOf>
void MasterMesh::_writeElements(ElementShape shape, int componentId, ElementSet* set, std::size_t count, IdOf idOf,
                                NodesOf nodesOf, ModelOf modelOf, const ElementAttributes& attributes, bool preview,
                                MeshTransaction& transaction)
{
    if (count == 0) return;
    const int n = GetElementNodeCount(shape);
    const int dimension = GetElementDimension(shape);
    const int setId = set ? set->GetComponentId() : -1;
    if (set && !preview) set->ReserveElementIds(set->ElementIds().size() + count);
    transaction.elements.reserve(transaction.elements.size() + 5 * count);
    transaction.connectivity.reserve(transaction.connectivity.size() + count);
    const auto record = [&](int id, const int* nodes, SolverElementType model) {
        transaction.elements.insert(transaction.elements.end(), {id, componentId, setId, static_cast<int>(shape),
                                                                 static_cast<int>(model)});
        transaction.connectivity.emplace_back(nodes, nodes + n);
    };
    std::vector<int> nodeIds(static_cast<std::size_t>(n));
    if (preview) {
        for (std::size_t k = 0; k < count; ++k) {
            nodesOf(k, nodeIds.data());
            record(static_cast<int>(idOf(k)), nodeIds.data(), modelOf(k));
        }
        return;
    }
    // Runs of elements whose IDs fall into one block: one gmsh call per run,
    // buffers the size of a block.
    std::vector<std::size_t> runIds;
    std::vector<std::size_t> runNodes;
    std::vector<int> runInts;
    for (std::size_t begin = 0; begin < count;) {
        const std::size_t block = static_cast<std::size_t>(idOf(begin)) / kElementChunk;
        runIds.clear();
        runNodes.clear();
        runInts.clear();
        std::size_t end = begin;
        for (; end < count; ++end) {
            const std::size_t id = static_cast<std::size_t>(idOf(end));
            if (id / kElementChunk != block) break;
            runIds.push_back(id);
            nodesOf(end, nodeIds.data());
            runInts.insert(runInts.end(), nodeIds.begin(), nodeIds.end());
            for (int node : nodeIds) runNodes.push_back(static_cast<std::size_t>(node));
        }
        _addElementsInBlocks(static_cast<int>(shape), runIds, runNodes);
        for (std::size_t k = begin; k < end; ++k) {
            const int id = static_cast<int>(runIds[k - begin]);
            const int* nodes = runInts.data() + (k - begin) * n;
            const SolverElementType model = modelOf(k);
            if (set) set->AddElementID(id);
            for (int j = 0; j < n; ++j) m_nodeToElements.Add(nodes[j], id);
            m_elementStorage.AddElement(id, nodes, static_cast<std::size_t>(n), shape, model, componentId, setId,
                                        attributes.degreesOfFreedom, attributes.weight,
                                        attributes.genericElementType, dimension);
            record(id, nodes, model);
        }
        begin = end;
    }
}

}  // namespace Vorn
