/*
 * Tests for LabelHandler's static helpers, run on a bare TDF_Data tree or, in one case, on an OCAF
 * document. They cover recursive lookup of a labelled tag, scalar and array getters that report
 * absence through their return value, and CollectNestedLabelTags. They also cover
 * ClearLabelAndChildren, which strips attributes from a subtree and hands the instance IDs stored
 * there back to an IDContainer. Labels count only through their attributes, so most cases build
 * small trees where some labels carry an integer attribute and some none, then check which ones
 * are reached.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <TCollection_ExtendedString.hxx>
#include <TDF_Data.hxx>
#include <TDF_Label.hxx>
#include <TDataStd_BooleanArray.hxx>
#include <TDataStd_ByteArray.hxx>
#include <TDataStd_Integer.hxx>
#include <TDataStd_IntegerArray.hxx>
#include <TDataStd_Name.hxx>
#include <TDataStd_Real.hxx>
#include <TDocStd_Application.hxx>
#include <TDocStd_Document.hxx>

#include "core/IDContainer/IDContainer.h"
#include "geometry/Common/LabelHandler.h"

using Vorn::Core::IDContainer;
using Vorn::Core::LabelHandler;

namespace {

class LabelHandlerTest : public ::testing::Test {
protected:
    // Each test gets a fresh data framework, so tags chosen in one test cannot clash with
    // another's.
    Handle(TDF_Data) m_data = new TDF_Data();
    TDF_Label Root() const { return m_data->Root(); }
};

// Fills an integer array indexed from lower to lower + size − 1; for example, lower −2 with three
// values uses indices −2, −1 and 0.
Handle(TDataStd_IntegerArray) SetIntegers(const TDF_Label& label, int lower,
                                          const std::vector<int>& values) {
    Handle(TDataStd_IntegerArray) a =
        TDataStd_IntegerArray::Set(label, lower, lower + static_cast<int>(values.size()) - 1);
    for (std::size_t i = 0; i < values.size(); ++i) {
        a->SetValue(lower + static_cast<int>(i), values[i]);
    }
    return a;
}

}  // namespace

TEST_F(LabelHandlerTest, FindLabelRecursivelyById) {
    // 7 (no attribute) -> 3 (attribute) -> 7 (attribute); 7 -> 7 (attribute)
    const TDF_Label top = Root().FindChild(7);
    const TDF_Label mid = top.FindChild(3);
    TDataStd_Integer::Set(mid, 30);
    const TDF_Label deep = mid.FindChild(7);
    TDataStd_Integer::Set(deep, 70);
    const TDF_Label later = top.FindChild(7);
    TDataStd_Integer::Set(later, 71);

    // The root's own tag matches but it carries nothing: the search goes on,
    // depth first, so the deeper label under tag 3 comes before tag 7.
    EXPECT_EQ(LabelHandler::FindLabelRecursivelyById(top, 7), deep);
    EXPECT_EQ(LabelHandler::FindLabelRecursivelyById(top, 3), mid);
    EXPECT_TRUE(LabelHandler::FindLabelRecursivelyById(top, 99).IsNull());
    // A null start label gives a null result rather than an error.
    EXPECT_TRUE(LabelHandler::FindLabelRecursivelyById(TDF_Label(), 7).IsNull());

    // With an attribute the root itself is the answer.
    TDataStd_Integer::Set(top, 7);
    EXPECT_EQ(LabelHandler::FindLabelRecursivelyById(top, 7), top);
}

TEST_F(LabelHandlerTest, ScalarGetters) {
    const TDF_Label l = Root().FindChild(1);
    // The space and underscore show that the name comes back exactly as stored.
    TDataStd_Name::Set(l, TCollection_ExtendedString("Part_1 body"));
    TDataStd_Integer::Set(l, -12);
    TDataStd_Real::Set(l, 2.5);

    std::string name;
    int integer = 0;
    double real = 0.0;
    EXPECT_TRUE(LabelHandler::GetName(l, name));
    EXPECT_EQ(name, "Part_1 body");
    EXPECT_TRUE(LabelHandler::GetInteger(l, integer));
    EXPECT_EQ(integer, -12);
    EXPECT_TRUE(LabelHandler::GetRealNumber(l, real));
    EXPECT_DOUBLE_EQ(real, 2.5);

    // Missing attributes and null labels leave the outputs alone.
    const TDF_Label bare = Root().FindChild(2);
    // The same checks run once on a label lacking the attributes and once on a null label.
    for (const TDF_Label& label : {bare, TDF_Label()}) {
        name = "unchanged";
        integer = 5;
        real = 1.5;
        EXPECT_FALSE(LabelHandler::GetName(label, name));
        EXPECT_FALSE(LabelHandler::GetInteger(label, integer));
        EXPECT_FALSE(LabelHandler::GetRealNumber(label, real));
        EXPECT_EQ(name, "unchanged");
        EXPECT_EQ(integer, 5);
        EXPECT_EQ(real, 1.5);
    }

    // Names stored one byte per character read back byte for byte.
    TCollection_ExtendedString bytes;
    for (int c : {0x41, 0xE9, 0x7F}) {
        bytes.AssignCat(static_cast<Standard_ExtCharacter>(c));
    }
    TDataStd_Name::Set(bare, bytes);
    EXPECT_TRUE(LabelHandler::GetName(bare, name));
    // Each character up to 0xFF maps to one byte, so 0xE9 reads back as the single byte 0xE9 and
    // the string is three bytes long.
    EXPECT_EQ(name, std::string("A\xE9\x7F"));
}

TEST_F(LabelHandlerTest, ArrayGettersStartAtTheLowerBound) {
    struct Case {
        int lower;
        std::vector<int> values;
    };
    // Lower bounds of 1, 0, a negative value and one above 1 show that the getters index from each
    // array's own lower bound.
    const Case cases[] = {{1, {10, 20, 30}}, {0, {4}}, {-2, {7, 8, 9}}, {5, {1, -1}}};
    int tag = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lower);
        // Pre-increment gives tags 11 to 14, one fresh label per case.
        const TDF_Label l = Root().FindChild(++tag);
        SetIntegers(l, c.lower, c.values);
        const int upper = c.lower + static_cast<int>(c.values.size()) - 1;
        Handle(TDataStd_BooleanArray) booleans = TDataStd_BooleanArray::Set(l, c.lower, upper);
        Handle(TDataStd_ByteArray) bytes = TDataStd_ByteArray::Set(l, c.lower, upper);
        std::vector<bool> expectedBooleans;
        std::vector<char> expectedBytes;
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            const int index = c.lower + static_cast<int>(i);
            // Booleans hold value > 5 and bytes hold the low eight bits; for example, −1 becomes
            // 0xFF and 10 stays 10.
            booleans->SetValue(index, c.values[i] > 5);
            bytes->SetValue(index, static_cast<Standard_Byte>(c.values[i] & 0xFF));
            expectedBooleans.push_back(c.values[i] > 5);
            expectedBytes.push_back(static_cast<char>(c.values[i] & 0xFF));
        }
        std::vector<int> ints = {99, 99, 99, 99, 99};  // replaced, not appended to
        std::vector<bool> bools = {true, true, true, true};
        std::vector<char> chars = {'z'};
        // The outputs start both longer and shorter than the arrays, so equality afterwards shows
        // they were replaced whole.
        EXPECT_TRUE(LabelHandler::GetIntegerArray(l, ints));
        EXPECT_TRUE(LabelHandler::GetBooleanArray(l, bools));
        EXPECT_TRUE(LabelHandler::GetByteArray(l, chars));
        EXPECT_EQ(ints, c.values);
        EXPECT_EQ(bools, expectedBooleans);
        EXPECT_EQ(chars, expectedBytes);
    }

    const TDF_Label bare = Root().FindChild(99);
    std::vector<int> ints = {1, 2};
    std::vector<bool> bools = {true};
    std::vector<char> chars = {'a'};
    for (const TDF_Label& label : {bare, TDF_Label()}) {
        EXPECT_FALSE(LabelHandler::GetIntegerArray(label, ints));
        EXPECT_FALSE(LabelHandler::GetBooleanArray(label, bools));
        EXPECT_FALSE(LabelHandler::GetByteArray(label, chars));
    }
    // After failing on both labels, the vectors keep their earlier contents.
    EXPECT_EQ(ints, (std::vector<int>{1, 2}));
    EXPECT_EQ(bools, std::vector<bool>{true});
    EXPECT_EQ(chars, std::vector<char>{'a'});
}

namespace {

// A subtree whose labels hold instance IDs, as shape records do:
// base(1) -> a(2) -> a1(3), a2(4) -> a2x(5); base -> b(6)
struct IdTree {
    // One label per node of the tree drawn above; each label's tag is also an instance ID.
    TDF_Label base, a, a1, a2, a2x, b;
};

// IDs come out in creation order, so with an empty container base, a, a1, a2, a2x and b get 1 to
// 6. Each label stores its own tag as an integer, which gives the clear below IDs to release.
IdTree BuildIdTree(const TDF_Label& parent, IDContainer& ids) {
    IdTree t;
    t.base = parent.FindChild(static_cast<int>(ids.AddNewInstanceId()));
    t.a = t.base.FindChild(static_cast<int>(ids.AddNewInstanceId()));
    t.a1 = t.a.FindChild(static_cast<int>(ids.AddNewInstanceId()));
    t.a2 = t.a.FindChild(static_cast<int>(ids.AddNewInstanceId()));
    t.a2x = t.a2.FindChild(static_cast<int>(ids.AddNewInstanceId()));
    t.b = t.base.FindChild(static_cast<int>(ids.AddNewInstanceId()));
    for (const TDF_Label& l : {t.base, t.a, t.a1, t.a2, t.a2x, t.b}) {
        TDataStd_Integer::Set(l, l.Tag());
        TDataStd_Name::Set(l, TCollection_ExtendedString("n"));
    }
    return t;
}

}  // namespace

TEST_F(LabelHandlerTest, ClearLabelAndChildrenReleasesIds) {
    IDContainer ids;
    const TDF_Label keeper = Root().FindChild(100);
    // keeper sits outside the tree and must keep its attribute.
    TDataStd_Integer::Set(keeper, 100);
    const IdTree t = BuildIdTree(Root(), ids);  // IDs 1..6
    ASSERT_EQ(t.b.Tag(), 6);

    // Clearing a strips attributes from a and its descendants but keeps the labels themselves, so
    // none of them becomes null.
    EXPECT_TRUE(LabelHandler::ClearLabelAndChildren(&ids, t.a));
    for (const TDF_Label& l : {t.a, t.a1, t.a2, t.a2x}) {
        EXPECT_FALSE(l.IsNull());
        EXPECT_FALSE(l.HasAttribute()) << l.Tag();
    }
    EXPECT_TRUE(t.base.HasAttribute());
    EXPECT_TRUE(t.b.HasAttribute());
    EXPECT_TRUE(keeper.HasAttribute());
    // IDs 2..5 are free again, 1 and 6 are not.
    EXPECT_EQ(ids.AddNewInstanceId(), 2u);
    EXPECT_EQ(ids.AddNewInstanceId(), 3u);
    EXPECT_EQ(ids.AddNewInstanceId(), 4u);
    EXPECT_EQ(ids.AddNewInstanceId(), 5u);
    // The container hands out the lowest free ID first, so the freed gap is refilled before 7
    // appears.
    EXPECT_EQ(ids.AddNewInstanceId(), 7u);

    // A null label with no container still reports success.
    EXPECT_TRUE(LabelHandler::ClearLabelAndChildren(nullptr, TDF_Label()));
}

TEST_F(LabelHandlerTest, ClearWithoutContainerOnlyForgets) {
    IDContainer ids;
    const IdTree t = BuildIdTree(Root(), ids);
    // Without a container the attributes go but no ID is released, so the next new ID is 7.
    EXPECT_TRUE(LabelHandler::ClearLabelAndChildren(nullptr, t.base));
    for (const TDF_Label& l : {t.base, t.a, t.a1, t.a2, t.a2x, t.b}) {
        EXPECT_FALSE(l.HasAttribute()) << l.Tag();
    }
    EXPECT_EQ(ids.AddNewInstanceId(), 7u);
}

TEST_F(LabelHandlerTest, ClearIgnoresIntegersThatAreNoInstanceIds) {
    IDContainer ids;
    ids.AddNewInstanceId();
    const TDF_Label l = Root().FindChild(1);
    // The stored values −1 and 0 are not IDs in use, so nothing is released. ID 1 stays in use
    // even though the label's tag is 1, which shows the integer value counts, not the tag.
    TDataStd_Integer::Set(l, -1);
    l.FindChild(1).FindChild(1);
    TDataStd_Integer::Set(l.FindChild(2), 0);
    EXPECT_TRUE(LabelHandler::ClearLabelAndChildren(&ids, l));
    EXPECT_FALSE(l.HasAttribute());
    EXPECT_TRUE(ids.IsInUse(1));
}

TEST_F(LabelHandlerTest, ClearInsideADocument) {
    Handle(TDocStd_Application) app = new TDocStd_Application();
    Handle(TDocStd_Document) doc;
    app->NewDocument("BinOcaf", doc);
    IDContainer ids;
    // Building and clearing each run inside their own committed command, so the clear is exercised
    // as a document transaction.
    doc->OpenCommand();
    const IdTree t = BuildIdTree(doc->Main(), ids);
    doc->CommitCommand();

    doc->OpenCommand();
    EXPECT_TRUE(LabelHandler::ClearLabelAndChildren(&ids, t.base));
    doc->CommitCommand();
    EXPECT_FALSE(t.a2x.HasAttribute());
    // All six IDs were released, so the lowest, 1, is free again.
    EXPECT_EQ(ids.AddNewInstanceId(), 1u);
    std::vector<int> tags;
    // No labelled tag remains anywhere under Main.
    Vorn::CollectNestedLabelTags(doc->Main(), tags);
    EXPECT_TRUE(tags.empty());
    app->Close(doc);
}

TEST_F(LabelHandlerTest, CollectNestedLabelTags) {
    // 1(attr) -> 11(attr), 12(none) -> 121(attr); 2(none) -> 21(attr); 3(attr) -> 31(attr)
    const TDF_Label l1 = Root().FindChild(1);
    const TDF_Label l12 = l1.FindChild(12);
    const TDF_Label l2 = Root().FindChild(2);
    const TDF_Label l3 = Root().FindChild(3);
    TDataStd_Integer::Set(l1, 1);
    TDataStd_Integer::Set(l1.FindChild(11), 11);
    TDataStd_Integer::Set(l12.FindChild(121), 121);
    TDataStd_Integer::Set(l2.FindChild(21), 21);
    TDataStd_Integer::Set(l3, 3);
    TDataStd_Integer::Set(l3.FindChild(31), 31);

    std::vector<int> tags = {-5};  // appended to, never cleared
    // The walk is depth first over the root's children, and the root itself is excluded. It yields
    // 1 and then 11. 12 carries nothing, so 121 below it is never reached; the same goes for 2 and
    // its child 21. Then 3 and 31 follow, so descent stops at any label without an attribute.
    Vorn::Core::CollectNestedLabelTags(Root(), tags);
    EXPECT_EQ(tags, (std::vector<int>{-5, 1, 11, 3, 31}));

    tags.clear();
    // Starting at l1 leaves l1 itself out; only its labelled descendants count.
    Vorn::CollectNestedLabelTags(l1, tags);
    EXPECT_EQ(tags, std::vector<int>{11});
    // A null start label adds nothing.
    Vorn::CollectNestedLabelTags(TDF_Label(), tags);
    EXPECT_EQ(tags, std::vector<int>{11});
}
