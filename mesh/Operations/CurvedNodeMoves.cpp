/*
 * Keeps tentative places for nodes of a second-order mesh read through a CurvedMeshReader, so that
 * every element that was sound at the mesh's own places stays sound. Held, Element and WasSound
 * cache what the reader gives for each node or element. m_moves holds only nodes that are away
 * from their held place, and Set logs each change into m_last so that Revert can take the changes
 * back. Move sets the node and fails at once on a spoiled triangle. For spoiled tetrahedra it lets
 * MendTetrahedra move free nodes of the nearby tetrahedra, and it reverts everything unless every
 * gathered element is sound.
 */
#include "mesh/Operations/CurvedNodeMoves.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <unordered_set>

#include "mesh/Operations/CurvedElements.h"

namespace Vorn {

namespace {

// The corners of the faces of a 10-node tetrahedron and the midside nodes of
// their edges (gmsh's order, CurvedElements.h).
constexpr int kFaces[4][6] = {{0, 1, 2, 4, 5, 6}, {0, 1, 3, 4, 9, 7}, {0, 2, 3, 6, 8, 7}, {1, 2, 3, 5, 8, 9}};

}  // namespace

// Reads the reader's place once per node and returns the cached copy afterwards, so a held place
// never reflects any move.
const CurvedNodeMoves::Place& CurvedNodeMoves::Held(std::size_t node)
{
    auto it = m_held.find(node);
    if (it == m_held.end()) it = m_held.emplace(node, m_reader.position(node)).first;
    return it->second;
}

CurvedNodeMoves::Place CurvedNodeMoves::At(std::size_t node)
{
    const auto moved = m_moves.find(node);
    return moved != m_moves.end() ? moved->second : Held(node);
}

const CurvedNodeMoves::Cached& CurvedNodeMoves::Element(std::size_t element)
{
    auto it = m_elements.find(element);
    if (it == m_elements.end()) {
        Cached cached;
        cached.kind = m_reader.element(element, cached.nodes);
        // Only a 10-node tetrahedron or a 6-node triangle keeps its kind. A wrong node count or
        // any other kind becomes Other, which WasSound treats as never sound, so Share is never
        // reached for it.
        const std::size_t count = cached.kind == CurvedMeshReader::Kind::Tetrahedron ? 10
                                  : cached.kind == CurvedMeshReader::Kind::Triangle  ? 6
                                                                                     : 0;
        if (count == 0 || cached.nodes.size() != count) cached.kind = CurvedMeshReader::Kind::Other;
        it = m_elements.emplace(element, std::move(cached)).first;
    }
    return it->second;
}

double CurvedNodeMoves::Share(const Cached& element, bool held)
{
    // The pointers in at point into places, which must outlive the SmallestJacobianShare call.
    // held picks the mesh's own places instead of the moved ones.
    std::array<Place, 10> places;
    std::array<const double*, 10> at{};
    for (std::size_t k = 0; k < element.nodes.size(); ++k) {
        places[k] = held ? Held(element.nodes[k]) : At(element.nodes[k]);
        at[k] = places[k].data();
    }
    if (element.kind == CurvedMeshReader::Kind::Tetrahedron) return SmallestJacobianShare(at);
    // A triangle passes only its first six pointers.
    return SmallestJacobianShare(std::array<const double*, 6>{at[0], at[1], at[2], at[3], at[4], at[5]});
}

bool CurvedNodeMoves::WasSound(std::size_t element)
{
    auto it = m_soundBefore.find(element);
    if (it == m_soundBefore.end()) {
        const Cached& cached = Element(element);
        // The element is measured at held places, so the result is its state before any move and
        // is cached per element. A reader's wasSound is used instead when it is set.
        const bool sound = cached.kind != CurvedMeshReader::Kind::Other &&
                           (m_reader.wasSound ? m_reader.wasSound(element) : Share(cached, true) > kSoundJacobianShare);
        it = m_soundBefore.emplace(element, sound).first;
    }
    return it->second;
}

void CurvedNodeMoves::Set(std::size_t node, const Place& to)
{
    const auto moved = m_moves.find(node);
    // Logs the node's earlier moved place, or none meaning held, before changing it; Revert
    // restores this entry.
    m_last.emplace_back(node, moved != m_moves.end() ? std::optional<Place>(moved->second) : std::nullopt);
    // Moving a node back to its held place removes it from m_moves, so Moves lists only nodes that
    // differ from the mesh.
    if (to == Held(node)) {
        m_moves.erase(node);
    } else {
        m_moves[node] = to;
    }
}

void CurvedNodeMoves::Revert()
{
    // Entries are undone newest first, so a node set twice ends where it was before the first Set.
    // For example, entries (n, none) then (n, A) restore A and then erase n, leaving it at its
    // held place.
    for (auto it = m_last.rbegin(); it != m_last.rend(); ++it) {
        if (it->second) {
            m_moves[it->first] = *it->second;
        } else {
            m_moves.erase(it->first);
        }
    }
    m_last.clear();
}

void CurvedNodeMoves::UndoLast() { Revert(); }

void CurvedNodeMoves::Put(std::size_t node, const Place& to)
{
    // Clearing the log makes this placement permanent for UndoLast and also drops the previous
    // Move's log.
    Set(node, to);
    m_last.clear();
}

bool CurvedNodeMoves::Spoiled(std::size_t element)
{
    // The test is written as "not greater" so that a NaN share counts as spoiled. An element that
    // was not sound before is never spoiled.
    return WasSound(element) && !(Share(Element(element), false) > kSoundJacobianShare);
}

bool CurvedNodeMoves::SoundAround(std::size_t node)
{
    std::vector<std::size_t> around;
    m_reader.users(node, around);
    for (std::size_t element : around) {
        if (Spoiled(element)) return false;
    }
    return true;
}

double CurvedNodeMoves::Smallest(std::size_t node, const Place& at)
{
    std::vector<std::size_t> around;
    m_reader.users(node, around);
    // Clearing the log here means UndoLast no longer reaches an earlier Move; the trial Set below
    // is undone by Revert.
    m_last.clear();
    Set(node, at);
    double smallest = std::numeric_limits<double>::infinity();
    for (std::size_t element : around) {
        if (WasSound(element)) smallest = std::min(smallest, Share(Element(element), false));
    }
    Revert();
    return smallest;
}

bool CurvedNodeMoves::Move(std::size_t node, const Place& to, std::size_t& spoiled, bool skinMidsides)
{
    // Each Move starts a fresh log, so UndoLast reaches only the latest Move that returned true; a
    // failing Move reverts itself.
    m_last.clear();
    // Where the node is at `to` already, its elements may yet be unsound (a
    // mesh joined from two that held it apart).
    if (At(node) == to && SoundAround(node)) return true;
    std::vector<std::size_t> around;
    m_reader.users(node, around);
    Set(node, to);
    // What the move alone spoils: a triangle ends it.
    bool spoilsTetrahedra = false;
    for (std::size_t element : around) {
        if (!Spoiled(element)) continue;
        if (Element(element).kind == CurvedMeshReader::Kind::Triangle) {
            spoiled = element;
            Revert();
            return false;
        }
        spoilsTetrahedra = true;
    }
    // With nothing spoiled, the plain move stands.
    if (!spoilsTetrahedra) return true;

    // The tetrahedra around the node and those next to them (with the skin
    // triangles at their nodes when skin midside nodes may move), over
    // nodes numbered locally; fixed are the node itself, the nodes on the
    // skin (unless skin midside nodes may move), those that other elements
    // use and those on a face of only one of the tetrahedra.
    using Kind = CurvedMeshReader::Kind;
    std::vector<std::size_t> part, triangles;
    std::set<std::size_t> inPart;
    std::vector<std::size_t> users;
    // Each tetrahedron around the node uses its own nodes, so part gathers those tetrahedra plus
    // every tetrahedron touching any of their nodes. inPart removes duplicates and later also
    // marks gathered triangles.
    for (std::size_t element : around) {
        if (Element(element).kind != Kind::Tetrahedron) continue;
        for (std::size_t n : Element(element).nodes) {
            m_reader.users(n, users);
            for (std::size_t u : users) {
                if (Element(u).kind == Kind::Tetrahedron && inPart.insert(u).second) part.push_back(u);
            }
        }
    }
    std::map<std::size_t, std::size_t> local;
    std::vector<std::size_t> nodes;
    // Gives each global node a local index in order of first appearance; nodes[i] maps the index
    // back.
    auto localOf = [&](std::size_t n) {
        const auto it = local.emplace(n, nodes.size());
        if (it.second) nodes.push_back(n);
        return it.first->second;
    };
    std::vector<QuadraticTetrahedron> tetrahedra;
    for (std::size_t element : part) {
        QuadraticTetrahedron tetrahedron;
        for (std::size_t k = 0; k < 10; ++k) tetrahedron[k] = localOf(Element(element).nodes[k]);
        tetrahedra.push_back(tetrahedron);
    }
    std::vector<QuadraticTriangle> skinTriangles;
    if (skinMidsides) {
        // The count is taken before the loop, so nodes that triangles add are not scanned for
        // further triangles.
        const std::size_t count = nodes.size();
        for (std::size_t i = 0; i < count; ++i) {
            m_reader.users(nodes[i], users);
            for (std::size_t u : users) {
                if (Element(u).kind != Kind::Triangle || !inPart.insert(u).second) continue;
                triangles.push_back(u);
                QuadraticTriangle triangle;
                for (std::size_t k = 0; k < 6; ++k) triangle[k] = localOf(Element(u).nodes[k]);
                skinTriangles.push_back(triangle);
            }
        }
    }
    std::vector<double> xyz;
    // onSkin marks every node of a gathered triangle; fixed is decided node by node below.
    std::vector<char> fixed(nodes.size(), 0), onSkin(nodes.size(), 0);
    for (const QuadraticTriangle& triangle : skinTriangles) {
        for (std::size_t i : triangle) onSkin[i] = 1;
    }
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const Place at = At(nodes[i]);
        xyz.insert(xyz.end(), at.begin(), at.end());
        if (nodes[i] == node || m_reader.onSkin(nodes[i])) {
            fixed[i] = onSkin[i] = 1;
            continue;
        }
        m_reader.users(nodes[i], users);
        // A node with any user outside part stays fixed. As a result, every element a mend can
        // move is in part and is checked at the end.
        fixed[i] = std::any_of(users.begin(), users.end(), [&](std::size_t u) { return inPart.count(u) == 0; });
    }
    // Each face is counted by its sorted corner triple. A face shared by two tetrahedra counts 2
    // and a face on the part's boundary counts 1; all six nodes of a boundary face are fixed.
    std::map<std::array<std::size_t, 3>, int> faces;
    for (const QuadraticTetrahedron& tetrahedron : tetrahedra) {
        for (const auto& face : kFaces) {
            std::array<std::size_t, 3> key{tetrahedron[face[0]], tetrahedron[face[1]], tetrahedron[face[2]]};
            std::sort(key.begin(), key.end());
            ++faces[key];
        }
    }
    for (const QuadraticTetrahedron& tetrahedron : tetrahedra) {
        for (const auto& face : kFaces) {
            std::array<std::size_t, 3> key{tetrahedron[face[0]], tetrahedron[face[1]], tetrahedron[face[2]]};
            std::sort(key.begin(), key.end());
            if (faces[key] != 1) continue;
            for (int k : face) fixed[tetrahedron[k]] = 1;
        }
    }
    // MendTetrahedra works on xyz in local indices. The changed places of free nodes are read back
    // and applied through Set, so Revert undoes them together with the node's own move.
    const std::vector<std::size_t> unsound = UnsoundTetrahedra(xyz, tetrahedra);
    MendTetrahedra(xyz, tetrahedra, onSkin, unsound, skinTriangles, fixed);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const Place at{xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]};
        if (!fixed[i] && at != At(nodes[i])) Set(nodes[i], at);
    }
    part.insert(part.end(), triangles.begin(), triangles.end());
    // Triangles join the final check, and any spoiled element rejects the whole move, mend
    // included.
    for (std::size_t element : part) {
        if (Spoiled(element)) {
            spoiled = element;
            Revert();
            return false;
        }
    }
    return true;
}

}  // namespace Vorn
