#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <set>
#include <string>

#include <TDF_Data.hxx>
#include <TDF_Label.hxx>
#include <TDataStd_ByteArray.hxx>

#include "core/Diagnostics/LumarcException.h"
#include "core/IDContainer/IDContainer.h"
#include "core/tests/CoreTestSupport.h"

using Vorn::Core::IDContainer;
using VornTest::SplitLines;
using VornTest::StdoutCapture;

namespace {

constexpr unsigned int kTable = static_cast<unsigned int>(IDContainer::TableSize);  // 1048576

// A byte array attribute on a label of a fresh OCAF data framework.
class ByteArrayFixture : public ::testing::Test {
protected:
    Handle(TDataStd_ByteArray) MakeArray(int lower, int upper) {
        return TDataStd_ByteArray::Set(m_data->Root().FindChild(++m_tag), lower, upper);
    }
    Handle(TDF_Data) m_data = new TDF_Data();
    int m_tag = 0;
};

}  // namespace

TEST(IDContainer, HandsOutLowestFreeIds) {
    IDContainer c;
    EXPECT_EQ(c.GetUpperBound(), 1048576);
    EXPECT_EQ(c.AddNewInstanceId(), 1u);
    EXPECT_EQ(c.AddNewInstanceId(), 2u);
    EXPECT_EQ(c.AddNewInstanceId(), 3u);
    EXPECT_TRUE(c.ReleaseInstanceId(2));
    EXPECT_EQ(c.AddNewInstanceId(), 2u);
    EXPECT_EQ(c.AddNewInstanceId(), 4u);
    // Releasing a free ID changes nothing and still answers true.
    EXPECT_TRUE(c.ReleaseInstanceId(100));
    EXPECT_EQ(c.AddNewInstanceId(), 5u);
    c.Clear();
    EXPECT_FALSE(c.IsInUse(1));
    EXPECT_EQ(c.AddNewInstanceId(), 1u);
}

TEST(IDContainer, ReleaseOutsideTheTableIsIgnored) {
    IDContainer c;
    c.AddNewInstanceId();
    const unsigned int outside[] = {0u, kTable + 1, kTable + 1000, 0xFFFFFFFFu};
    for (unsigned int id : outside) {
        EXPECT_FALSE(c.ReleaseInstanceId(id)) << id;
    }
    EXPECT_TRUE(c.IsInUse(1));
    EXPECT_TRUE(c.ReleaseInstanceId(kTable));  // the last flag is inside the table
    EXPECT_EQ(c.AddNewInstanceId(), 2u);
}

TEST(IDContainer, TakingAnIdMarksOnlyAFreeOneInsideTheRange) {
    IDContainer c;
    EXPECT_TRUE(c.TakeInstanceId(3));
    EXPECT_TRUE(c.IsInUse(3));
    EXPECT_TRUE(c.TakeInstanceId(IDContainer::MaxInstanceId));
    for (unsigned int refused : {3u, 0u, IDContainer::MaxInstanceId, kTable, kTable + 1}) {
        EXPECT_FALSE(c.TakeInstanceId(refused)) << refused;
    }
    EXPECT_FALSE(c.IsInUse(kTable));
    // The lowest free IDs are still handed out, past the taken one.
    EXPECT_EQ(c.AddNewInstanceId(), 1u);
    EXPECT_EQ(c.AddNewInstanceId(), 2u);
    EXPECT_EQ(c.AddNewInstanceId(), 4u);
}

TEST(IDContainer, TemporaryIdsAreIndependent) {
    IDContainer c;
    EXPECT_EQ(c.AddNewTemporaryInstanceId(), 1u);
    EXPECT_EQ(c.AddNewInstanceId(), 1u);
    EXPECT_EQ(c.AddNewTemporaryInstanceId(), 2u);
    c.Clear();
    EXPECT_EQ(c.AddNewTemporaryInstanceId(), 3u);
    EXPECT_EQ(c.AddNewInstanceId(), 1u);
}

TEST(IDContainer, MatchesALinearScanUnderRandomUse) {
    // The search hint must give exactly what a scan from ID 1 gives.
    IDContainer c;
    std::set<unsigned int> used;
    std::mt19937 rng(12345);
    for (int step = 0; step < 20000; ++step) {
        if (used.empty() || rng() % 3 != 0) {
            unsigned int expected = 1;
            while (used.count(expected) != 0) {
                ++expected;
            }
            ASSERT_EQ(c.AddNewInstanceId(), expected) << "step " << step;
            used.insert(expected);
        } else {
            auto it = used.begin();
            std::advance(it, rng() % used.size());
            ASSERT_TRUE(c.ReleaseInstanceId(*it));
            used.erase(it);
        }
    }
}

