// Placing standalone meshes, adding, deleting and querying nodes and elements
// of the master mesh, and the upkeep of its gmsh model.
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "core/Diagnostics/LumarcException.h"
#include "core/Log/Log.h"
#include "mesh/Entities/MasterMeshStructure/MasterMesh.h"
#include "mesh/Entities/MasterMeshStructure/MasterMeshEditFrame.h"
#include "mesh/GmshApi.h"
#include "mesh/MeshEngineWrapper.h"
#include "mesh/Operations/CurvedElements.h"
#include "mesh/Operations/CurvedNodeMoves.h"

namespace Vorn {

namespace {

// Rounds to six decimals. From 2^52 on every double is a whole number, so
// rounding cannot change it, and scaling it by 10^6 could overflow to
// infinity (from about 1.8e302): such values keep their value.
double Round6(double value)
{
    if (!(std::fabs(value) < 4503599627370496.0)) return value;
    return std::round(value * 1e6) / 1e6;
}

// Position of each node tag in a gmsh node list: a vector when the tags are
// dense, a hash map otherwise.
class TagIndex {
public:
    explicit TagIndex(const std::vector<std::size_t>& tags) {
        std::size_t maxTag = 0;
        for (std::size_t t : tags) maxTag = std::max(maxTag, t);
        m_dense = maxTag <= 4 * tags.size() + 1024;
        if (m_dense) {
            m_vector.assign(maxTag + 1, kNone);
            for (std::size_t i = 0; i < tags.size(); ++i) m_vector[tags[i]] = i;
        } else {
            m_map.reserve(tags.size());
            for (std::size_t i = 0; i < tags.size(); ++i) m_map.emplace(tags[i], i);
        }
    }
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t Find(std::size_t tag) const {
        if (m_dense) return tag < m_vector.size() ? m_vector[tag] : kNone;
        auto it = m_map.find(tag);
        return it == m_map.end() ? kNone : it->second;
    }

private:
    bool m_dense = true;
    std::vector<std::size_t> m_vector;
    std::unordered_map<std::size_t, std::size_t> m_map;
};

// The places a fill's skin node may take between the fill's and the
// master's are tried at every kPlacesBetween-th of the way.
constexpr int kPlacesBetween = 64;

// A place as "(x, y, z)", six significant digits each.
std::string PlaceText(const std::array<double, 3>& at)
{
    char text[96];
    std::snprintf(text, sizeof(text), "(%.6g, %.6g, %.6g)", at[0], at[1], at[2]);
    return text;
}

// The elements a placement reads from a fill (node tags per element type),
// numbered across the types in that order, and the elements that use the
// nodes asked about: one pass over the elements finds them for a batch of
// nodes, so a batch is gathered at once (with the nodes a few elements
// around it, where asked).
class FillElements {
public:
    FillElements(const std::vector<int>& types, const std::vector<std::vector<std::size_t>>& elementTags,
                 const std::vector<std::vector<std::size_t>>& nodeTags)
    {
        std::size_t first = 0;
        for (std::size_t t = 0; t < types.size(); ++t) {
            const std::size_t count = elementTags[t].size();
            if (count == 0) continue;
            m_blocks.push_back({types[t], nodeTags[t].size() / count, first, &elementTags[t], &nodeTags[t]});
            first += count;
        }
    }
    // The users of the nodes and of those up to `rings` elements around them.
    void Gather(const std::vector<std::size_t>& nodes, int rings)
    {
        std::unordered_set<std::size_t> wanted;
        for (std::size_t node : nodes) {
            if (!m_users.count(node)) wanted.insert(node);
        }
        for (int ring = 0; ring <= rings && !wanted.empty(); ++ring) wanted = Pass(wanted, ring < rings);
    }
    // The users of the node, gathered with those of the nodes two elements
    // around it (a mend asks for them next) when not known yet.
    void Users(std::size_t node, std::vector<std::size_t>& users)
    {
        if (!m_users.count(node)) Gather({node}, 2);
        users = m_users.at(node);
    }
    // Whether a 10-node tetrahedron has the node as a midside node (the
    // node's users gathered).
    bool IsQuadraticMidside(std::size_t node)
    {
        if (!m_users.count(node)) Pass({node}, false);
        for (std::size_t element : m_users.at(node)) {
            const Block& block = BlockOf(element);
            if (block.type != static_cast<int>(ElementShape::TETRAHEDRON_10NODE_SECOND_ORDER) || block.n != 10) continue;
            const std::size_t* nodes = block.nodes->data() + (element - block.first) * 10;
            for (std::size_t k = 4; k < 10; ++k) {
                if (nodes[k] == node) return true;
            }
        }
        return false;
    }
    CurvedMeshReader::Kind Element(std::size_t element, std::vector<std::size_t>& nodes) const
    {
        const Block& block = BlockOf(element);
        const std::size_t k = element - block.first;
        nodes.assign(block.nodes->begin() + k * block.n, block.nodes->begin() + (k + 1) * block.n);
        return block.type == static_cast<int>(ElementShape::TETRAHEDRON_10NODE_SECOND_ORDER) && block.n == 10
                   ? CurvedMeshReader::Kind::Tetrahedron
                   : CurvedMeshReader::Kind::Other;
    }
    std::size_t Tag(std::size_t element) const
    {
        const Block& block = BlockOf(element);
        return (*block.tags)[element - block.first];
    }

private:
    struct Block {
        int type;
        std::size_t n;
        std::size_t first;
        const std::vector<std::size_t>* tags;
        const std::vector<std::size_t>* nodes;
    };
    const Block& BlockOf(std::size_t element) const
    {
        for (const Block& block : m_blocks) {
            if (element < block.first + block.tags->size()) return block;
        }
        throw std::out_of_range("element " + std::to_string(element) + " is not one of the fill's");
    }
    // Finds the users of the wanted nodes; gives the other nodes of those
    // users whose own are not known yet, when asked to.
    std::unordered_set<std::size_t> Pass(const std::unordered_set<std::size_t>& wanted, bool around)
    {
        for (std::size_t node : wanted) m_users[node];
        std::unordered_set<std::size_t> next;
        for (const Block& block : m_blocks) {
            const std::size_t count = block.tags->size();
            for (std::size_t k = 0; k < count; ++k) {
                const std::size_t* nodes = block.nodes->data() + k * block.n;
                bool uses = false;
                for (std::size_t j = 0; j < block.n; ++j) {
                    if (!wanted.count(nodes[j])) continue;
                    m_users[nodes[j]].push_back(block.first + k);
                    uses = true;
                }
                if (!uses || !around) continue;
                for (std::size_t j = 0; j < block.n; ++j) {
                    if (!m_users.count(nodes[j])) next.insert(nodes[j]);
                }
            }
        }
        return next;
    }

