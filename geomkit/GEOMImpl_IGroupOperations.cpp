/*
 * Maintains groups: objects whose value is a compound of chosen sub-shapes of one type of a main
 * shape. Members are stored as sub-shape IDs in myIDs. Every change edits that vector and then
 * calls Refresh, which maps the main shape with TopExp::MapShapes and rebuilds the compound from
 * the IDs still in range. ReadGroup and GroupOf check a group argument before use. ListIDs turns
 * sub-shape objects, or compounds of them, into IDs, so the List methods can hand off to UnionIDs
 * and DifferenceIDs. Combine computes union, intersection or cut of ID lists and stores the result
 * in a fresh group made through CreateGroup.
 */
#include "geomkit/GEOMImpl_IGroupOperations.h"

#include <algorithm>
#include <set>

#include <BRep_Builder.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Iterator.hxx>

#include "geomkit/GEOMImpl_CopyDriver.h"
#include "geomkit/GEOMImpl_PrimTools.h"

namespace {

Handle(GEOMImpl_GroupObject) AsGroup(const Handle(GEOM_Object)& object) {
    // DownCast gives a null handle for any object that is not a GEOMImpl_GroupObject; callers use
    // that as their "not a group" test.
    return Handle(GEOMImpl_GroupObject)::DownCast(object);
}

// The sub-shapes of the main shape by ID (all types in one map).
struct MainMap {
    explicit MainMap(const TopoDS_Shape& main) {
        if (!main.IsNull()) {
            // A null main shape leaves the map empty (Extent 0), so every ID is out of range.
            TopExp::MapShapes(main, map);
        }
    }
    TopTools_IndexedMapOfShape map;
};

// The members of the shape (itself or, for a compound, its sub-shapes of the
// type) as IDs; false when one is not a sub-shape of the main shape.
bool IDsOf(const TopoDS_Shape& shape, TopAbs_ShapeEnum type, const MainMap& main, std::vector<int>& ids) {
    // A shape of the wanted type is one member. FindIndex returns 0 when the shape is absent from
    // the main shape's map, and that case is refused.
    if (shape.ShapeType() == type) {
        const int id = main.map.FindIndex(shape);
        if (id <= 0) {
            return false;
        }
        ids.push_back(id);
        return true;
    }
    // A non-compound of another type is refused rather than explored for sub-shapes; for example,
    // a face given to an edge group fails.
    if (shape.ShapeType() != TopAbs_COMPOUND) {
        return false;
    }
    for (TopoDS_Iterator it(shape); it.More(); it.Next()) {
        // One bad member fails the whole call. IDs found before it stay in ids, but ListIDs then
        // returns an error, so the caller never uses them.
        if (!IDsOf(it.Value(), type, main, ids)) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Rebuilds the group's value: the compound of its members.
static bool Refresh(GEOM_IOperations& ops, const Handle(GEOMImpl_GroupObject)& group) {
    BRep_Builder builder;
    TopoDS_Compound compound;
    builder.MakeCompound(compound);
    // A group without a main shape gets an empty compound.
    const TopoDS_Shape main = group->myMainShape.IsNull() ? TopoDS_Shape() : group->myMainShape->GetValue();
    MainMap map(main);
    for (int id : group->myIDs) {
        // IDs outside the current map are skipped, not refused. The type is not rechecked here; it
        // is checked only when IDs are added through UnionIDs.
        if (id >= 1 && id <= map.map.Extent()) {
            builder.Add(compound, map.map(id));
        }
    }
    // The compound goes on the last function when the group has one (CreateGroup adds one before
    // its first Refresh); otherwise it is set on the object itself.
    Handle(GEOM_Function) last = group->GetLastFunction();
    if (!last.IsNull()) {
        last->SetValue(compound);
    } else {
        group->SetValue(compound);
    }
    ops.SetErrorCode(OK);
    return true;
}

namespace {
struct GroupArg {
    Handle(GEOMImpl_GroupObject) group;
    TopoDS_Shape main;
};
}  // namespace

// Reads a group argument; sets the error code and returns false when unusable.
static bool ReadGroup(GEOM_IOperations& ops, const Handle(GEOM_Object)& object, GroupArg& arg, const char* what) {
    if (object.IsNull()) {
        ops.SetErrorCode(TCollection_AsciiString("Null object given as ") + what);
        return false;
    }
    arg.group = AsGroup(object);
    if (arg.group.IsNull()) {
        ops.SetErrorCode(TCollection_AsciiString(what) + " is not a group");
        return false;
    }
    // Both a missing main object and one with a null value are refused, so callers can map
    // arg.main without further checks.
    if (arg.group->myMainShape.IsNull() || arg.group->myMainShape->GetValue().IsNull()) {
        ops.SetErrorCode(TCollection_AsciiString("The main shape of ") + what + " is null");
        return false;
    }
    arg.main = arg.group->myMainShape->GetValue();
    return true;
}

Handle(GEOM_Object) GEOMImpl_IGroupOperations::CreateGroup(Handle(GEOM_Object) theMainShape,
                                                           TopAbs_ShapeEnum theShapeType) {
    SetErrorCode(KO);
    TopoDS_Shape main;
    if (!GetShapeOf(theMainShape, main, "main shape")) {
        return nullptr;
    }
    return Run([&]() -> Handle(GEOM_Object) {
        // TopAbs_ShapeEnum runs from COMPOUND through VERTEX and ends with SHAPE, so this test
        // admits every type except SHAPE.
        if (theShapeType < TopAbs_COMPOUND || theShapeType >= TopAbs_SHAPE) {
            SetErrorCode("A group needs a shape type from COMPOUND to VERTEX");
            return nullptr;
        }
        Handle(GEOMImpl_GroupObject) group = new GEOMImpl_GroupObject();
        group->SetEntry(GetEngine()->AddObject(GEOM_GROUP)->GetEntry());
        group->myMainShape = theMainShape;
        theMainShape->AddSubObject(group.get());
        group->myType = theShapeType;
        // The function is added before Refresh so that the first, empty compound is stored on it.
        group->AddFunction(GEOMImpl_CopyDriver::GetID(), 2, true);
        // A new group has no IDs yet, so its value starts as an empty compound.
        Refresh(*this, group);
        return group;
    });
}

namespace {
bool ValidID(const MainMap& map, TopAbs_ShapeEnum type, int id) {
    // The ID must lie in 1..Extent and name a sub-shape of exactly the group's type. The map mixes
    // all types: in a box, a vertex ID given to an edge group fails here.
    return id >= 1 && id <= map.map.Extent() && map.map(id).ShapeType() == type;
}
}  // namespace

void GEOMImpl_IGroupOperations::AddObject(Handle(GEOM_Object) theGroup, int theSubShapeID) {
    Handle(TColStd_HSequenceOfInteger) ids = new TColStd_HSequenceOfInteger();
    // A single ID goes through UnionIDs, so it gets the same validation and duplicate skipping as
    // a list.
    ids->Append(theSubShapeID);
    UnionIDs(theGroup, ids);
}

void GEOMImpl_IGroupOperations::RemoveObject(Handle(GEOM_Object) theGroup, int theSubShapeID) {
    SetErrorCode(KO);
    GroupArg arg;
    if (!ReadGroup(*this, theGroup, arg, "group")) {
        return;
    }
    auto& ids = arg.group->myIDs;
    // find is enough because myIDs holds no duplicates. Unlike DifferenceIDs, which ignores
    // non-members, removing a non-member is an error here.
    auto it = std::find(ids.begin(), ids.end(), theSubShapeID);
    if (it == ids.end()) {
        SetErrorCode("The sub-shape is not a member of the group");
        return;
    }
    Run([&] {
        ids.erase(it);
        Refresh(*this, arg.group);
    });
}

void GEOMImpl_IGroupOperations::UnionIDs(Handle(GEOM_Object) theGroup,
                                         const Handle(TColStd_HSequenceOfInteger)& theSubShapes) {
    SetErrorCode(KO);
    GroupArg arg;
    if (!ReadGroup(*this, theGroup, arg, "group")) {
        return;
    }
    if (theSubShapes.IsNull()) {
        SetErrorCode("Null sequence of sub-shape IDs");
        return;
    }
    Run([&] {
        MainMap map(arg.main);
        // Every ID is validated before any is added, so one bad ID leaves the group unchanged.
        for (int i = 1; i <= theSubShapes->Length(); ++i) {
            if (!ValidID(map, arg.group->myType, theSubShapes->Value(i))) {
                SetErrorCode(TCollection_AsciiString("Sub-shape ID ") + TCollection_AsciiString(theSubShapes->Value(i)) +
                             " is not a sub-shape of the group's type in the main shape");
                return;
            }
        }
        auto& ids = arg.group->myIDs;
        for (int i = 1; i <= theSubShapes->Length(); ++i) {
            // The linear search keeps insertion order and skips IDs that are already members or
            // repeated within the input; for example, adding {4,4,7} to {7} gives {7,4}.
            if (std::find(ids.begin(), ids.end(), theSubShapes->Value(i)) == ids.end()) {
                ids.push_back(theSubShapes->Value(i));
            }
        }
        Refresh(*this, arg.group);
    });
}

void GEOMImpl_IGroupOperations::DifferenceIDs(Handle(GEOM_Object) theGroup,
                                              const Handle(TColStd_HSequenceOfInteger)& theSubShapes) {
    SetErrorCode(KO);
    GroupArg arg;
    if (!ReadGroup(*this, theGroup, arg, "group")) {
        return;
    }
    if (theSubShapes.IsNull()) {
        SetErrorCode("Null sequence of sub-shape IDs");
        return;
    }
    Run([&] {
        // These IDs are not validated; unknown IDs simply match nothing. The set makes each
        // membership test logarithmic.
        std::set<int> removed;
        for (int i = 1; i <= theSubShapes->Length(); ++i) {
            removed.insert(theSubShapes->Value(i));
        }
        auto& ids = arg.group->myIDs;
        // Erase-remove keeps the surviving members in their original order.
        ids.erase(std::remove_if(ids.begin(), ids.end(), [&](int id) { return removed.count(id) > 0; }), ids.end());
        Refresh(*this, arg.group);
    });
}

namespace {
// The IDs of a sequence of sub-shape objects; an empty text when all are
// sub-shapes of the type in the main shape.
std::string ListIDs(const Handle(TColStd_HSequenceOfTransient)& objects, TopAbs_ShapeEnum type,
                    const TopoDS_Shape& main, Handle(TColStd_HSequenceOfInteger)& ids) {
    if (objects.IsNull()) {
        return "Null sequence of sub-shapes";
    }
    MainMap map(main);
    // ids is replaced by a fresh sequence, so earlier content never leaks into the result.
    ids = new TColStd_HSequenceOfInteger();
    for (int i = 1; i <= objects->Length(); ++i) {
        // Entries that are not GEOM_Object become null handles and are refused with the null case
        // below.
        Handle(GEOM_Object) object = Handle(GEOM_Object)::DownCast(objects->Value(i));
        if (object.IsNull() || object->GetValue().IsNull()) {
            return "Null sub-shape in the sequence";
        }
        std::vector<int> found;
        if (!IDsOf(object->GetValue(), type, map, found)) {
            return "An object of the sequence is not a sub-shape of the group's type in the main shape";
        }
        for (int id : found) {
            ids->Append(id);
        }
    }
    return std::string();
}
}  // namespace

void GEOMImpl_IGroupOperations::UnionList(Handle(GEOM_Object) theGroup,
                                          const Handle(TColStd_HSequenceOfTransient)& theSubShapes) {
    SetErrorCode(KO);
    GroupArg arg;
    if (!ReadGroup(*this, theGroup, arg, "group")) {
        return;
    }
    Run([&] {
        Handle(TColStd_HSequenceOfInteger) ids;
        const std::string why = ListIDs(theSubShapes, arg.group->myType, arg.main, ids);
        if (!why.empty()) {
            SetErrorCode(why.c_str());
            return;
        }
        // UnionIDs reads the group again and rechecks each ID's type. ListIDs has already checked
        // membership in the same main shape.
        UnionIDs(theGroup, ids);
    });
}

void GEOMImpl_IGroupOperations::DifferenceList(Handle(GEOM_Object) theGroup,
                                               const Handle(TColStd_HSequenceOfTransient)& theSubShapes) {
    SetErrorCode(KO);
    GroupArg arg;
    if (!ReadGroup(*this, theGroup, arg, "group")) {
        return;
    }
    Run([&] {
        Handle(TColStd_HSequenceOfInteger) ids;
        const std::string why = ListIDs(theSubShapes, arg.group->myType, arg.main, ids);
        if (!why.empty()) {
            SetErrorCode(why.c_str());
            return;
        }
        // The difference follows the same path through DifferenceIDs.
        DifferenceIDs(theGroup, ids);
    });
}

namespace {
enum class SetOp { Union, Intersect, Cut };
}

// A new group of the same main shape and type made from the members of the
// groups of the first list combined as the operation says, minus (for a cut)
// the members of the groups of the second list.
static Handle(GEOM_Object) Combine(GEOMImpl_IGroupOperations& ops, GEOM_Engine* engine,
                                   const std::vector<Handle(GEOM_Object)>& first,
                                   const std::vector<Handle(GEOM_Object)>& second, SetOp op) {
    // Only the first list must be non-empty; the second is used only by a cut and may be empty.
    if (first.empty()) {
        ops.SetErrorCode("No group given");
        return nullptr;
    }
    std::vector<GroupArg> groups1, groups2;
    for (const auto& object : first) {
        GroupArg arg;
        if (!ReadGroup(ops, object, arg, "group")) return nullptr;
        groups1.push_back(arg);
    }
    for (const auto& object : second) {
        GroupArg arg;
        if (!ReadGroup(ops, object, arg, "group")) return nullptr;
        groups2.push_back(arg);
    }
    const GroupArg& reference = groups1.front();
    for (const auto* list : {&groups1, &groups2}) {
        for (const GroupArg& g : *list) {
            // IsSame compares the underlying shape and location and ignores orientation. Groups on
            // different main objects that carry the same shape therefore also pass.
            if (!g.main.IsSame(reference.main) || g.group->myType != reference.group->myType) {
                ops.SetErrorCode("The groups must share their main shape and their type");
                return nullptr;
            }
        }
    }
    std::vector<int> ids;
    if (op == SetOp::Intersect) {
        // The intersection starts from the first group's IDs in their order and keeps only those
        // found in every other group; for example, {3,5,7} and {7,3} give {3,7}.
        ids = groups1.front().group->myIDs;
        for (size_t i = 1; i < groups1.size(); ++i) {
            const auto& other = groups1[i].group->myIDs;
            ids.erase(std::remove_if(ids.begin(), ids.end(),
                                     [&](int id) { return std::find(other.begin(), other.end(), id) == other.end(); }),
                      ids.end());
        }
    } else {
        // For union and cut, IDs are collected in order of first appearance without duplicates;
        // for example, {3,5} and {5,9} give {3,5,9}.
        for (const GroupArg& g : groups1) {
            for (int id : g.group->myIDs) {
                if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
            }
        }
    }
    if (op == SetOp::Cut) {
        for (const GroupArg& g : groups2) {
            for (int id : g.group->myIDs) {
                // The cut then drops every ID of the second list's groups; {3,5,9} minus {5} gives
                // {3,9}.
                ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
            }
        }
    }
    // On failure, CreateGroup's null handle is passed straight on, with the error code it set.
    Handle(GEOM_Object) created = ops.CreateGroup(reference.group->myMainShape, reference.group->myType);
    Handle(GEOMImpl_GroupObject) group = AsGroup(created);
    if (group.IsNull()) {
        return nullptr;
    }
    // The IDs are assigned without ValidID because they come from groups that share this main
    // shape and type. Refresh then rebuilds the compound from them.
    group->myIDs = ids;
    Refresh(ops, group);
    return created;
}

namespace {
std::string ReadGroupList(const Handle(TColStd_HSequenceOfTransient)& list, std::vector<Handle(GEOM_Object)>& out) {
    if (list.IsNull()) {
        return "Null sequence of groups";
    }
    for (int i = 1; i <= list->Length(); ++i) {
        // Entries that are not GEOM_Object become null handles here; ReadGroup refuses them inside
        // Combine.
        out.push_back(Handle(GEOM_Object)::DownCast(list->Value(i)));
    }
    return std::string();
}
}  // namespace

Handle(GEOM_Object) GEOMImpl_IGroupOperations::UnionGroups(Handle(GEOM_Object) theGroup1,
                                                           Handle(GEOM_Object) theGroup2) {
    SetErrorCode(KO);
    return Run([&] {
        return Combine(*this, GetEngine(), {theGroup1, theGroup2}, {}, SetOp::Union);
    });
}

Handle(GEOM_Object) GEOMImpl_IGroupOperations::IntersectGroups(Handle(GEOM_Object) theGroup1,
                                                               Handle(GEOM_Object) theGroup2) {
    SetErrorCode(KO);
    return Run([&] {
        return Combine(*this, GetEngine(), {theGroup1, theGroup2}, {}, SetOp::Intersect);
    });
}

Handle(GEOM_Object) GEOMImpl_IGroupOperations::CutGroups(Handle(GEOM_Object) theGroup1, Handle(GEOM_Object) theGroup2) {
    SetErrorCode(KO);
    // The second group goes in the second list, so the result is the first group's members minus
    // the second's.
    return Run([&] { return Combine(*this, GetEngine(), {theGroup1}, {theGroup2}, SetOp::Cut); });
}

Handle(GEOM_Object) GEOMImpl_IGroupOperations::UnionListOfGroups(const Handle(TColStd_HSequenceOfTransient)& theGList) {
    SetErrorCode(KO);
    return Run([&]() -> Handle(GEOM_Object) {
        std::vector<Handle(GEOM_Object)> groups;
        PRIM_REFUSE_IF(ReadGroupList(theGList, groups));
        return Combine(*this, GetEngine(), groups, {}, SetOp::Union);
    });
}

Handle(GEOM_Object) GEOMImpl_IGroupOperations::IntersectListOfGroups(
    const Handle(TColStd_HSequenceOfTransient)& theGList) {
    SetErrorCode(KO);
    return Run([&]() -> Handle(GEOM_Object) {
        std::vector<Handle(GEOM_Object)> groups;
        PRIM_REFUSE_IF(ReadGroupList(theGList, groups));
        return Combine(*this, GetEngine(), groups, {}, SetOp::Intersect);
    });
}

Handle(GEOM_Object) GEOMImpl_IGroupOperations::CutListOfGroups(const Handle(TColStd_HSequenceOfTransient)& theGList1,
                                                               const Handle(TColStd_HSequenceOfTransient)& theGList2) {
    SetErrorCode(KO);
    return Run([&]() -> Handle(GEOM_Object) {
        std::vector<Handle(GEOM_Object)> groups1, groups2;
        PRIM_REFUSE_IF(ReadGroupList(theGList1, groups1));
        // Both lists must be non-null. An empty second list makes the cut a plain union of the
        // first list's groups.
        PRIM_REFUSE_IF(ReadGroupList(theGList2, groups2));
        return Combine(*this, GetEngine(), groups1, groups2, SetOp::Cut);
    });
}

// The group behind a group argument; sets the error code and returns a null
// handle when the object is null or not a group.
static Handle(GEOMImpl_GroupObject)
    GroupOf(GEOM_IOperations& ops, const Handle(GEOM_Object)& object) {
    // Unlike ReadGroup, this does not require a main shape, so the accessors still work on a group
    // whose main shape is null.
    if (object.IsNull()) {
        ops.SetErrorCode("Null object given as group");
        return nullptr;
    }
    Handle(GEOMImpl_GroupObject) group = AsGroup(object);
    if (group.IsNull()) {
        ops.SetErrorCode("The object is not a group");
    }
    return group;
}

TopAbs_ShapeEnum GEOMImpl_IGroupOperations::GetType(Handle(GEOM_Object) theGroup) {
    SetErrorCode(KO);
    Handle(GEOMImpl_GroupObject) group = GroupOf(*this, theGroup);
    if (group.IsNull()) {
        // TopAbs_SHAPE marks "not a group"; CreateGroup never accepts it as a group type, so it
        // cannot be confused with a real group's type.
        return TopAbs_SHAPE;
    }
    SetErrorCode(OK);
    return group->myType;
}

Handle(GEOM_Object) GEOMImpl_IGroupOperations::GetMainShape(Handle(GEOM_Object) theGroup) {
    SetErrorCode(KO);
    Handle(GEOMImpl_GroupObject) group = GroupOf(*this, theGroup);
    if (group.IsNull()) {
        return nullptr;
    }
    SetErrorCode(OK);
    return group->myMainShape;
}

Handle(TColStd_HArray1OfInteger) GEOMImpl_IGroupOperations::GetObjects(Handle(GEOM_Object) theGroup) {
    SetErrorCode(KO);
    Handle(GEOMImpl_GroupObject) group = GroupOf(*this, theGroup);
    if (group.IsNull()) {
        return nullptr;
    }
    const int n = static_cast<int>(group->myIDs.size());
    if (n == 0) {
        // Open CASCADE arrays cannot be empty: an empty group has no array.
        SetErrorCode("The group is empty");
        return nullptr;
    }
    // The array is 1-based: myIDs {4,9} becomes ids(1)=4 and ids(2)=9.
    Handle(TColStd_HArray1OfInteger) ids = new TColStd_HArray1OfInteger(1, n);
    for (int i = 0; i < n; ++i) {
        ids->SetValue(i + 1, group->myIDs[i]);
    }
    SetErrorCode(OK);
    return ids;
}