TEST_F(ByteArrayFixture, FullContainerThrowsAndPersistsEveryFlag) {
    IDContainer c;
    unsigned int last = 0;
    for (unsigned int i = 1; i < kTable; ++i) {
        last = c.AddNewInstanceId();
    }
    EXPECT_EQ(last, 1048575u);

    {
        StdoutCapture capture;
        EXPECT_THROW(c.AddNewInstanceId(), Vorn::LumarcException);
        const auto lines = SplitLines(capture.Take());
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_TRUE(std::regex_search(
            lines[0], std::regex(R"(\[ERROR\] \(IDContainer\.cpp:\d+\) AddNewInstanceId: )"
                                 R"(IDContainer: The complete container is filled up\. )"
                                 R"(Current size: 1048576$)")))
            << lines[0];
        EXPECT_TRUE(std::regex_search(
            lines[1], std::regex(R"(\[ERROR\] .*LumarcException: IDContainer: The complete )"
                                 R"(container is filled up!$)")))
            << lines[1];
    }
    // The failed call marked the last flag.
    EXPECT_TRUE(c.IsInUse(kTable));

    Handle(TDataStd_ByteArray) array = MakeArray(0, c.GetUpperBound());
    c.PopulateByteArray(array);
    ASSERT_EQ(array->Lower(), 0);
    ASSERT_EQ(array->Upper(), 1048576);
    int ones = 0;
    for (int i = 0; i < 1048576; ++i) {
        ones += array->Value(i) == 1 ? 1 : 0;
    }
    EXPECT_EQ(ones, 1048576);
    EXPECT_EQ(array->Value(1048576), 0);

    // Still usable for releases; the released ID is the next one handed out.
    EXPECT_TRUE(c.ReleaseInstanceId(777));
    EXPECT_EQ(c.AddNewInstanceId(), 777u);
    StdoutCapture quiet;
    EXPECT_THROW(c.AddNewInstanceId(), Vorn::LumarcException);
}

TEST_F(ByteArrayFixture, PersistAndRestore) {
    IDContainer original;
    for (int i = 0; i < 10; ++i) {
        original.AddNewInstanceId();
    }
    original.ReleaseInstanceId(4);
    original.ReleaseInstanceId(9);
    Handle(TDataStd_ByteArray) array = MakeArray(0, original.GetUpperBound());
    original.PopulateByteArray(array);

    IDContainer restored;
    restored.CopyFromByteArray(array);
    for (unsigned int id = 1; id <= 12; ++id) {
        EXPECT_EQ(restored.IsInUse(id), original.IsInUse(id)) << id;
    }
    EXPECT_EQ(restored.AddNewInstanceId(), original.AddNewInstanceId());
    EXPECT_EQ(restored.AddNewInstanceId(), 9u);
    EXPECT_EQ(restored.AddNewInstanceId(), 11u);

    // Restoring an empty table into a used container frees the low IDs again.
    IDContainer busy;
    for (int i = 0; i < 50; ++i) {
        busy.AddNewInstanceId();
    }
    busy.CopyFromByteArray(MakeArray(0, busy.GetUpperBound()));
    EXPECT_EQ(busy.AddNewInstanceId(), 1u);
}

TEST_F(ByteArrayFixture, RestoreFromOversizedArrayStaysInsideTheTable) {
    const int upper = 3 * 1048576;
    Handle(TDataStd_ByteArray) array = MakeArray(0, upper);
    for (int i = 0; i <= upper; ++i) {
        array->SetValue(i, 1);
    }
    IDContainer c;
    c.CopyFromByteArray(array);
    EXPECT_TRUE(c.IsInUse(1));
    EXPECT_TRUE(c.IsInUse(kTable));
    StdoutCapture quiet;
    EXPECT_THROW(c.AddNewInstanceId(), Vorn::LumarcException);
    quiet.Take();
    EXPECT_TRUE(c.ReleaseInstanceId(12));
    EXPECT_EQ(c.AddNewInstanceId(), 12u);
}

TEST_F(ByteArrayFixture, RestoreReadsOnlyWhatTheArrayCovers) {
    struct Case {
        int lower;
        int upper;
        int setIndex;          // array entry set to 1
        unsigned int inUseId;  // expected in use afterwards (0: none)
        unsigned int nextId;   // first allocation afterwards
    };
    // The container starts with IDs 1..3 in use; entries outside the array's
    // range (and the entry at its upper bound) leave their flags alone.
    const Case cases[] = {
        {10, 20, 15, 16, 4},  // lower bound above 0: flags 0..9 keep their values
        {-5, 5, 4, 5, 1},     // negative lower bound: only indexes 0..4 are read
        {0, 5, 5, 0, 1},      // entry at the upper bound is not read; 0..4 cleared
        {0, 2, 1, 2, 1},      // short array clears flag 0, sets flag 1
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.lower) + ".." + std::to_string(k.upper));
        IDContainer c;
        c.AddNewInstanceId();
        c.AddNewInstanceId();
        c.AddNewInstanceId();
        Handle(TDataStd_ByteArray) array = MakeArray(k.lower, k.upper);
        array->SetValue(k.setIndex, 1);
        c.CopyFromByteArray(array);
        if (k.inUseId != 0) {
            EXPECT_TRUE(c.IsInUse(k.inUseId));
        }
        EXPECT_EQ(c.AddNewInstanceId(), k.nextId);
    }
    // A null handle changes nothing.
    IDContainer c;
    c.AddNewInstanceId();
    c.CopyFromByteArray(Handle(TDataStd_ByteArray)());
    EXPECT_EQ(c.AddNewInstanceId(), 2u);
}

TEST(IDContainer, CopiesAreIndependent) {
    IDContainer a;
    a.AddNewInstanceId();
    IDContainer b(a);
    EXPECT_EQ(b.AddNewInstanceId(), 2u);
    EXPECT_EQ(a.AddNewInstanceId(), 2u);
    EXPECT_EQ(a.AddNewInstanceId(), 3u);
    a = b;
    EXPECT_EQ(a.AddNewInstanceId(), 3u);
}