    std::vector<Block> m_blocks;
    std::unordered_map<std::size_t, std::vector<std::size_t>> m_users;
};

// One WARN line naming the IDs a bulk deletion skipped (the first 20 of
// them, in ascending order, and how many there were).
void WarnUnknownIds(const std::string& operation, const std::string& kind, std::vector<int> ids,
                    const char* function)
{
    const std::size_t count = ids.size();
    VORN_LOG_WARN(operation + ": " + std::to_string(count) + " unknown " + kind + " ID(s) skipped:" +
                      IdListText(std::move(ids), 20) + "; the other " + kind + "s are deleted.",
                  function);
}

}  // namespace

// ---------------------------------------------------------------------------
// Placing a standalone mesh.

ComponentMesh* MasterMesh::ExtendComponentMesh(ComponentMesh& target, const Mesh& source, ShapeModelMap models,
                                               bool preview)
{
    const char* fn = "Vorn::MasterMesh::ExtendComponentMesh";
    MeshEngineWrapper& wrapper = MeshEngineWrapper::getInstance();
    const int componentId = target.GetComponentMeshId();
    MeshTransaction transaction;
    transaction.meshComponentId = componentId;
    // The target's elements must land in element sets of its own (positive
    // set IDs), or no edit could touch them afterwards.
    for (int d = 0; d <= 3; ++d) {
        if (target.GetElementsByDimension(static_cast<ElementDimension>(d))->GetComponentId() < 1) {
            RefuseEdit("ExtendComponentMesh: component mesh " + std::to_string(componentId) +
                           " has no element set for " + std::to_string(d) + "D elements.",
                       fn);
        }
    }

    // Activating a mesh whose model an earlier placement took would make
    // the model again, empty: the placement would bring nothing.
    if (source.IsUsedUp()) {
        RefuseEdit("ExtendComponentMesh: the mesh was placed already (into component mesh " +
                       std::to_string(source.GetPlacedComponentId()) +
                       "), which took its nodes and elements; mesh or load it again to place it once more.",
                   fn);
    }

    wrapper.ActivateMesh(source);
    std::vector<int> types;
    std::vector<std::vector<std::size_t>> elementTags;
    std::vector<std::vector<std::size_t>> nodeTags;
    Gmsh::model::mesh::getElements(types, elementTags, nodeTags, -1, -1);

    const ElementFilter filter = source.GetMeshAdditionElementFilter();
    if (filter != -1) {
        int dropped = 0;
        for (int t = static_cast<int>(types.size()) - 1; t >= 0; --t) {
            if (GetElementDimension(static_cast<ElementShape>(types[t])) != filter) {
                types.erase(types.begin() + t);
                elementTags.erase(elementTags.begin() + t);
                nodeTags.erase(nodeTags.begin() + t);
                ++dropped;
            }
        }
        VORN_LOG_INFO("ElementFilter: kept dimension-" + std::to_string(filter) + " elements, discarded " +
                          std::to_string(dropped) + " other element type(s).",
                      fn);
    }
    // Every type must be a known shape before anything changes.
    for (int type : types) GetElementDimension(static_cast<ElementShape>(type));

    std::size_t elementCount = 0;
    std::size_t nodeReferences = 0;
    for (std::size_t t = 0; t < types.size(); ++t) {
        elementCount += elementTags[t].size();
        nodeReferences += nodeTags[t].size();
    }
    VORN_LOG_DEBUG("Attempt to load " + std::to_string(elementCount) + " element(s) and " +
                       std::to_string(nodeReferences) + " nodes(s)",
                   fn);

    if (types.empty()) {
        if (wrapper.RemoveMesh(source)) VORN_LOG_INFO("Discarded empty temporary mesh!", fn);
        source.RecordPlacement(componentId, false);
    } else {
        wrapper.ActivateMasterMesh();
        const std::size_t maxNode = m_maxNodeTag;
        const bool direct = maxNode == 0 && static_cast<int>(source.GetSourceMeshFormat()) != 0 && !preview;
        if (direct) {
            VORN_LOG_INFO("Placing component mesh from path: " + source.GetSourceMeshPath(), fn);
        }

        // Coordinates of the source's nodes, read once.
        wrapper.ActivateMesh(source);
        auto sourceTags = std::make_unique<std::vector<std::size_t>>();
        auto sourceCoord = std::make_unique<std::vector<double>>();
        std::vector<double> unusedParametric;
        Gmsh::model::mesh::getNodes(*sourceTags, *sourceCoord, unusedParametric, -1, -1, true, false);
        auto index = std::make_unique<TagIndex>(*sourceTags);

        // A surface fill shares its boundary with the master: a node whose
        // tag is the ID of a node of the fill's skin, active in the master at
        // exactly its coordinates, is that node. Every other node is new, as
        // in any other placement: also one whose tag happens to name another
        // master node at its place (an interior node of an earlier fill of
        // the same skin). A direct load brings a file, which never carries
        // the mark.
        const std::shared_ptr<const std::unordered_set<int>> skinNodes = source.GetFillSkinNodes();
        const bool shareBoundary = skinNodes && !direct && maxNode > 0;
        if (shareBoundary) wrapper.ActivateMasterMesh();
        std::vector<double> masterXyz;
        std::vector<double> unusedMasterParametric;
        auto masterPlace = [&](std::size_t tag, std::array<double, 3>& at) {
            if (tag == 0 || tag > maxNode || skinNodes->count(static_cast<int>(tag)) == 0 ||
                !_nodeExists(static_cast<int>(tag))) {
                return false;
            }
            try {
                Gmsh::model::mesh::getNode(tag, masterXyz, unusedMasterParametric);
            } catch (const std::runtime_error&) {
                return false;  // not in the master model: a new node
            }
            if (masterXyz.size() < 3) return false;
            at = {masterXyz[0], masterXyz[1], masterXyz[2]};
            return true;
        };
        // The master's places of the fill's skin nodes, read once.
        std::unordered_map<std::size_t, std::array<double, 3>> skinHeld;
        auto isMasterNode = [&](std::size_t tag, const double* xyz) {
            const auto at = skinHeld.find(tag);
            return at != skinHeld.end() && at->second[0] == xyz[0] && at->second[1] == xyz[1] &&
                   at->second[2] == xyz[2];
        };
        // A skin node that is a midside node of the fill's 10-node
        // tetrahedra may lie elsewhere in the fill than in the master: the
        // fill's mend moved it off the curved surface (Mesh::
        // GetFillMovedSkinNodes), or another placement moved the master's
        // since the fill was made. The tetrahedra and the master's elements
        // must meet on one node there: both take the fill's place or the
        // master's, or one between them, where each one's elements around it
        // stay sound (mended where the move alone spoils some,
        // CurvedNodeMoves.h), or, last, where the elements of both around it
        // stay sound as one mesh whose skin midside nodes near it may move
        // too. The place tried first is the skin as the master holds it now,
        // unless the master still holds the node where the fill's skin had
        // it and the fill's mend moved it: then the fill's. Where nothing
        // holds, the placement is refused before anything changes.
        std::unordered_set<int> met;    // such nodes, shared at one place
        std::vector<double> movedBack;  // ID, x, y, z the moved nodes had
        std::vector<double> movedTo;    // ID, x, y, z of the moved nodes, unrounded
        std::size_t heldApart = 0, movedSkinNodes = 0, otherMoves = 0, fillNodesMoved = 0;
        if (shareBoundary) {
            std::vector<std::size_t> apart;
            std::array<double, 3> held;
            skinHeld.reserve(skinNodes->size());
            for (int node : *skinNodes) {
                const std::size_t tag = static_cast<std::size_t>(node);
                const std::size_t position = node > 0 ? index->Find(tag) : TagIndex::kNone;
                if (position == TagIndex::kNone || !masterPlace(tag, held)) continue;
                skinHeld.emplace(tag, held);
                if (!std::equal(held.begin(), held.end(), sourceCoord->data() + 3 * position)) apart.push_back(tag);
            }
            FillElements fillElements(types, elementTags, nodeTags);
            fillElements.Gather(apart, 0);
            std::vector<std::size_t> conflicts;
            for (std::size_t tag : apart) {
                if (fillElements.IsQuadraticMidside(tag)) conflicts.push_back(tag);
            }
            std::sort(conflicts.begin(), conflicts.end());
            heldApart = conflicts.size();
            const CurvedMeshReader masterReader = _curvedReader(skinNodes);
            CurvedNodeMoves masterMoves(masterReader);
            CurvedMeshReader fillReader;
            fillReader.users = [&](std::size_t tag, std::vector<std::size_t>& users) { fillElements.Users(tag, users); };
            fillReader.element = [&](std::size_t element, std::vector<std::size_t>& nodes) {
                return fillElements.Element(element, nodes);
            };
            fillReader.position = [&](std::size_t tag) {
                const std::size_t position = index->Find(tag);
                if (position == TagIndex::kNone) throw std::runtime_error("node " + std::to_string(tag) + " of the fill has no coordinates");
                const double* xyz = sourceCoord->data() + 3 * position;
                return std::array<double, 3>{xyz[0], xyz[1], xyz[2]};
            };
            fillReader.onSkin = [&](std::size_t tag) { return skinNodes->count(static_cast<int>(tag)) > 0; };
            CurvedNodeMoves fillMoves(fillReader);
            const std::shared_ptr<const Mesh::MovedSkinNodes> movedSkin = source.GetFillMovedSkinNodes();
            struct Apart {
                std::size_t tag;
                std::array<double, 3> inFill, inMaster;
                bool mendMoved, fillFirst;
                std::string why[2];  // what spoils at the first place and at the other
            };
            std::vector<Apart> aparts;
            for (std::size_t tag : conflicts) {
                Apart apart{tag, fillMoves.Held(tag), masterMoves.Held(tag), false, false, {}};
                const auto skinHad = movedSkin ? movedSkin->find(static_cast<int>(tag)) : Mesh::MovedSkinNodes::const_iterator();
                apart.mendMoved = movedSkin && skinHad != movedSkin->end();
                apart.fillFirst = apart.mendMoved && skinHad->second == apart.inMaster;
                aparts.push_back(std::move(apart));
            }
            // First every node at its first place together (neighbouring
            // midside nodes may bear a move only together), those around
            // which an element spoils going back, round after round; a
            // drop only brings nodes back to where each mesh holds them, so
            // the rounds end.
            std::vector<char> done(aparts.size(), 1);
            for (const Apart& apart : aparts) {
                const std::array<double, 3>& first = apart.fillFirst ? apart.inFill : apart.inMaster;
                masterMoves.Put(apart.tag, first);
                fillMoves.Put(apart.tag, first);
            }
            for (bool dropped = true; dropped;) {
                dropped = false;
                for (std::size_t i = 0; i < aparts.size(); ++i) {
                    if (!done[i] || (masterMoves.SoundAround(aparts[i].tag) && fillMoves.SoundAround(aparts[i].tag))) {
                        continue;
                    }
                    masterMoves.Put(aparts[i].tag, aparts[i].inMaster);
                    fillMoves.Put(aparts[i].tag, aparts[i].inFill);
                    done[i] = 0;
                    dropped = true;
                }
            }
            // Then the others one by one, mended where needed, at the first
            // place, the other, or places between them (the fill's mend may
            // have straightened the edge further than the master's elements
            // bear, which bear part of the way: of the places at every
            // kPlacesBetween-th of the way, those where the elements of both
            // fare best are tried), round after round while one is placed.
            auto placesOf = [&](const Apart& apart) {
                std::vector<std::array<double, 3>> places{apart.fillFirst ? apart.inFill : apart.inMaster,
                                                          apart.fillFirst ? apart.inMaster : apart.inFill};
                std::vector<std::pair<double, std::array<double, 3>>> between;
                for (int step = 1; step < kPlacesBetween; ++step) {
                    std::array<double, 3> at;
                    const double share = static_cast<double>(step) / kPlacesBetween;
                    for (int c = 0; c < 3; ++c) at[c] = apart.inMaster[c] + share * (apart.inFill[c] - apart.inMaster[c]);
                    between.emplace_back(std::min(masterMoves.Smallest(apart.tag, at), fillMoves.Smallest(apart.tag, at)),
                                         at);
                }
                std::stable_sort(between.begin(), between.end(),
                                 [](const auto& a, const auto& b) { return a.first > b.first; });
                for (std::size_t k = 0; k < between.size() && k < 3; ++k) places.push_back(between[k].second);
                return places;
            };
            auto place = [&](Apart& apart) {
                const std::vector<std::array<double, 3>> places = placesOf(apart);
                for (std::size_t p = 0; p < places.size(); ++p) {
                    std::size_t spoiled = 0;
                    if (!masterMoves.Move(apart.tag, places[p], spoiled)) {
                        if (p < 2) apart.why[p] = "element " + std::to_string(spoiled) + " of the master mesh";
                        continue;
                    }
                    if (!fillMoves.Move(apart.tag, places[p], spoiled)) {
                        masterMoves.UndoLast();
                        if (p < 2) apart.why[p] = "tetrahedron " + std::to_string(fillElements.Tag(spoiled)) + " of the fill";
                        continue;
                    }
                    return true;
                }
                return false;
            };
            for (bool placedOne = true; placedOne;) {
                placedOne = false;
                for (std::size_t i = 0; i < aparts.size(); ++i) {
                    if (done[i] || !place(aparts[i])) continue;
                    done[i] = 1;
                    placedOne = true;
                }
            }
            // Last, for each node still apart: the master's elements and the
            // fill's around it as one mesh, mended as a fill's are, where the
            // skin's midside nodes near it may move too (each shared by the
            // elements of both and the master's skin triangles, which all
            // stay sound), at the places tried above.
            constexpr std::size_t kFillKey = static_cast<std::size_t>(1) << 62;  // fill nodes and elements
            std::size_t current = 0;
            auto shared = [&](std::size_t tag) {
                return skinHeld.count(tag) > 0 &&
                       (tag == current || !std::binary_search(apart.begin(), apart.end(), tag));
            };
            CurvedMeshReader joined;
            joined.users = [&](std::size_t key, std::vector<std::size_t>& users) {
                std::vector<std::size_t> fillUsers;
                users.clear();
                if (key & kFillKey) {
                    fillElements.Users(key ^ kFillKey, fillUsers);
                } else {
                    masterReader.users(key, users);
                    if (shared(key)) fillElements.Users(key, fillUsers);
                }
                for (std::size_t user : fillUsers) users.push_back(user | kFillKey);
            };
            joined.element = [&](std::size_t key, std::vector<std::size_t>& nodes) {
                if (!(key & kFillKey)) return masterReader.element(key, nodes);
                const CurvedMeshReader::Kind kind = fillElements.Element(key ^ kFillKey, nodes);
                for (std::size_t& node : nodes) {
                    if (!shared(node)) node |= kFillKey;
                }
                return kind;
            };
            joined.position = [&](std::size_t key) {
                return key & kFillKey ? fillMoves.At(key ^ kFillKey) : masterMoves.At(key);
            };
            joined.onSkin = [](std::size_t) { return false; };
            joined.wasSound = [&](std::size_t key) {
                return key & kFillKey ? fillMoves.WasSound(key ^ kFillKey) : masterMoves.WasSound(key);
            };
            std::sort(apart.begin(), apart.end());
            // The nodes placed by now are shared; those still apart, but the
            // one being placed, are two nodes each, fixed.
            auto placed = [&](std::size_t tag) {
                apart.erase(std::remove(apart.begin(), apart.end(), tag), apart.end());
            };
            for (std::size_t k = 0; k < aparts.size(); ++k) {
                if (done[k]) placed(aparts[k].tag);
            }
            for (std::size_t i = 0; i < aparts.size(); ++i) {
                if (done[i]) continue;
                current = aparts[i].tag;
                CurvedNodeMoves together(joined);
                for (const std::array<double, 3>& at : placesOf(aparts[i])) {
                    std::size_t spoiled = 0;
                    if (!together.Move(current, at, spoiled, true)) continue;
                    for (const auto& move : together.Moves()) {
                        if (move.first & kFillKey) {
                            fillMoves.Put(move.first ^ kFillKey, move.second);
                            continue;
                        }
                        masterMoves.Put(move.first, move.second);
                        if (!shared(move.first)) continue;
                        fillMoves.Put(move.first, move.second);
                        met.insert(static_cast<int>(move.first));
                    }
                    done[i] = 1;
                    placed(current);
                    break;
                }
            }
            for (std::size_t i = 0; i < aparts.size(); ++i) {
                const Apart& apart = aparts[i];
                if (done[i]) {
                    met.insert(static_cast<int>(apart.tag));
                    continue;
                }
                const int fillPlace = apart.fillFirst ? 0 : 1;
                RefuseEdit("ExtendComponentMesh: skin node " + std::to_string(apart.tag) + " lies at " +
                               PlaceText(apart.inFill) + " in the fill" +
                               (apart.mendMoved ? " (where the fill's mend moved it)" : "") + " and at " +
                               PlaceText(apart.inMaster) + " in the master mesh" +
                               (!apart.fillFirst ? " (moved there since the fill was made)" : "") +
                               ", and no place keeps the elements around it sound: at the fill's place " +
                               apart.why[fillPlace] + " turns inside out or over, at the master's " +
                               apart.why[1 - fillPlace] + ", and so do elements at places between them" +
                               ". Fill the region again against the current skin (its surface elements as the "
                               "master mesh holds them now) and place that fill.",
                           fn);
            }
            for (const auto& move : masterMoves.Moves()) {
                const std::array<double, 3>& from = masterMoves.Held(move.first);
                const std::array<double, 3>& to = move.second;
                const double id = static_cast<double>(move.first);
                movedBack.insert(movedBack.end(), {id, from[0], from[1], from[2]});
                movedTo.insert(movedTo.end(), {id, to[0], to[1], to[2]});
                transaction.movedNodes.insert(transaction.movedNodes.end(),
                                              {id, Round6(to[0]), Round6(to[1]), Round6(to[2])});
                ++(skinNodes->count(static_cast<int>(move.first)) ? movedSkinNodes : otherMoves);
            }
            // The fill's own nodes a mend moved go in where it put them.
            for (const auto& move : fillMoves.Moves()) {
                if (met.count(static_cast<int>(move.first))) continue;
                std::copy(move.second.begin(), move.second.end(), sourceCoord->data() + 3 * index->Find(move.first));
                ++fillNodesMoved;
            }
        }

        // Node pass: master IDs for the source's node tags in order of
        // appearance (the file's own tags for a direct load).
        std::vector<int> denseMap;
        std::unordered_map<std::size_t, int> sparseMap;
        std::size_t maxSourceTag = 0;
        for (std::size_t t : *sourceTags) maxSourceTag = std::max(maxSourceTag, t);
        const bool denseMapping = maxSourceTag <= 4 * sourceTags->size() + 1024;
        if (denseMapping) denseMap.assign(maxSourceTag + 1, 0);
        auto mapped = [&](std::size_t tag) -> int {
            if (denseMapping) return tag < denseMap.size() ? denseMap[tag] : 0;
            auto it = sparseMap.find(tag);
            return it == sparseMap.end() ? 0 : it->second;
        };
        std::vector<std::size_t> newTags;
        std::vector<double> newCoord;
        newTags.reserve(sourceTags->size());
        newCoord.reserve(3 * sourceTags->size());
        transaction.addedNodes.reserve(4 * sourceTags->size());
        std::size_t next = maxNode;
        for (std::size_t t = 0; t < types.size(); ++t) {
            for (std::size_t tag : nodeTags[t]) {
                if (mapped(tag) != 0) continue;
                const std::size_t position = index->Find(tag);
                if (position == TagIndex::kNone) {
                    RefuseEdit("ExtendComponentMesh: node " + std::to_string(tag) +
                               " of the placed mesh has no coordinates.",
                           fn);
                }
                const double* xyz = sourceCoord->data() + 3 * position;
                if (shareBoundary && (met.count(static_cast<int>(tag)) || isMasterNode(tag, xyz))) {
                    if (denseMapping) {
                        denseMap[tag] = static_cast<int>(tag);
                    } else {
                        sparseMap.emplace(tag, static_cast<int>(tag));
                    }
                    transaction.existingNodes.push_back(static_cast<int>(tag));
                    continue;
                }
                const std::size_t id = direct ? tag : ++next;
                if (id > static_cast<std::size_t>(INT_MAX)) {
                    RefuseEdit("ExtendComponentMesh: node ID " + std::to_string(id) + " exceeds the supported range.",
                           fn);
                }
                if (denseMapping) {
                    denseMap[tag] = static_cast<int>(id);
                } else {
                    sparseMap.emplace(tag, static_cast<int>(id));
                }
                newTags.push_back(id);
                newCoord.insert(newCoord.end(), {xyz[0], xyz[1], xyz[2]});
                transaction.addedNodes.push_back(static_cast<double>(id));
                transaction.addedNodes.push_back(Round6(xyz[0]));
                transaction.addedNodes.push_back(Round6(xyz[1]));
                transaction.addedNodes.push_back(Round6(xyz[2]));
            }
        }
        if (shareBoundary) {
            VORN_LOG_INFO("Surface fill: " + std::to_string(transaction.existingNodes.size()) +
                              " node(s) shared with the master mesh (" + std::to_string(heldApart) +
                              " of them held at different places by the fill and the master), " +
                              std::to_string(newTags.size()) + " new; moved to keep the elements around them sound: " +
                              std::to_string(movedSkinNodes) + " skin node(s) and " + std::to_string(otherMoves) +
                              " other node(s) of the master, " + std::to_string(fillNodesMoved) + " of the fill.",
                          fn);
        }
        if (!direct) {
            const std::size_t lastElement = m_maxElementTag + elementCount;
            if (!preview && lastElement > static_cast<std::size_t>(INT_MAX)) {
                RefuseEdit("ExtendComponentMesh: element IDs would exceed the supported range.", fn);
            }
        } else {
            for (std::size_t t = 0; t < types.size(); ++t) {
                for (std::size_t tag : elementTags[t]) {
                    if (tag > static_cast<std::size_t>(INT_MAX)) {
                        RefuseEdit("ExtendComponentMesh: element ID " + std::to_string(tag) +
                                   " exceeds the supported range.",
                               fn);
                    }
                }
            }
        }

        // Everything needed of the source is read: its model goes now, which
        // keeps the peak memory of a large placement down.
        index.reset();
        sourceTags.reset();
        sourceCoord.reset();
        if (wrapper.RemoveMesh(source)) {
            VORN_LOG_INFO(direct ? "Discarded temporary mesh as its content will be directly loaded into the master mesh!"
                                 : "Discarded temporary mesh after successful placement into master mesh!",
                          fn);
        }
        source.RecordPlacement(componentId, true);

        wrapper.ActivateMasterMesh();
        if (!preview) {
            try {
                _addNodesToModel(newTags, newCoord, true);
            } catch (const std::exception& e) {
                // Elements over missing nodes would corrupt the master: stop.
                VORN_LOG_ERROR_EX("Failed to add Nodes", e, fn);
                throw;
            }
            std::vector<std::size_t>().swap(newTags);
            std::vector<double>().swap(newCoord);
            try {
                _setNodeCoordinates(movedTo);
            } catch (const std::exception& e) {
                _setNodeCoordinates(movedBack);
                VORN_LOG_ERROR_EX("Failed to move the skin nodes the fill's mend moved", e, fn);
                throw;
            }
            m_elementStorage.Reserve(m_elementStorage.Size() + elementCount,
                                     direct ? 0 : m_maxElementTag + elementCount);
            m_nodeToElements.ReserveNodes(direct ? maxSourceTag : next);
        }
        transaction.elements.reserve(5 * elementCount);
        transaction.connectivity.reserve(elementCount);

        const ElementAttributes defaults(std::vector<double>(6, 1.0), 0.0, GenericElementType::NOT_SPECIFIED);
        std::size_t first = m_maxElementTag + 1;
        // The moved nodes go back where the elements cannot be written.
        struct MoveBack {
            MasterMesh& master;
            const std::vector<double>& nodes;
            bool armed;
            ~MoveBack()
            {
                if (!armed) return;
                try {
                    master._setNodeCoordinates(nodes);
                } catch (const std::exception&) {
                }
            }
        } moveBack{*this, movedBack, !preview && !movedBack.empty()};
        for (std::size_t t = 0; t < types.size(); ++t) {
            const ElementShape shape = static_cast<ElementShape>(types[t]);
            const std::size_t n = static_cast<std::size_t>(GetElementNodeCount(shape));
            auto model = models.find(shape);
            const SolverElementType solverType =
                model == models.end() ? SolverElementType::NOT_SPECIFIED : model->second;
            const std::vector<std::size_t>& tags = elementTags[t];
            const std::vector<std::size_t>& nodes = nodeTags[t];
            // A preview lists the source's own tags; a direct load keeps the
            // file's tags, other placements number on from the largest tag.
            const bool ownTags = direct || preview;
            _writeElements(
                shape, componentId, _getComponentElementSet(target, shape), tags.size(),
                [&](std::size_t k) { return ownTags ? tags[k] : first + k; },
                [&](std::size_t k, int* out) {
                    for (std::size_t j = 0; j < n; ++j) out[j] = mapped(nodes[k * n + j]);
                },
                [solverType](std::size_t) { return solverType; }, defaults, preview, transaction);
            if (!ownTags) first += tags.size();
            std::vector<std::size_t>().swap(elementTags[t]);
            std::vector<std::size_t>().swap(nodeTags[t]);
        }
        moveBack.armed = false;
    }

    // The target takes the transaction, then the table a copy of the target;
    // the copy shares the transaction and the element sets with it until one
    // of them changes.
    target.SetLastMeshTransaction(std::move(transaction));
    if (!preview) {
        auto it = m_componentMeshes.find(componentId);
        if (it == m_componentMeshes.end()) {
            m_componentMeshes.emplace(componentId, ComponentMesh(target));
        } else if (&it->second != &target) {
            it->second = target;
        }
    }
    return &target;
}

// ---------------------------------------------------------------------------
// Adding nodes and elements.

std::vector<Node> MasterMesh::AddNodes(std::vector<XYZ>& positions, bool preview)
{
    return RunMasterEdit("Vorn::MasterMesh::AddNodes", "AddNode: Failed to add nodes.", std::vector<Node>(),
                         [&]() { return _createNodes(positions, preview); });
}

std::vector<Node> MasterMesh::_createNodes(std::vector<XYZ>& positions, bool preview)
{
    const char* fn = "Vorn::MasterMesh::AddNodes";
    for (const XYZ& p : positions) RequireFinitePosition(p.x, p.y, p.z, "AddNodes: a node position", fn);
    if (m_maxNodeTag + positions.size() > static_cast<std::size_t>(INT_MAX)) {
        RefuseEdit("AddNodes: node IDs would exceed the supported range.", fn);
    }
    const std::size_t first = m_maxNodeTag + 1;
    std::vector<Node> nodes;
    nodes.reserve(positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        XYZ& p = positions[i];
        p.x = Round6(p.x);
        p.y = Round6(p.y);
        p.z = Round6(p.z);
        nodes.emplace_back(true, static_cast<std::uint64_t>(first + i), p);
    }
    if (!preview) _addNodesToModel(nodes, true);
    return nodes;
}

Node MasterMesh::AddNode(XYZ position, bool preview)
{
    std::vector<XYZ> positions{position};
    std::vector<Node> nodes = AddNodes(positions, preview);
    if (nodes.size() == 1) return nodes.front();
    return Node(false, 0, XYZ(0, 0, 0));
}

void MasterMesh::_setNodeCoordinates(const std::vector<double>& nodes)
{
    MeshEngineWrapper::getInstance().ActivateMasterMesh();
    for (std::size_t k = 0; k + 3 < nodes.size(); k += 4) {
        Gmsh::model::mesh::setNode(static_cast<std::size_t>(nodes[k]), {nodes[k + 1], nodes[k + 2], nodes[k + 3]},
                                   {});
    }
}

CurvedMeshReader MasterMesh::_curvedReader(std::shared_ptr<const std::unordered_set<int>> skin)
{
    CurvedMeshReader reader;
    reader.users = [this](std::size_t node, std::vector<std::size_t>& elements) {
        elements.clear();
        if (node > static_cast<std::size_t>(INT_MAX)) return;
        if (const NodeElementMap::Entry* entry = m_nodeToElements.Find(static_cast<int>(node))) {
            for (int element : *entry) {
                if (m_elementStorage.HasElement(element)) elements.push_back(static_cast<std::size_t>(element));
            }
        }
    };
    reader.element = [this](std::size_t element, std::vector<std::size_t>& nodes) {
        nodes.clear();
        ElementShape shape;
        std::vector<int> ids;
        if (element > static_cast<std::size_t>(INT_MAX) ||
            !m_elementStorage.GetShapeAndNodes(static_cast<int>(element), shape, ids)) {
            return CurvedMeshReader::Kind::Other;
        }
        nodes.assign(ids.begin(), ids.end());
        if (shape == ElementShape::TETRAHEDRON_10NODE_SECOND_ORDER) return CurvedMeshReader::Kind::Tetrahedron;
        if (shape == ElementShape::TRIANGLE_6NODE_SECOND_ORDER) return CurvedMeshReader::Kind::Triangle;
        return CurvedMeshReader::Kind::Other;
    };
    reader.position = [](std::size_t node) {
        std::vector<double> xyz;
        std::vector<double> unusedParametric;
        Gmsh::model::mesh::getNode(node, xyz, unusedParametric);
        if (xyz.size() < 3) throw std::runtime_error("node " + std::to_string(node) + " has no coordinates");
        return std::array<double, 3>{xyz[0], xyz[1], xyz[2]};
    };
    reader.onSkin = [skin](std::size_t node) { return skin && skin->count(static_cast<int>(node)) > 0; };
    return reader;
}

bool MasterMesh::_nodeExists(int nodeId)
{
    if (nodeId <= 0) return false;
    NodeSet* active = m_nodeRepository->GetActiveNodes();
    if (active->NodeIds().count(nodeId)) return true;
    if (m_nodeRepository->GetRemovedNodes()->NodeIds().count(nodeId)) return false;
    if (static_cast<std::size_t>(nodeId) > m_maxNodeTag) return false;
    try {
        std::vector<double> coord;
        std::vector<double> parametric;
        Gmsh::model::mesh::getNode(static_cast<std::size_t>(nodeId), coord, parametric);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

MeshTransaction MasterMesh::AddElements(int componentId, std::vector<ElementShape> shapes,
                                        std::vector<int> existingNodes, std::vector<double> addedNodes,
                                        std::vector<ElementData> data, std::vector<SolverElementType>,
                                        ElementAttributes attributes, bool preview)
{
    MeshEngineWrapper::getInstance().ActivateMasterMesh();
    std::size_t next = m_maxElementTag + 1;
    return _addElements(componentId, shapes, std::move(existingNodes), std::move(addedNodes), data,
                        std::move(attributes), preview, next, true);
}

MeshTransaction MasterMesh::_addElements(int componentId, const std::vector<ElementShape>& shapes,
                                         std::vector<int> existingNodes, std::vector<double> addedNodes,
                                         const std::vector<ElementData>& data, ElementAttributes attributes,
                                         bool preview, std::size_t& next, bool checkNodes)
{
    const char* fn = "Vorn::MasterMesh::AddElements";
    MeshTransaction transaction;
    transaction.meshComponentId = componentId;

    const bool coupling = attributes.genericElementType == GenericElementType::KINCOUP ||
                          attributes.genericElementType == GenericElementType::DISTCOUP;
    if (coupling) {
        if (shapes.size() != 1 || shapes.front() != ElementShape::LINE_2NODE) {
            VORN_LOG_ERROR("Kinematic/Distributing coupling type of element addition is only supported for LINE_2NODE elements!",
                           fn);
            return transaction;
        }
        VORN_LOG_INFO("Adding elements with kinematic/distributing coupling type of element addition.", fn);
    }

    // Validate everything before the first change.
    for (double value : attributes.degreesOfFreedom) {
        if (!std::isfinite(value)) RefuseEditNumber("AddElements: the degrees of freedom must be finite numbers.", fn);
    }
    if (!std::isfinite(attributes.weight)) RefuseEditNumber("AddElements: the weight must be a finite number.", fn);
    auto componentIt = m_componentMeshes.find(componentId);
    if (data.size() < shapes.size()) {
        RefuseEdit("AddElements: " + std::to_string(shapes.size()) + " shapes were given but only " +
                   std::to_string(data.size()) + " element data entries.",
               fn);
    }
    std::size_t elementCount = 0;
    std::unordered_set<int> checkedNodes;
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        const int value = static_cast<int>(shapes[i]);
        if (value == 0) RefuseEdit("AddElements: the element shape 0 is not a shape.", fn);
        const int n = GetElementNodeCount(shapes[i]);  // throws for unknown shapes
        const ElementData& entry = data[i];
        const std::size_t count = entry.nodeIds.size() / n;
        if (entry.elementModels.size() < count) {
            RefuseEdit("AddElements: " + std::to_string(count) + " elements of shape " + std::to_string(value) +
                       " need as many solver element types, " + std::to_string(entry.elementModels.size()) +
                       " were given.",
                   fn);
        }
        for (std::size_t k = 0; k < count * n; ++k) {
            const int node = entry.nodeIds[k];
            if (!checkNodes || !checkedNodes.insert(node).second) continue;
            if (!_nodeExists(node)) {
                RefuseEdit("AddElements: node ID " + std::to_string(node) + " does not exist.", fn);
            }
        }
        elementCount += count;
    }
    // Elements go only into a component mesh the master mesh holds, into its
    // element set of their dimension: an element outside them could be
    // neither edited nor saved with the model. A component is made by
    // placing a mesh (an empty one will do) into a file item of the model.
    if (componentIt == m_componentMeshes.end()) {
        RefuseEdit("AddElements: component mesh " + std::to_string(componentId) +
                       " does not exist in the master mesh; make it first by placing a mesh (an empty one will do) "
                       "into a file item of the model (Model.add_mesh).",
                   fn);
    }
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        if (data[i].nodeIds.size() < static_cast<std::size_t>(GetElementNodeCount(shapes[i]))) continue;
        const int dimension = GetElementDimension(shapes[i]);
        const ElementSet* set = componentIt->second.GetElementsByDimension(static_cast<ElementDimension>(dimension));
        if (!set || set->GetComponentId() < 1) {
            RefuseEdit("AddElements: component mesh " + std::to_string(componentId) + " has no element set for " +
                           std::to_string(dimension) + "D elements.",
                       fn);
        }
    }
    if (!preview) next = std::max(next, m_maxElementTag + 1);
    if (next - 1 + elementCount > static_cast<std::size_t>(INT_MAX)) {
        RefuseEdit("AddElements: element IDs would exceed the supported range.", fn);
    }

    if (!preview) m_elementStorage.Reserve(m_elementStorage.Size() + elementCount, next - 1 + elementCount);
    transaction.elements.reserve(5 * elementCount);
    transaction.connectivity.reserve(elementCount);
    transaction.existingNodes = std::move(existingNodes);
    transaction.addedNodes = std::move(addedNodes);

    ComponentMesh& component = componentIt->second;
    const std::vector<double> couplingWeights = attributes.genericElementType == GenericElementType::KINCOUP
                                                    ? attributes.degreesOfFreedom
                                                    : std::vector<double>{attributes.weight};
    if (!preview && elementCount > 0 && attributes.degreesOfFreedom.empty()) {
        VORN_LOG_WARN("Setting all degrees of freedom to zero for element ID: " + std::to_string(next) +
                          ". No degrees of freedom were provided.",
                      fn);
        attributes.degreesOfFreedom.assign(6, 0.0);
    }

    for (std::size_t i = 0; i < shapes.size(); ++i) {
        const ElementShape shape = shapes[i];
        const ElementData& entry = data[i];
        const std::size_t n = static_cast<std::size_t>(GetElementNodeCount(shape));
        const std::size_t count = entry.nodeIds.size() / n;
        if (count == 0) continue;
        ElementSet* set = component.GetElementsByDimension(static_cast<ElementDimension>(GetElementDimension(shape)));
        const std::size_t first = next;
        _writeElements(
            shape, componentId, set, count, [first](std::size_t k) { return first + k; },
            [&entry, n](std::size_t k, int* out) { std::copy_n(entry.nodeIds.data() + k * n, n, out); },
            [&entry](std::size_t k) { return entry.elementModels[k]; }, attributes, preview, transaction);
        next += count;
    }

    if (coupling && !preview) {
        // The coupling's beams are the elements just added (one shape); their
        // second nodes are its slaves.
        std::set<int> beams;
        std::set<int> slaves;
        for (std::size_t k = 0; k < transaction.connectivity.size(); ++k) {
            beams.insert(transaction.elements[5 * k]);
            if (transaction.connectivity[k].size() > 1) slaves.insert(transaction.connectivity[k][1]);
        }
        const int masterNode = data.front().nodeIds.empty() ? 0 : data.front().nodeIds.front();
        ElementCoupling record(componentId, masterNode);
        record.SetRepresentationBeamIds(beams);
        record.SetSlaveNodes(slaves);
        record.SetWeights(couplingWeights);
        if (attributes.genericElementType == GenericElementType::KINCOUP) {
            m_kinematicCouplings.push_back(record);
        } else {
            m_distributingCouplings.push_back(record);
        }
    }
    return transaction;
}

MeshTransaction MasterMesh::AddElement(int componentId, ElementShape shape, ElementData data)
{
    std::vector<int> existing = data.nodeIds;
    return AddElements(componentId, {shape}, existing, {}, {data}, {},
                       ElementAttributes(std::vector<double>(6, 1.0), 0.0, GenericElementType::NOT_SPECIFIED, 0),
                       false);
}

// ---------------------------------------------------------------------------
// Deleting.

bool MasterMesh::DeleteElements(std::unordered_set<int> elementIds, std::unordered_set<int>& orphanedNodeIds,
                                bool removeOrphans)
{
    return _deleteElements(std::move(elementIds), orphanedNodeIds, removeOrphans, true);
}

bool MasterMesh::_deleteElements(std::unordered_set<int> elementIds, std::unordered_set<int>& orphanedNodeIds,
                                 bool removeOrphans, bool updateCouplings)
{
    const char* fn = "Vorn::MasterMesh::DeleteElements";
    return RunMasterEdit(fn, "Error deleting elements", [&]() {
        std::vector<int> unknown;
        for (int id : elementIds) {
            if (!m_elementStorage.HasElement(id)) unknown.push_back(id);
        }
        if (!unknown.empty()) {
            WarnUnknownIds("DeleteElements", "element", unknown, fn);
            for (int id : unknown) elementIds.erase(id);
        }
        std::vector<Element> elements;
        elements.reserve(elementIds.size());
        std::unordered_set<int> touched;
        for (int id : elementIds) {
            elements.push_back(m_elementStorage.GetElement(id));
            touched.insert(elements.back().NodeIDs.begin(), elements.back().NodeIDs.end());
        }
        if (!elements.empty()) _removeElementsFromModel(elements);
        _removeAllElementReferences(elements);
        if (updateCouplings && !(m_kinematicCouplings.empty() && m_distributingCouplings.empty())) {
            EditRenames renames;
            for (const Element& element : elements) {
                if (GetElementDimensionOrInvalid(element.ElementShape) != 1) continue;
                renames.droppedElements.insert(element.ElementId);
                renames.deletedBeamNodes[element.ElementId] = element.NodeIDs;
            }
            _followRenames(renames, fn);
        }
        if (removeOrphans) {
            for (int node : touched) {
                if (!m_nodeToElements.HasElements(node)) orphanedNodeIds.insert(node);
            }
            _dropNodeIds(orphanedNodeIds);
        }
    });
}

bool MasterMesh::DeleteNodes(std::unordered_set<int> nodeIds, std::vector<Element>& affectedElements,
                             std::unordered_set<int>& orphanedNodeIds, bool removeOrphans)
{
    const char* fn = "Vorn::MasterMesh::DeleteNodes";
    return RunMasterEdit(fn, "Error deleting nodes.", [&]() {
        affectedElements.clear();
        std::vector<int> unknown;
        for (int node : nodeIds) {
            if (!_nodeExists(node) && !m_nodeToElements.HasElements(node)) unknown.push_back(node);
        }
        if (!unknown.empty()) {
            WarnUnknownIds("DeleteNodes", "node", unknown, fn);
            for (int node : unknown) nodeIds.erase(node);
        }
        std::unordered_set<int> seen;
        for (int node : nodeIds) {
            const NodeElementMap::Entry* entry = m_nodeToElements.Find(node);
            if (!entry) continue;
            for (int elementId : *entry) {
                if (!seen.insert(elementId).second) continue;
                if (m_elementStorage.HasElement(elementId)) affectedElements.push_back(m_elementStorage.GetElement(elementId));
            }
        }
        _dropNodeIds(nodeIds);
        if (!affectedElements.empty()) {
            std::unordered_set<int> ids;
            for (const Element& element : affectedElements) ids.insert(element.ElementId);
            DeleteElements(ids, orphanedNodeIds, removeOrphans);
        }
    });
}

void MasterMesh::_removeElementsFromModel(const std::vector<Element>& removed)
{
    std::unordered_set<int> removedIds;
    removedIds.reserve(removed.size());
    for (const Element& element : removed) removedIds.insert(element.ElementId);
    if (!m_modelNormalized) {
        _normalizeModel(removedIds);
        return;
    }
    // The blocks that hold removed elements, by ID range and element type.
    std::map<int, std::set<int>> blocks;
    for (const Element& element : removed) {
        if (GetElementDimensionOrInvalid(element.ElementShape) < 0) continue;
        blocks[static_cast<int>(static_cast<std::size_t>(element.ElementId) / kElementChunk)].insert(
            static_cast<int>(element.ElementShape));
    }
    ElementShape shape;
    std::vector<int> elementNodes;
    for (const auto& block : blocks) {
        // Survivors of the touched types in the block's ID range, in ID order:
        // one pass over the range serves every type of the block.
        std::map<int, std::pair<std::vector<std::size_t>, std::vector<std::size_t>>> survivors;
        for (int type : block.second) survivors[type];
        const std::size_t first = static_cast<std::size_t>(block.first) * kElementChunk;
        const std::size_t last = std::min(first + kElementChunk, m_maxElementTag + 1);
        for (std::size_t id = first; id < last; ++id) {
            if (id > static_cast<std::size_t>(INT_MAX)) break;
            const int elementId = static_cast<int>(id);
            if (removedIds.count(elementId)) continue;
            if (!m_elementStorage.GetShapeAndNodes(elementId, shape, elementNodes) &&
                !m_modelOnlyElements.GetShapeAndNodes(elementId, shape, elementNodes)) {
                continue;
            }
            auto bucket = survivors.find(static_cast<int>(shape));
            if (bucket == survivors.end()) continue;
            bucket->second.first.push_back(id);
            for (int node : elementNodes) bucket->second.second.push_back(static_cast<std::size_t>(node));
        }
        for (auto& bucket : survivors) {
            auto entity = m_blockEntities.find({bucket.first, block.first});
            if (entity == m_blockEntities.end()) continue;
            const int dimension = GetElementDimension(static_cast<ElementShape>(bucket.first));
            Gmsh::model::mesh::clear({{dimension, entity->second}});
            if (bucket.second.first.empty()) continue;
            Gmsh::model::mesh::addElementsByType(entity->second, bucket.first, bucket.second.first,
                                                 bucket.second.second);
        }
    }
}

void MasterMesh::_normalizeModel(const std::unordered_set<int>& removedIds)
{
    // Moves every node into the node entity and every element into the block
    // entity of its type and ID, dropping the removed elements and keeping
    // every tag.
    const ModelCopy copy = CopyModel(removedIds);
    Gmsh::model::mesh::clear();
    // Every entity is empty now: the blocks found keep their entities, the
    // other members of the groups are free for the blocks still missing.
    _collectFreeEntities();
    RestoreModel(copy);
}

std::size_t MasterMesh::ModelCopy::ElementCount() const
{
    std::size_t count = 0;
    for (const auto& type : elements) count += type.second.first.size();
    return count;
}

MasterMesh::ModelCopy MasterMesh::CopyModel(const std::unordered_set<int>& leftOut) const
{
    ModelCopy copy;
    std::vector<double> parametric;
    Gmsh::model::mesh::getNodes(copy.nodeTags, copy.coord, parametric, -1, -1, true, false);
    // Entity by entity, so that only one entity's elements are held twice.
    Gmsh::DimTags entities;
    Gmsh::model::getEntities(entities, -1);
    std::vector<int> types;
    std::vector<std::vector<std::size_t>> elementTags;
    std::vector<std::vector<std::size_t>> elementNodes;
    for (const auto& entity : entities) {
        Gmsh::model::mesh::getElements(types, elementTags, elementNodes, entity.first, entity.second);
        for (std::size_t t = 0; t < types.size(); ++t) {
            if (GetElementDimensionOrInvalid(static_cast<ElementShape>(types[t])) < 0) {
                VORN_LOG_WARN("Elements of the unknown gmsh type " + std::to_string(types[t]) +
                                  " are dropped from the master model.",
                              "Vorn::MasterMesh::CopyModel");
                continue;
            }
            const std::size_t count = elementTags[t].size();
            if (count == 0) continue;
            const std::size_t n = elementNodes[t].size() / count;
            auto& bucket = copy.elements[types[t]];
            for (std::size_t k = 0; k < count; ++k) {
                if (!leftOut.empty() && leftOut.count(static_cast<int>(elementTags[t][k]))) continue;
                bucket.first.push_back(elementTags[t][k]);
                bucket.second.insert(bucket.second.end(), elementNodes[t].begin() + k * n,
                                     elementNodes[t].begin() + (k + 1) * n);
            }
        }
    }
    // Each type sorted by tag, so that each block gets one run.
    for (auto& bucket : copy.elements) {
        std::vector<std::size_t>& tags = bucket.second.first;
        std::vector<std::size_t>& nodes = bucket.second.second;
        if (std::is_sorted(tags.begin(), tags.end()) || tags.empty()) continue;
        const std::size_t count = tags.size();
        const std::size_t n = nodes.size() / count;
        std::vector<std::size_t> order(count);
        for (std::size_t i = 0; i < count; ++i) order[i] = i;
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return tags[a] < tags[b]; });
        std::vector<std::size_t> sortedTags(count);
        std::vector<std::size_t> sortedNodes(count * n);
        for (std::size_t i = 0; i < count; ++i) {
            sortedTags[i] = tags[order[i]];
            std::copy(nodes.begin() + order[i] * n, nodes.begin() + (order[i] + 1) * n, sortedNodes.begin() + i * n);
        }
        tags.swap(sortedTags);
        nodes.swap(sortedNodes);
    }
    return copy;
}

