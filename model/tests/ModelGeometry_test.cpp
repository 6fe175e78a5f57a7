// Geometry instances of the model: binding file items, T2G files, shape
// records, refusals that leave the model untouched, shape and item deletion.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <TDF_ChildIterator.hxx>
#include <TDataStd_BooleanArray.hxx>
#include <TDataStd_IntegerArray.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS_Iterator.hxx>

#include "core/Diagnostics/LumarcException.h"
#include "geometry/Entities/GeometricShape.h"
#include "geomkit/GEOMImpl_CopyDriver.h"
#include "geomkit/GEOMImpl_Gen.h"
#include "geomkit/GEOM_Object.h"
#include "model/ModelInstances/GeometryInstance.h"
#include "model/ModelOperations/ModelFiles.h"
#include "model/tests/ModelTestSupport.h"

using VornModelTest::Wrap;

namespace {

using namespace Vorn;
using VornModelTest::ModelFixture;
namespace fs = std::filesystem;

// A fresh 10 by 20 by 30 solid wrapped as a geometry object on each call, so no two adds share one
// object.
Handle(GEOM_Object) Box() { return Wrap(BRepPrimAPI_MakeBox(10.0, 20.0, 30.0).Shape()); }

// Collects bare entry names, not paths, into a set so that comparisons ignore listing order;
// std::filesystem::directory_iterator throws if the directory is missing, so callers use it only
// while the asset directory exists.
std::set<std::string> FilesIn(const std::string& directory) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Counts only the direct sub-shapes, because TopoDS_Iterator goes one level down: a compound of
// two solids gives 2, not their faces or edges.
int CountChildren(const TopoDS_Shape& shape) {
    int n = 0;
    for (TopoDS_Iterator it(shape); it.More(); it.Next()) ++n;
    return n;
}

// Each AddGeometryFile call adds a new container named Geometry and one file in it, so a test that
// calls it twice works with two containers and two files.
class GeometryFixture : public ModelFixture {
protected:
    std::string GeoDir() const { return model->GetGeometryAssetDirectory(); }
    int AddGeometryFile(const std::string& name) {
        const int container = model->AddContainer("Geometry").GetInstanceID();
        return model->AddFile(name, container).GetInstanceID();
    }
};

// Binding a shape turns a plain file item into a geometry item, writes one T2G file named after
// item, shape and display name, and records the shape under its own label.
TEST_F(GeometryFixture, AddGeometryBindsTheFileWritesT2GAndRecordsTheShape) {
    const int file = AddGeometryFile("Bracket");
    const Color colour = model->GetModelItemInstance(file).GetItemColor();

    GeometryInstance instance = model->AddGeometry(file, Box(), false, false, {});
    ASSERT_TRUE(instance.IsValid()) << instance.GetErrorMessage();
    ASSERT_EQ(instance.GetMainShapeIDs().size(), 1u);
    const int shapeId = instance.GetMainShapeIDs()[0];
    // The model's identity ends the name (its sweep tells its own files by it).
    const std::string fileName = instance.GetCurrentT2GFileName();
    // The expected name begins with item ID, shape ID and display name, then a dot: for item 2 and
    // shape 3 it would start "2_3_Bracket.", followed by the 32-character owner identity.
    const std::string start = std::to_string(file) + "_" + std::to_string(shapeId) + "_Bracket.";
    EXPECT_EQ(fileName.rfind(start, 0), 0u) << fileName;
    // The 32 characters after that prefix are taken as the owner, and IsOwnGeometryFile must
    // accept the name with them.
    EXPECT_TRUE(IsOwnGeometryFile(fileName, fileName.substr(start.size(), 32))) << fileName;
    EXPECT_TRUE(fs::exists(GeoDir() + "/" + fileName));

    const ModelItemInstance item = model->GetModelItemInstance(file);
    EXPECT_EQ(item.GetItemType(), ITEM_TYPE_FILE);
    EXPECT_EQ(item.GetStoredEntityType(), GEOMETRY_ENTITY);
    // Binding keeps the colour the file item had before, channel by channel.
    EXPECT_EQ(item.GetItemColor().R, colour.R);
    EXPECT_EQ(item.GetItemColor().G, colour.G);
    EXPECT_EQ(item.GetItemColor().B, colour.B);

    // The instance label holds the main shape IDs in an integer array indexed from 1; one shape
    // gives bounds 1..1.
    Handle(TDataStd_IntegerArray) ids;
    ASSERT_TRUE(instance.GetGeometryInstanceLabel().FindAttribute(TDataStd_IntegerArray::GetID(), ids));
    EXPECT_EQ(ids->Lower(), 1);
    EXPECT_EQ(ids->Upper(), 1);
    EXPECT_EQ(ids->Value(1), shapeId);

    const GeometricShape record = model->GetGeometricShapeById(shapeId);
    ASSERT_TRUE(record.IsValid());
    EXPECT_TRUE(record.IsMainShape());
    EXPECT_EQ(record.GetT2GFileName(), fileName);
    // A shape record's father is the label with tag 2, so the record sits at Main:2:<shape ID>.
    EXPECT_EQ(record.GetShapeLabel().Father().Tag(), 2);  // Main:2:<shape ID>

    // A second shape appends to both arrays; the loaded instance sees both.
    GeometryInstance second = model->AddGeometry(
        file, Wrap(BRepPrimAPI_MakeCylinder(5.0, 10.0).Shape()), false, true, {});
    ASSERT_TRUE(second.IsValid());
    const GeometryInstance loaded = model->GetGeometryInstance(file);
    ASSERT_EQ(loaded.GetMainShapeIDs().size(), 2u);
    EXPECT_EQ(loaded.GetMainShapeIDs()[0], shapeId);
    EXPECT_EQ(loaded.GetActiveShapeIDs(), loaded.GetMainShapeIDs());
    EXPECT_EQ(CountChildren(loaded.BuildResultShape(model.get())), 2);

    // HasShape: main shapes and their recorded sub-shapes, not other items'.
    const std::vector<std::pair<int, TopAbs_ShapeEnum>> nested = record.GetAllNestedShapeIDs();
    // More than one nested entry means the box has recorded sub-shapes besides the main shape, and
    // the last of them is used below.
    ASSERT_GT(nested.size(), 1u);
    EXPECT_TRUE(loaded.HasShape(shapeId));
    EXPECT_TRUE(loaded.HasShape(nested.back().first));
    // A shape of a different item must not count for this instance, in either direction.
    const int other = AddGeometryFile("Other");
    const GeometryInstance otherInstance = model->AddGeometry(other, Box(), false, false, {});
    EXPECT_FALSE(loaded.HasShape(otherInstance.GetMainShapeIDs()[0]));
    EXPECT_FALSE(otherInstance.HasShape(shapeId));
}

TEST_F(GeometryFixture, RefusedAddsChangeNothing) {
    const int container = model->AddContainer("Geometry").GetInstanceID();
    const int folder = model->AddFolder("Parts", container).GetInstanceID();
    const int file = model->AddFile("Part", folder).GetInstanceID();
    Handle(GEOM_Object) nullShape = Wrap(TopoDS_Shape());

    struct Case {
        const char* what;
        int item;
        Handle(GEOM_Object) object;
        const char* message;
    };
    // Each case pairs an input that must be refused with a fragment its error message must
    // contain; 4711 is an ID no item was added under.
    const std::vector<Case> cases = {
        {"null handle", file, Handle(GEOM_Object)(), "null geometry object"},
        {"null shape", file, nullShape, "without a valid geometric shape"},
        {"folder", folder, Box(), "only file items hold geometry"},
        {"container", container, Box(), "only file items hold geometry"},
        {"unknown item", 4711, Box(), "non-existent item"},
    };
    // The item list before the refusals; afterwards it must be unchanged, and no T2G file may
    // exist.
    const std::vector<int> itemsBefore = model->GetAddedItemIDs();
    for (const Case& c : cases) {
        const GeometryInstance refused = model->AddGeometry(c.item, c.object, false, false, {});
        EXPECT_FALSE(refused.IsValid()) << c.what;
        EXPECT_NE(refused.GetErrorMessage().find(c.message), std::string::npos)
            << c.what << ": " << refused.GetErrorMessage();
    }
    EXPECT_EQ(model->GetAddedItemIDs(), itemsBefore);
    EXPECT_TRUE(FilesIn(GeoDir()).empty());
    // No ID was taken: the next new item gets the next ID after the file.
    EXPECT_EQ(model->AddContainer("Next").GetInstanceID(), file + 1);
    // The folder and container kept their kind and their children.
    EXPECT_EQ(model->GetModelItemInstance(folder).GetItemType(), ITEM_TYPE_FOLDER);
    EXPECT_EQ(model->GetModelItemInstance(container).GetItemType(), ITEM_TYPE_CONTAINER);
    EXPECT_EQ(model->GetNestedComponentIDs(folder), std::vector<int>{file});
}

// A tessellation that cannot write its file must roll back everything the add began: records, IDs,
// files and the item's stored entity type.
TEST_F(GeometryFixture, FailedTessellationLeavesNoRecordsIdsOrFiles) {
    const int file = AddGeometryFile("Part");
    ModelItemInstance before = model->GetModelItemInstance(file);
    // The item is hidden first so that the check afterwards can tell a restored flag from a
    // default one.
    ASSERT_TRUE(before.SetItemVisibility(false));
    before = model->GetModelItemInstance(file);
    // With the geometry directory removed the T2G file has nowhere to go, which makes the add fail
    // after the shape was built.
    fs::remove_all(GeoDir());  // the T2G file cannot be written
    const GeometryInstance failed = model->AddGeometry(file, Box(), false, false, {});
    EXPECT_FALSE(failed.IsValid());
    // With the reason.
    EXPECT_EQ(failed.GetErrorMessage().rfind("Failed to add main shape! ", 0), 0u) << failed.GetErrorMessage();
    // The item is the plain file it was, with its parent, colour and flag.
    const ModelItemInstance after = model->GetModelItemInstance(file);
    EXPECT_EQ(after.GetStoredEntityType(), STORAGE_ONLY_ENTITY);
    EXPECT_EQ(after.GetIsVisible(), false);
    EXPECT_EQ(after.GetItemColor().R, before.GetItemColor().R);
    EXPECT_EQ(after.GetItemColor().B, before.GetItemColor().B);
    // The item still has its parent and is still that parent's only nested child, so the rollback
    // did not detach it.
    EXPECT_GT(model->GetItemParentID(file), 0);
    EXPECT_EQ(model->GetNestedComponentIDs(model->GetItemParentID(file)), std::vector<int>{file});
    EXPECT_FALSE(model->GetGeometryInstance(file).IsValid());
    // Container 1 and file 2 were taken before; the next ID being file + 1 shows the failed add
    // left no ID in use.
    EXPECT_EQ(model->AddContainer("Next").GetInstanceID(), file + 1);
    // The father of the instance root is Main:2; its child with tag 0 holds the instances, and any
    // other child carrying attributes would be a shape record the failed add left behind.
    for (TDF_ChildIterator it(model->GetGeometryInstanceRootLabel().Father(), false); it.More();
         it.Next()) {
        EXPECT_FALSE(it.Value().Tag() != 0 && it.Value().HasAttribute())
            << "record left at Main:2:" << it.Value().Tag();
    }
}

// With the third argument true the add is temporary: no item is needed, 4711 is never looked up as
// one, and the result is bound to no label.
TEST_F(GeometryFixture, TemporaryGeometryWithoutItemIsUnboundAndRecordsNothing) {
    const GeometryInstance temporary = model->AddGeometry(4711, Box(), true, false, {});
    ASSERT_TRUE(temporary.IsValid()) << temporary.GetErrorMessage();
    EXPECT_EQ(temporary.GetInstanceID(), -1);
    ASSERT_EQ(temporary.GetMainShapeIDs().size(), 1u);
    const int temporaryId = temporary.GetMainShapeIDs()[0];
    // Without an item the name starts with -1 and has an empty display name, e.g. "-1_5_." for
    // shape 5, before the owner.
    const std::string start = "-1_" + std::to_string(temporaryId) + "_.";
    EXPECT_EQ(temporary.GetCurrentT2GFileName().rfind(start, 0), 0u);
    EXPECT_TRUE(IsOwnGeometryFile(temporary.GetCurrentT2GFileName(),
                                  temporary.GetCurrentT2GFileName().substr(start.size(), 32)));
    EXPECT_TRUE(fs::exists(GeoDir() + "/" + temporary.GetCurrentT2GFileName()));
    EXPECT_TRUE(temporary.GetGeometryInstanceLabel().IsNull());
    EXPECT_TRUE(temporary.HasShape(temporaryId));
    // The first container still gets ID 1, so the temporary add reserved no item ID.
    EXPECT_EQ(model->AddContainer("First").GetInstanceID(), 1);  // no model ID was used
}

TEST(GeometryFileName, DisplayNamesNeverLeaveTheAssetDirectory) {
    struct Case {
        std::string name;
        std::string expected;
    };
    // Every case uses item 12 and shape 13: separators and control characters become underscores,
    // and a dot right after another dot becomes an underscore, so "../../" turns into ".__.__" and
    // no result can leave the directory; non-ASCII letters stay.
    const std::vector<Case> cases = {
        {"Bracket", "12_13_Bracket.t2g"},
        {"../../etc/passwd", "12_13_.__.__etc_passwd.t2g"},
        {"a\\b", "12_13_a_b.t2g"},
        {"dots...", "12_13_dots.__.t2g"},
        {"tab\tnew\nline", "12_13_tab_new_line.t2g"},
        {"Träger", "12_13_Träger.t2g"},
    };
    for (const Case& c : cases) {
        const std::string name = GeometryInstance::MakeT2GFileName(12, 13, c.name);
        EXPECT_EQ(name, c.expected) << c.name;
        EXPECT_TRUE(GeometricShape::IsPlainFileName(name)) << name;
    }
    // Long names are cut at a character boundary to fit 255 bytes.
    std::string longName;
    // 200 two-byte characters make 400 bytes of display name, more than a 255-byte file name can
    // hold.
    for (int i = 0; i < 200; ++i) longName += "ä";
    const std::string cut = GeometryInstance::MakeT2GFileName(12, 13, longName);
    EXPECT_LE(cut.size(), 255u);
    EXPECT_EQ(cut.substr(cut.size() - 4), ".t2g");
    // Dropping the six bytes of "12_13_" and the four of ".t2g" leaves the display part, whose
    // even length shows the cut never split a character.
    const std::string middle = cut.substr(6, cut.size() - 10);
    EXPECT_EQ(middle.size() % 2, 0u);  // whole two-byte characters only
}

// A new revision of a T2G file keeps the item and shape IDs and the
// display name, and takes the new revision and owner; the name a new file
// gets never stands in the directory already.
TEST(GeometryFileName, ARevisionKeepsTheDisplayNameAndTakesNoNameInUse) {
    const std::string a(32, 'a');
    const std::string b(32, 'b');
    const std::string rev = "0123456789abcdef";
    struct Case {
        std::string name;
        std::string owner;
        std::string expected;
    };
    // A name of the form item_shape_display gets "-<revision>" after the two IDs, replacing any
    // revision already there, and its owner part set to the given owner or dropped when that owner
    // is empty; a name not of that form, such as "renamed.t2g" or "12_x_Bracket.t2g", gets an
    // "r<revision>_" prefix instead.
    const std::vector<Case> cases = {
        {"12_13_Bracket." + a + ".t2g", a, "12_13-" + rev + "_Bracket." + a + ".t2g"},
        {"12_13-fedcba9876543210_Bracket." + a + ".t2g", b, "12_13-" + rev + "_Bracket." + b + ".t2g"},
        {"12_13_a_b.c." + a + ".t2g", a, "12_13-" + rev + "_a_b.c." + a + ".t2g"},
        {"12_13_.__etc_passwd.t2g", a, "12_13-" + rev + "_.__etc_passwd." + a + ".t2g"},
        {"12_13_Bracket.t2g", "", "12_13-" + rev + "_Bracket.t2g"},
        {"12_13_", a, "12_13-" + rev + "_." + a + ".t2g"},
        {"renamed.t2g", a, "r" + rev + "_renamed." + a + ".t2g"},
        {"r0000000000000000_renamed." + b + ".t2g", a, "r" + rev + "_renamed." + a + ".t2g"},
        {"12_x_Bracket.t2g", a, "r" + rev + "_12_x_Bracket." + a + ".t2g"},
    };
    for (const Case& c : cases) {
        const std::string revised = GeometryInstance::RevisedT2GFileName(c.name, rev, c.owner);
        EXPECT_EQ(revised, c.expected) << c.name;
        EXPECT_TRUE(GeometricShape::IsPlainFileName(revised)) << revised;
        // Ownership can only be checked when an owner was given; the case with an empty owner
        // yields a name with no owner part.
        if (!c.owner.empty()) EXPECT_TRUE(IsOwnGeometryFile(revised, c.owner)) << revised;
    }
    // A display name that filled the name is cut for the revision, at a
    // character boundary, and the name stays within 255 bytes.
    std::string longName;
    for (int i = 0; i < 200; ++i) longName += "ä";
    // The fourth argument adds owner a, so the display name is cut to leave room for it within 255
    // bytes.
    const std::string full = GeometryInstance::MakeT2GFileName(12, 13, longName, a);
    const std::string revised = GeometryInstance::RevisedT2GFileName(full, rev, a);
    EXPECT_LE(revised.size(), 255u);
    EXPECT_EQ(revised.rfind("12_13-" + rev + "_ää", 0), 0u) << revised;
    // Whatever remains besides the fixed prefix, owner and extension is the cut display name; an
    // even byte count means whole two-byte characters.
    EXPECT_EQ((revised.size() - std::string("12_13-" + rev + "_." + a + ".t2g").size()) % 2, 0u);

    const std::string base = VornModelTest::MakeTempDirectory("vorn_model_revisions");
    const std::string name = "12_13_Bracket." + a + ".t2g";
    // Looks up a free name for the fixed base name with owner a; with revise false the base name
    // itself is tried first, with revise true a revised name is sought.
    auto freeName = [&](const std::string& directory, bool revise) {
        std::string found, problem;
        EXPECT_TRUE(FreeGeometryFileName(directory, name, a, revise, found, problem)) << problem;
        return found;
    };
    // In an empty directory nothing stands at the base name, so it is returned unchanged.
    EXPECT_EQ(freeName(base, false), name);
    const std::string free = freeName(base, true);
    EXPECT_NE(free, name);
    EXPECT_EQ(free.rfind("12_13-", 0), 0u);
    // Whatever stands at the name (a file, a link to nothing, a folder).
    VornModelTest::WriteFile(base + "/" + name, "x");
    std::filesystem::create_symlink(base + "/gone", base + "/" + free);
    const std::string other = freeName(base, false);
    EXPECT_NE(other, name);
    EXPECT_NE(other, free);
    EXPECT_TRUE(IsOwnGeometryFile(other, a));
    // A name whose status cannot be read ends the search with the reason,
    // naming the folder: a file where the folder belongs, a folder that is
    // missing, a path too long for the system.
    std::string longPath = base;
    while (longPath.size() < 4200) longPath += "/" + std::string(200, 'd');
    // A regular file used as the folder fails with "Not a directory"; a missing folder has an
    // empty reason because nothing stands there and the search succeeds; the long path fails.
    const std::vector<std::pair<std::string, std::string>> failing = {
        {base + "/" + name, "Not a directory"},
        {base + "/missing", ""},
        {longPath, "File name too long"},
    };
    // Both search modes must give the same outcome for each folder, and a failure must name the
    // folder and the system's reason.
    for (const auto& [directory, reason] : failing) {
        for (const bool revise : {false, true}) {
            std::string found, problem;
            const bool got = FreeGeometryFileName(directory, name, a, revise, found, problem);
            if (reason.empty()) {
                // Nothing stands there: the name is free (the folder is
                // made by the writer or its absence reported there).
                EXPECT_TRUE(got) << problem;
                continue;
            }
            EXPECT_FALSE(got) << directory;
            EXPECT_NE(problem.find(directory), std::string::npos) << problem;
            EXPECT_NE(problem.find(reason), std::string::npos) << problem;
        }
    }
    std::filesystem::remove_all(base);
}

TEST_F(GeometryFixture, DeletingShapesReleasesIdsFilesAndArrayEntries) {
    const int file = AddGeometryFile("Block");
    GeometryInstance instance = model->AddGeometry(file, Box(), false, false, {});
    ASSERT_TRUE(instance.IsValid());
    const int shapeId = instance.GetMainShapeIDs()[0];
    const GeometricShape main = model->GetGeometricShapeById(shapeId);
    // Every ID the main shape owns: itself and each recorded nested shape, skipped once if the
    // nested list also holds the main shape.
    std::vector<int> all{shapeId};
    for (const auto& entry : main.GetAllNestedShapeIDs()) {
        if (entry.first != shapeId) all.push_back(entry.first);
    }

    // A face of the solid is not deletable; an unknown ID deletes nothing.
    int faceId = -1;
    // The first face recorded under the solid; a face that belongs to a solid cannot be deleted on
    // its own.
    for (const auto& entry : main.GetAllNestedShapeIDs()) {
        if (entry.second == TopAbs_FACE) {
            faceId = entry.first;
            break;
        }
    }
    ASSERT_GT(faceId, 0);
    EXPECT_TRUE(model->DeleteGeometricShape(faceId).empty());
    EXPECT_TRUE(model->DeleteGeometricShape(999999).empty());

    // Deleting the main shape returns its ID and those of all its nested shapes, in no fixed
    // order, hence the sorting before comparing.
    std::vector<int> deleted = model->DeleteGeometricShape(shapeId);
    std::sort(deleted.begin(), deleted.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(deleted, all);
    // Every returned ID is released in the ID container, so later adds may take them again.
    for (int id : deleted) {
        EXPECT_FALSE(model->GetIDContainer()->IsInUse(static_cast<unsigned int>(id))) << id;
    }
    // Its file goes with the sweep of the save that commits the deletion.
    EXPECT_EQ(FilesIn(GeoDir()).size(), 1u);
    ASSERT_TRUE(model->SaveModel());
    EXPECT_TRUE(FilesIn(GeoDir()).empty());
    const GeometryInstance after = model->GetGeometryInstance(file);
    ASSERT_TRUE(after.IsValid()) << after.GetErrorMessage();
    EXPECT_TRUE(after.GetMainShapeIDs().empty());
    // An instance with no main shapes stays valid and builds an empty compound.
    EXPECT_EQ(CountChildren(after.BuildResultShape(model.get())), 0);

    // The emptied item takes a new shape again.
    EXPECT_TRUE(model->AddGeometry(file, Box(), false, false, {}).IsValid());
    EXPECT_EQ(model->GetGeometryInstance(file).GetMainShapeIDs().size(), 1u);
}

TEST_F(GeometryFixture, CompoundOfInstancesSkipsUnknownIds) {
    const int a = AddGeometryFile("A");
    const int b = AddGeometryFile("B");
    ASSERT_TRUE(model->AddGeometry(a, Box(), false, false, {}).IsValid());
    ASSERT_TRUE(model->AddGeometry(b, Box(), false, false, {}).IsValid());
    ASSERT_TRUE(model->AddGeometry(b, Box(), false, false, {}).IsValid());
    // Unknown ID 4711 is skipped; the result holds one compound per known item in the order given,
    // a with one box and b with two, three solids in all.
    Handle(GEOM_Object) compound = model->GetGeometryInstancesCompound({a, 4711, b});
    ASSERT_FALSE(compound.IsNull());
    const TopoDS_Shape shape = compound->GetValue();
    ASSERT_EQ(CountChildren(shape), 2);
    TopoDS_Iterator it(shape);
    EXPECT_EQ(CountChildren(it.Value()), 1);
    it.Next();
    EXPECT_EQ(CountChildren(it.Value()), 2);
    int solids = 0;
    for (TopExp_Explorer ex(shape, TopAbs_SOLID); ex.More(); ex.Next()) ++solids;
    EXPECT_EQ(solids, 3);
    // An empty ID list gives an empty compound rather than a null handle.
    EXPECT_EQ(CountChildren(model->GetGeometryInstancesCompound({})->GetValue()), 0);
}

TEST_F(GeometryFixture, AnItemIdIsNoShapeRecord) {
    const int file = AddGeometryFile("A");
    ASSERT_TRUE(model->AddGeometry(file, Box(), false, false, {}).IsValid());
    // The instance label Main:2:0:<item> is found first and is no record.
    EXPECT_THROW(model->GetGeometricShapeById(file), LumarcException);
    EXPECT_FALSE(model->GetGeometricShapeById(999999).IsValid());
}

TEST_F(GeometryFixture, DeletingAFolderDeletesNestedGeometryAndFreesItsIds) {
    const int container = model->AddContainer("Geometry").GetInstanceID();
    const int folder = model->AddFolder("Parts", container).GetInstanceID();
    const int a = model->AddFile("A", folder).GetInstanceID();
    const int b = model->AddFile("B", folder).GetInstanceID();
    ASSERT_TRUE(model->AddGeometry(a, Box(), false, false, {}).IsValid());
    ASSERT_TRUE(model->AddGeometry(b, Box(), false, false, {}).IsValid());
    // An item whose last shape was deleted holds an empty instance.
    const int emptied = model->GetGeometryInstance(b).GetMainShapeIDs()[0];
    ASSERT_FALSE(model->DeleteGeometricShape(emptied).empty());
    ASSERT_TRUE(model->AddGeometry(a, Box(), false, false, {}).IsValid());
    // A deleted shape's file stays until a save commits the deletion.
    ASSERT_EQ(FilesIn(GeoDir()).size(), 3u);

    const std::vector<int> deleted = model->DeleteModelInstance(folder);
    // More than three IDs: the folder, both files and their shapes with nested sub-shapes.
    EXPECT_GT(deleted.size(), 3u);
    EXPECT_EQ(FilesIn(GeoDir()).size(), 3u);
    ASSERT_TRUE(model->SaveModel());
    EXPECT_TRUE(FilesIn(GeoDir()).empty());
    EXPECT_FALSE(model->GetGeometryInstance(a).IsValid());
    // Only the container's ID stays in use: the next item takes the one after it.
    for (unsigned int id = static_cast<unsigned int>(container) + 1; id < 400; ++id) {
        EXPECT_FALSE(model->GetIDContainer()->IsInUse(id)) << id;
    }
    EXPECT_EQ(model->AddFile("C", container).GetInstanceID(), container + 1);
}

}  // namespace
