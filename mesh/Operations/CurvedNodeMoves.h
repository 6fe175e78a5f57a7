#pragma once
// Moving nodes of a second-order mesh while its elements stay sound: when a
// surface fill is placed, a skin node the fill and the master mesh hold at
// different places is put at one place for both, and each mesh's elements
// around it must stay sound there (CurvedElements.h measures them); the
// two meshes may also be read as one (MasterMesh::ExtendComponentMesh).
//
// A move keeps every 10-node tetrahedron and 6-node triangle around the node
// that was sound (as the mesh held it before any move) sound. Where the move
// alone spoils tetrahedra, they are mended as a fill's tetrahedra are
// (MendTetrahedra) over the tetrahedra around the node and those next to
// them, moving only nodes off the skin that no other element uses (the
// corners and midside nodes inside the mesh, near the node, none on a face
// of only one tetrahedron), and, where asked, midside nodes of the skin's
// triangles near it, which stay sound; a triangle the move itself spoils
// is not mended. Elements of any other kind are not checked, and their
// nodes never move in a mend.
#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Vorn {

// How a mesh is read around a node; nodes and elements are named by numbers
// of the mesh's own (IDs, tags or indices).
struct CurvedMeshReader {
    enum class Kind { Tetrahedron, Triangle, Other };  // 10-node, 6-node, anything else
    // Every element that uses the node, into `elements` (cleared first).
    std::function<void(std::size_t node, std::vector<std::size_t>& elements)> users;
    // The element's kind, its nodes in gmsh's order into `nodes`.
    std::function<Kind(std::size_t element, std::vector<std::size_t>& nodes)> element;
    // The node's place as the mesh holds it.
    std::function<std::array<double, 3>(std::size_t node)> position;
    // Whether the node is on the skin (shared with other meshes): a mend
    // never moves it.
    std::function<bool(std::size_t node)> onSkin;
    // Optional: whether an element was sound (instead of measuring it at
    // the places the mesh holds its nodes).
    std::function<bool(std::size_t element)> wasSound;
};

class CurvedNodeMoves {
public:
    using Place = std::array<double, 3>;

    explicit CurvedNodeMoves(CurvedMeshReader reader) : m_reader(std::move(reader)) {}

    // Puts the node at `to`, the moves held so far counting, where that
    // keeps the elements around it sound (mended as the header says): true,
    // the moves kept. Otherwise false, nothing moved, and `spoiled` names an
    // element the move leaves unsound. With skinMidsides, the mend may move
    // midside nodes of 6-node triangles too (as a fill's mend moves the
    // skin's), the triangles staying sound; the triangles' corners never.
    bool Move(std::size_t node, const Place& to, std::size_t& spoiled, bool skinMidsides = false);
    // Takes back the moves of the last Move that held.
    void UndoLast();
    // Puts the node at `to` as it is, unchecked (a move of many nodes at
    // once, checked with SoundAround after).
    void Put(std::size_t node, const Place& to);
    // Whether every element around the node that was sound still is.
    bool SoundAround(std::size_t node);
    // The smallest Jacobian share (CurvedElements.h) of the elements around
    // the node that were sound, were it at `at` (the moves so far counting);
    // infinity when there are none. Moves nothing.
    double Smallest(std::size_t node, const Place& at);

    // The nodes moved, with their places (a mend's moves too).
    const std::map<std::size_t, Place>& Moves() const { return m_moves; }
    // Whether the element was sound before any move.
    bool WasSound(std::size_t element);
    // Where the mesh holds the node, and where it is with the moves.
    const Place& Held(std::size_t node);
    Place At(std::size_t node);

private:
    struct Cached {
        CurvedMeshReader::Kind kind;
        std::vector<std::size_t> nodes;
    };
    const Cached& Element(std::size_t element);
    double Share(const Cached& element, bool held);
    void Set(std::size_t node, const Place& to);
    void Revert();
    // Whether the element was sound and is not with the moves.
    bool Spoiled(std::size_t element);

    CurvedMeshReader m_reader;
    std::unordered_map<std::size_t, Place> m_held;
    std::map<std::size_t, Place> m_moves;
    std::unordered_map<std::size_t, Cached> m_elements;
    std::unordered_map<std::size_t, bool> m_soundBefore;
    // The moves of the last Move: each node with where it was before.
    std::vector<std::pair<std::size_t, std::optional<Place>>> m_last;
};

}  // namespace Vorn