void MasterMesh::RestoreModel(const ModelCopy& copy)
{
    Gmsh::model::mesh::addNodes(0, m_nodesEntity, copy.nodeTags, copy.coord);
    for (std::size_t tag : copy.nodeTags) m_maxNodeTag = std::max(m_maxNodeTag, tag);
    for (const auto& bucket : copy.elements) _addElementsInBlocks(bucket.first, bucket.second.first, bucket.second.second);
    m_modelNormalized = true;
}

void MasterMesh::_refreshModelState()
{
    // One pass over the entities finds the blocks, the largest tags and
    // whether the model keeps the layout; every node lies in exactly one
    // entity, so the entities' own nodes give the largest node tag.
    bool normalized = true;
    std::map<std::pair<int, int>, int> blocks;
    Gmsh::forEachEntityMesh([&](const Gmsh::EntityMesh& content) {
        const auto& entity = content.entity;
        const auto& types = content.elementTypes;
        for (std::size_t tag : content.nodeTags) m_maxNodeTag = std::max(m_maxNodeTag, tag);
        std::size_t minTag = static_cast<std::size_t>(-1);
        std::size_t maxTag = 0;
        for (const auto& typeTags : content.elementTags) {
            for (std::size_t tag : typeTags) {
                minTag = std::min(minTag, tag);
                maxTag = std::max(maxTag, tag);
            }
        }
        m_maxElementTag = std::max(m_maxElementTag, maxTag);
        const bool isNodes = entity.first == 0 && entity.second == m_nodesEntity;
        if (isNodes) {
            if (maxTag != 0) normalized = false;
            return;
        }
        if (!content.nodeTags.empty()) {
            normalized = false;
            return;
        }
        if (maxTag == 0) return;  // an empty entity
        // One known element type of the entity's dimension, in one block.
        const bool oneType = types.size() == 1 &&
                             GetElementDimensionOrInvalid(static_cast<ElementShape>(types[0])) == entity.first;
        const std::pair<int, int> key(oneType ? types[0] : 0, static_cast<int>(minTag / kElementChunk));
        if (!oneType || maxTag / kElementChunk != minTag / kElementChunk || blocks.count(key)) {
            normalized = false;
            return;
        }
        blocks.emplace(key, entity.second);
    });
    m_modelNormalized = normalized;
    m_blockEntities = std::move(blocks);
    // Point blocks of a model saved while they lay in no group join the
    // node group, as the blocks made now do.
    if (m_groupTags[0] != -1) {
        std::vector<int> members;
        Gmsh::model::getEntitiesForPhysicalGroup(0, m_groupTags[0], members);
        const std::set<int> grouped(members.begin(), members.end());
        std::vector<int> outside;
        for (const auto& block : m_blockEntities) {
            if (GetElementDimensionOrInvalid(static_cast<ElementShape>(block.first.first)) == 0 &&
                !grouped.count(block.second)) {
                outside.push_back(block.second);
            }
        }
        _addEntitiesToGroup(0, outside);
    }
    _collectFreeEntities();
}

