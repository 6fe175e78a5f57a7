// Group, insert and field families.
#include <cstdio>
#include <fstream>
#include <sstream>

#include <BRepTools.hxx>
#include <TopoDS_Iterator.hxx>
#include <gtest/gtest.h>

#include "geomkit/GEOMImpl_IFieldOperations.h"
#include "geomkit/GEOMImpl_IGroupOperations.h"
#include "geomkit/GEOMImpl_IInsertOperations.h"
#include "geomkit/GEOMImpl_IShapesOperations.h"
#include "geomkit/tests/GeomKitTestSupport.h"

namespace {

// Counts only the direct children of the group's shape, so an empty group gives 0.
int Members(const Handle(GEOM_Object)& group) {
    int n = 0;
    for (TopoDS_Iterator it(group->GetValue()); it.More(); it.Next()) ++n;
    return n;
}

// Copies the IDs in the order GetObjects returns them. A null array, which an empty group returns,
// gives an empty vector, so tests can compare with {} directly.
std::vector<int> IDs(GEOMImpl_IGroupOperations& ops, const Handle(GEOM_Object)& group) {
    Handle(TColStd_HArray1OfInteger) ids = ops.GetObjects(group);
    std::vector<int> out;
    if (!ids.IsNull()) {
        for (int i = ids->Lower(); i <= ids->Upper(); ++i) out.push_back(ids->Value(i));
    }
    return out;
}

// Each test gets its own fresh unit box as the main shape. All group IDs index that box's full
// TopExp::MapShapes map.
class GroupTest : public ::testing::Test {
protected:
    GEOMImpl_IGroupOperations& ops = *kittest::Engine()->GetIGroupOperations();
    Handle(GEOM_Object) box = kittest::Box(0, 0, 0, 1, 1, 1);
    // The ID of the n-th face. It is a position in the map of all sub-shapes of every type, not a
    // face count, so Face(1) is not 1.
    int Face(int n) { return kittest::SubShapeID(box->GetValue(), TopAbs_FACE, n); }
};

TEST_F(GroupTest, MembersByIDAndBySubShape) {
    Handle(GEOM_Object) group = ops.CreateGroup(box, TopAbs_FACE);
    ASSERT_FALSE(group.IsNull()) << ops.GetErrorCode();
    EXPECT_EQ(ops.GetType(group), TopAbs_FACE);
    EXPECT_EQ(ops.GetMainShape(group), box);
    // A new group holds no members. GetObjects then returns null rather than an empty array.
    EXPECT_EQ(Members(group), 0);
    EXPECT_TRUE(ops.GetObjects(group).IsNull());

    ops.AddObject(group, Face(1));
    ops.AddObject(group, Face(2));
    // Adding an ID already present still reports success but stores nothing. The group keeps two
    // IDs in insertion order.
    ops.AddObject(group, Face(2));
    EXPECT_TRUE(ops.IsDone());
    EXPECT_EQ(IDs(ops, group), (std::vector<int>{Face(1), Face(2)}));
    EXPECT_EQ(Members(group), 2);

    // An edge ID and an ID past the end are refused; the group is unchanged.
    ops.AddObject(group, kittest::SubShapeID(box->GetValue(), TopAbs_EDGE, 1));
    EXPECT_FALSE(ops.IsDone());
    ops.AddObject(group, 10000);
    EXPECT_FALSE(ops.IsDone());
    EXPECT_EQ(Members(group), 2);

    ops.RemoveObject(group, Face(1));
    EXPECT_EQ(IDs(ops, group), (std::vector<int>{Face(2)}));
    // Removing an ID the group does not hold sets the failure state.
    ops.RemoveObject(group, Face(1));
    EXPECT_FALSE(ops.IsDone());

    // UnionList takes objects, not IDs. Faces taken from the box's map and wrapped standalone are
    // recognised as sub-shapes of the box: Face(2) plus Face(3) and Face(4) gives 3 members.
    TopTools_IndexedMapOfShape all;
    TopExp::MapShapes(box->GetValue(), all);
    Handle(TColStd_HSequenceOfTransient) faces = new TColStd_HSequenceOfTransient();
    faces->Append(kittest::Wrap(all(Face(3))));
    faces->Append(kittest::Wrap(all(Face(4))));
    ops.UnionList(group, faces);
    EXPECT_TRUE(ops.IsDone()) << ops.GetErrorCode();
    EXPECT_EQ(Members(group), 3);
    ops.DifferenceList(group, faces);
    EXPECT_EQ(IDs(ops, group), (std::vector<int>{Face(2)}));

    // A second box with the same geometry is a different shape, so its object is not a sub-shape
    // of the group's main shape and the union fails.
    Handle(TColStd_HSequenceOfTransient) foreign = new TColStd_HSequenceOfTransient();
    foreign->Append(kittest::Box(0, 0, 0, 1, 1, 1));
    ops.UnionList(group, foreign);
    EXPECT_FALSE(ops.IsDone());
}

// Worked sets: g1 = {1,2,3} and g2 = {3,4} by face number. Union has 4 IDs, intersection is {3}
// and g1 minus g2 is {1,2}, for both the pair and the list forms.
TEST_F(GroupTest, SetOperationsMakeNewGroups) {
    Handle(GEOM_Object) g1 = ops.CreateGroup(box, TopAbs_FACE);
    Handle(GEOM_Object) g2 = ops.CreateGroup(box, TopAbs_FACE);
    Handle(TColStd_HSequenceOfInteger) ids1 = new TColStd_HSequenceOfInteger();
    Handle(TColStd_HSequenceOfInteger) ids2 = new TColStd_HSequenceOfInteger();
    for (int n : {1, 2, 3}) ids1->Append(Face(n));
    for (int n : {3, 4}) ids2->Append(Face(n));
    ops.UnionIDs(g1, ids1);
    ops.UnionIDs(g2, ids2);
    EXPECT_EQ(IDs(ops, ops.UnionGroups(g1, g2)).size(), 4u);
    EXPECT_EQ(IDs(ops, ops.IntersectGroups(g1, g2)), (std::vector<int>{Face(3)}));
    EXPECT_EQ(IDs(ops, ops.CutGroups(g1, g2)), (std::vector<int>{Face(1), Face(2)}));
    Handle(TColStd_HSequenceOfTransient) both = new TColStd_HSequenceOfTransient();
    both->Append(g1);
    both->Append(g2);
    EXPECT_EQ(IDs(ops, ops.UnionListOfGroups(both)).size(), 4u);
    EXPECT_EQ(IDs(ops, ops.IntersectListOfGroups(both)), (std::vector<int>{Face(3)}));
    Handle(TColStd_HSequenceOfTransient) second = new TColStd_HSequenceOfTransient();
    second->Append(g2);
    EXPECT_EQ(IDs(ops, ops.CutListOfGroups(both, second)), (std::vector<int>{Face(1), Face(2)}));
    // Each set operation returns a new group, and g1 keeps its three IDs.
    EXPECT_EQ(IDs(ops, g1).size(), 3u) << "the operands are unchanged";

    // Groups of different types or main shapes do not combine.
    Handle(GEOM_Object) edges = ops.CreateGroup(box, TopAbs_EDGE);
    EXPECT_TRUE(ops.UnionGroups(g1, edges).IsNull());
    // Same type and same geometry, but the main shape is another object, so the union is refused.
    EXPECT_TRUE(ops.UnionGroups(g1, ops.CreateGroup(kittest::Box(0, 0, 0, 1, 1, 1), TopAbs_FACE)).IsNull());
}

// The main shape lists the groups and fields made on it while they live; the
// list feeds the operations between lists of groups.
TEST_F(GroupTest, ExistingSubObjectsAreTheGroupsAndFieldsOfTheShape) {
    GEOMImpl_IShapesOperations& shapes = *kittest::Engine()->GetIShapesOperations();
    GEOMImpl_IFieldOperations& fields = *kittest::Engine()->GetIFieldOperations();
    Handle(GEOM_Object) other = kittest::Box(5, 0, 0, 1, 1, 1);
    Handle(GEOM_Object) top = ops.CreateGroup(box, TopAbs_FACE);
    Handle(GEOM_Object) bottom = ops.CreateGroup(box, TopAbs_FACE);
    ops.AddObject(top, Face(1));
    ops.AddObject(bottom, Face(2));
    // A group on another box must not appear in the box's list below.
    ops.CreateGroup(other, TopAbs_FACE);
    Handle(TColStd_HArray1OfExtendedString) names = new TColStd_HArray1OfExtendedString(1, 1);
    names->SetValue(1, "t");
    Handle(GEOM_Field) field = fields.CreateField(box, "temperature", 2, 2, names);
    ASSERT_FALSE(field.IsNull()) << fields.GetErrorCode();

    // With true only groups are listed, in creation order. The field is absent.
    Handle(TColStd_HSequenceOfTransient) groups = shapes.GetExistingSubObjects(box, true);
    ASSERT_FALSE(groups.IsNull()) << shapes.GetErrorCode();
    ASSERT_EQ(groups->Length(), 2);
    EXPECT_EQ(groups->Value(1), top);
    EXPECT_EQ(groups->Value(2), bottom);
    // With false the field follows the groups.
    Handle(TColStd_HSequenceOfTransient) all = shapes.GetExistingSubObjects(box, false);
    ASSERT_EQ(all->Length(), 3);
    EXPECT_EQ(all->Value(3), field);
    // By type: the face groups and the field on faces; no edge group.
    EXPECT_EQ(shapes.GetExistingSubObjects(box, int(TopAbs_FACE))->Length(), 3);
    EXPECT_EQ(shapes.GetExistingSubObjects(box, int(TopAbs_EDGE))->Length(), 0);
    EXPECT_EQ(shapes.GetExistingSubObjects(box, int(TopAbs_SHAPE))->Length(), 3);
    // A type value past TopAbs_SHAPE gives null, not an empty list.
    EXPECT_TRUE(shapes.GetExistingSubObjects(box, 9).IsNull());

    Handle(GEOM_Object) both = ops.UnionListOfGroups(groups);
    ASSERT_FALSE(both.IsNull()) << ops.GetErrorCode();
    EXPECT_EQ(IDs(ops, both), (std::vector<int>{Face(1), Face(2)}));
    // UnionListOfGroups made a third group on the box, and it joins the list at once.
    EXPECT_EQ(shapes.GetExistingSubObjects(box, true)->Length(), 3);

    // A group that is gone leaves the list.
    both.Nullify();
    groups.Nullify();
    all.Nullify();
    bottom.Nullify();
    Handle(TColStd_HSequenceOfTransient) left = shapes.GetExistingSubObjects(box, true);
    ASSERT_EQ(left->Length(), 1);
    EXPECT_EQ(left->Value(1), top);
    // A box that never had groups or fields gives an empty list, not null.
    EXPECT_EQ(shapes.GetExistingSubObjects(kittest::Box(0, 0, 0, 1, 1, 1), false)->Length(), 0);
}

TEST_F(GroupTest, NonGroupsAndNullsFail) {
    // Refused inputs are a null main shape and TopAbs_SHAPE as a group type.
    EXPECT_TRUE(ops.CreateGroup(Handle(GEOM_Object)(), TopAbs_FACE).IsNull());
    EXPECT_TRUE(ops.CreateGroup(box, TopAbs_SHAPE).IsNull());
    // A non-group reads as TopAbs_SHAPE and marks the call as failed.
    EXPECT_EQ(ops.GetType(box), TopAbs_SHAPE);
    EXPECT_FALSE(ops.IsDone());
    EXPECT_TRUE(ops.GetMainShape(box).IsNull());
    EXPECT_TRUE(ops.GetObjects(Handle(GEOM_Object)()).IsNull());
    ops.AddObject(box, 1);
    EXPECT_FALSE(ops.IsDone());
    // The group is valid but the null ID list fails the call.
    ops.UnionIDs(ops.CreateGroup(box, TopAbs_FACE), nullptr);
    EXPECT_FALSE(ops.IsDone());
    EXPECT_TRUE(ops.UnionListOfGroups(nullptr).IsNull());
}

class InsertTest : public ::testing::Test {
protected:
    GEOMImpl_IInsertOperations& ops = *kittest::Engine()->GetIInsertOperations();
};

// The copy is a new object with a distinct TopoDS shape, not the same one. Its volume is 1·2·3 =
// 6.
TEST_F(InsertTest, CopyIsIndependent) {
    Handle(GEOM_Object) box = kittest::Box(0, 0, 0, 1, 2, 3);
    Handle(GEOM_Object) copy = ops.MakeCopy(box);
    ASSERT_FALSE(copy.IsNull());
    EXPECT_NE(copy, box);
    EXPECT_FALSE(copy->GetValue().IsSame(box->GetValue()));
    EXPECT_NEAR(kittest::Volume(copy), 6.0, 1e-9);
}

TEST_F(InsertTest, ExportAndImportByFormat) {
    // The lower-case "step" is accepted like "STEP". Each file is named per process through
    // ScratchPath and removed after the round trip.
    for (const char* format : {"BREP", "STEP", "step"}) {
        const std::string path = kittest::ScratchPath(std::string("insert.") + format);
        ops.Export(kittest::Box(1, 1, 1, 2, 3, 4), path.c_str(), format);
        ASSERT_TRUE(ops.IsDone()) << format << ": " << ops.GetErrorCode();
        Handle(TColStd_HSequenceOfTransient) objects = ops.Import(path.c_str(), format);
        ASSERT_TRUE(ops.IsDone()) << format << ": " << ops.GetErrorCode();
        ASSERT_EQ(objects->Length(), 1);
        Handle(GEOM_Object) object = Handle(GEOM_Object)::DownCast(objects->Value(1));
        // A box of 2·3·4 has volume 24. The looser bound allows for STEP's conversion.
        EXPECT_NEAR(kittest::Volume(object), 24.0, 1e-6) << format;
        // This is an exact comparison, so the unit is read back only for the upper-case spelling.
        if (TCollection_AsciiString(format) == "STEP") {
            EXPECT_EQ(ops.ReadValue(path.c_str(), "STEP", "LEN_UNITS"), TCollection_AsciiString("MILLIMETRE"));
        }
        std::remove(path.c_str());
    }
    // IGES export is refused here.
    ops.Export(kittest::Box(0, 0, 0, 1, 1, 1), "/tmp/kitB_x.iges", "IGES");
    EXPECT_FALSE(ops.IsDone());
    // A missing file fails, but Import still returns an empty sequence, not null.
    Handle(TColStd_HSequenceOfTransient) none = ops.Import("/nonexistent/file.brep", "BREP");
    EXPECT_FALSE(ops.IsDone());
    ASSERT_FALSE(none.IsNull());
    EXPECT_TRUE(none->IsEmpty());
    ops.Export(Handle(GEOM_Object)(), "/tmp/kitB_null.brep", "BREP");
    EXPECT_FALSE(ops.IsDone());
}

// The box is written in BRep text form to a string and read back through the stream overload. The
// restored volume is 2³ = 8.
TEST_F(InsertTest, RestoreShapeFromStream) {
    std::ostringstream out;
    BRepTools::Write(kittest::Box(0, 0, 0, 2, 2, 2)->GetValue(), out);
    std::istringstream in(out.str());
    Handle(GEOM_Object) restored = ops.RestoreShape(in);
    ASSERT_FALSE(restored.IsNull()) << ops.GetErrorCode();
    EXPECT_NEAR(kittest::Volume(restored), 8.0, 1e-9);
    std::istringstream junk("not a shape");
    EXPECT_TRUE(ops.RestoreShape(junk).IsNull());
    EXPECT_FALSE(ops.IsDone());
}

TEST_F(InsertTest, Textures) {
    // An unreadable file gives id 0, which means no texture.
    EXPECT_EQ(ops.LoadTexture("/nonexistent/texture.txt"), 0);
    EXPECT_FALSE(ops.IsDone());
    const std::string file = kittest::ScratchPath("texture.txt");
    { std::ofstream(file) << "1000000001\n0100000000\n"; }
    const int loaded = ops.LoadTexture(file.c_str());
    ASSERT_GT(loaded, 0) << ops.GetErrorCode();
    int lw = 0, lh = 0;
    Handle(TColStd_HArray1OfByte) bits = ops.GetTexture(loaded, lw, lh);
    EXPECT_EQ(lw, 10);
    EXPECT_EQ(lh, 2);
    // Bits are packed most significant first and each row is padded to whole bytes. So there are 2
    // bytes per row and 4 in total. Row 1 gives 10000000 = 0x80, then 01 plus padding = 0x40. Row
    // 2 gives 0x40 and then 0x00.
    ASSERT_EQ(bits->Length(), 4);
    EXPECT_EQ(bits->Value(1), 0x80);
    EXPECT_EQ(bits->Value(2), 0x40);
    EXPECT_EQ(bits->Value(3), 0x40);
    EXPECT_EQ(bits->Value(4), 0x00);
    { std::ofstream(file) << "10x\n"; }
    EXPECT_EQ(ops.LoadTexture(file.c_str()), 0);
    std::remove(file.c_str());
    Handle(TColStd_HArray1OfByte) data = new TColStd_HArray1OfByte(1, 2);
    data->SetValue(1, 0xAA);
    data->SetValue(2, 0x55);
    // A texture 8 wide and 2 high needs exactly 2 bytes, one per row.
    const int id = ops.AddTexture(8, 2, data);
    ASSERT_GT(id, 0);
    int w = -1, h = -1;
    Handle(TColStd_HArray1OfByte) back = ops.GetTexture(id, w, h);
    ASSERT_FALSE(back.IsNull());
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(back->Value(2), 0x55);
    const std::list<int> all = ops.GetAllTextures();
    EXPECT_NE(std::find(all.begin(), all.end(), id), all.end());
    // A width of 16 needs 2 bytes per row, 4 in total, so 2 bytes are too few.
    EXPECT_EQ(ops.AddTexture(16, 2, data), 0) << "too little data";
    EXPECT_EQ(ops.AddTexture(0, 2, data), 0);
    // An unknown id gives null and resets the width to 0.
    EXPECT_TRUE(ops.GetTexture(9999, w, h).IsNull());
    EXPECT_EQ(w, 0);
}

// Fields are counted per main shape, and names are unique within a shape.
TEST(FieldTest, CreateCountAndFind) {
    GEOMImpl_IFieldOperations& ops = *kittest::Engine()->GetIFieldOperations();
    Handle(GEOM_Object) box = kittest::Box(0, 0, 0, 1, 1, 1);
    Handle(TColStd_HArray1OfExtendedString) components = new TColStd_HArray1OfExtendedString(1, 2);
    components->SetValue(1, "T");
    components->SetValue(2, "P");
    EXPECT_EQ(ops.CountFields(box), 0);
    Handle(GEOM_Field) field = ops.CreateField(box, "temperature", 2, 2, components);
    ASSERT_FALSE(field.IsNull()) << ops.GetErrorCode();
    EXPECT_EQ(field->myShape, box);
    // One component is kept for each name in the array.
    EXPECT_EQ(field->myComponents.size(), 2u);
    EXPECT_TRUE(ops.CreateField(box, "temperature", 2, 2, components).IsNull()) << "names are unique";
    EXPECT_FALSE(ops.CreateField(box, "pressure", 1, 0, components).IsNull());
    EXPECT_EQ(ops.CountFields(box), 2);
    EXPECT_EQ(ops.GetFields(box)->Length(), 2);
    EXPECT_EQ(ops.GetField(box, "temperature"), field);
    EXPECT_TRUE(ops.GetField(box, "missing").IsNull());
    // Each of these is refused: a null name, type value 9, a null component list and a null shape.
    // None of them adds to the count of 2.
    EXPECT_TRUE(ops.CreateField(box, nullptr, 2, 2, components).IsNull());
    EXPECT_TRUE(ops.CreateField(box, "bad type", 9, 2, components).IsNull());
    EXPECT_TRUE(ops.CreateField(box, "no components", 2, 2, nullptr).IsNull());
    EXPECT_TRUE(ops.CreateField(Handle(GEOM_Object)(), "x", 2, 2, components).IsNull());
    EXPECT_EQ(ops.CountFields(Handle(GEOM_Object)()), 0);
    // A new box starts with no fields, even though one with the same geometry has two.
    EXPECT_EQ(ops.CountFields(kittest::Box(0, 0, 0, 1, 1, 1)), 0);
}

}  // namespace