void MasterMesh::_collectFreeEntities()
{
    std::set<int> taken;
    for (const auto& block : m_blockEntities) taken.insert(block.second);
    for (int d = 0; d <= 3; ++d) {
        m_freeEntities[d].clear();
        if (m_groupTags[d] == -1) continue;
        std::vector<int> members;
        Gmsh::model::getEntitiesForPhysicalGroup(d, m_groupTags[d], members);
        // The group's own entity comes first; the node entity takes no
        // elements.
        std::stable_partition(members.begin(), members.end(),
                              [this, d](int tag) { return tag == GetDimensionEntityTag(d); });
        for (int tag : members) {
            if (taken.count(tag) || (d == 0 && tag == m_nodesEntity)) continue;
            std::vector<int> types;
            Gmsh::model::mesh::getElementTypes(types, d, tag);
            if (!types.empty()) continue;
            std::vector<std::size_t> nodeTags;
            std::vector<double> coord;
            std::vector<double> parametric;
            Gmsh::model::mesh::getNodes(nodeTags, coord, parametric, d, tag, false, false);
            if (nodeTags.empty()) m_freeEntities[d].push_back(tag);
        }
    }
}

// ---------------------------------------------------------------------------
// Queries.

std::vector<std::uint64_t> MasterMesh::GetAllNodeIDs()
{
    MeshEngineWrapper::getInstance().ActivateMasterMesh();
    std::vector<std::size_t> tags;
    std::vector<double> coord;
    std::vector<double> parametric;
    Gmsh::model::mesh::getNodes(tags, coord, parametric, -1, -1, true, false);
    return std::vector<std::uint64_t>(tags.begin(), tags.end());
}

std::vector<std::uint64_t> MasterMesh::GetActiveNodeIDs()
{
    const auto& ids = m_nodeRepository->GetActiveNodes()->NodeIds();
    if (ids.empty()) {
        VORN_LOG_WARN("No active nodes found in the master mesh.", "Vorn::MasterMesh::GetActiveNodeIDs");
        return {};
    }
    return std::vector<std::uint64_t>(ids.begin(), ids.end());
}

std::vector<std::uint64_t> MasterMesh::GetDeletedNodeIDs()
{
    const auto& ids = m_nodeRepository->GetRemovedNodes()->NodeIds();
    if (ids.empty()) {
        VORN_LOG_WARN("No deleted nodes found in the master mesh.", "Vorn::MasterMesh::GetDeletedNodeIDs");
        return {};
    }
    return std::vector<std::uint64_t>(ids.begin(), ids.end());
}

Element MasterMesh::GetElementDefinition(int elementId)
{
    try {
        return m_elementStorage.GetElement(elementId);
    } catch (const std::exception& e) {
        VORN_LOG_ERROR_EX("Failed to retrieve element definition for ID = " + std::to_string(elementId), e,
                          "Vorn::MasterMesh::GetElementDefinition");
        return Element();
    }
}

std::vector<Element> MasterMesh::GetAllElements()
{
    std::vector<Element> result;
    result.reserve(m_elementStorage.Size());
    m_elementStorage.ForEach([&result](const Element& element) { result.push_back(element); });
    return result;
}

}  // namespace Vorn
