/*
 * Checks that TemporaryName's Text and Parse round-trip each name the engine builds, that Parse
 * rejects those names under another kind or with one character changed, and that it rejects
 * ordinary file names and near-misses under every kind.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/IOTools/TemporaryName.h"

using Vorn::TemporaryName;

TEST(TemporaryName, TheEngineReadsBackOnlyTheNamesItMakes) {
    const std::string identity = ".0123456789abcdef0123456789abcdef.t2g";
    std::string wide;
    for (int i = 0; i < 90; ++i) wide += "\xe5\x8d\x97";  // a CJK character, 3 bytes
    // The fifth and sixth heads are too long for one name: 300 'x' bytes, or 90 three-byte
    // characters making 270 bytes, so Text must shorten them.
    const TemporaryName made[] = {
        TemporaryName::Of("7_12_Part" + identity, "rewriting", 4242, -1, ""),
        TemporaryName::Of("7_12_Part" + identity, "tmp", 1, -1, ""),
        TemporaryName::Of(".0badcafe", "saving", 99, 3, ".cbf"),
        TemporaryName::Of(".part", "writing", 5, 12, ".step"),
        TemporaryName::Of("7_12-00112233aabbccdd_" + std::string(300, 'x') + identity, "rewriting", 2147483647, -1, ""),
        TemporaryName::Of("7_12_" + wide + identity, "tmp", 77, -1, ""),
    };
    for (const TemporaryName& name : made) {
        const std::string text = name.Text();
        SCOPED_TRACE(text);
        // 255 bytes is the limit each produced name must keep, however long its head.
        EXPECT_LE(text.size(), 255u);
        TemporaryName read;
        ASSERT_TRUE(TemporaryName::Parse(text, name.kind, read));
        EXPECT_EQ(read.process, name.process);
        EXPECT_EQ(read.counter, name.counter);
        EXPECT_EQ(read.tail, name.tail);
        // A head too long keeps its beginning and its end (the identity).
        EXPECT_EQ(read.head.compare(0, 4, name.head, 0, 4), 0);
        auto endsInIdentity = [&](const std::string& head) {
            return head.size() >= identity.size() &&
                   head.compare(head.size() - identity.size(), identity.size(), identity) == 0;
        };
        // A head that ended in the identity still does after shortening, and one that did not
        // gains no identity.
        EXPECT_EQ(endsInIdentity(read.head), endsInIdentity(name.head));
        // Never half a UTF-8 character.
        for (std::size_t i = 0; i + 1 < read.head.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(read.head[i]);
            if (c == 0xe5) {
                ASSERT_LT(i + 2, read.head.size());
                EXPECT_EQ(read.head.substr(i, 3), "\xe5\x8d\x97");
            }
        }
        // Another kind, a changed name, a changed mark: none of its own.
        EXPECT_FALSE(TemporaryName::Parse(text, name.kind == "tmp" ? "rewriting" : "tmp", read));
        std::string changed = text;
        changed[1] = changed[1] == 'a' ? 'b' : 'a';
        EXPECT_FALSE(TemporaryName::Parse(changed, name.kind, read));
        changed = text;
        // The mark is the character just before the tail; for tail ".cbf" in a 20-byte text it is
        // index 15.
        const std::size_t mark = text.size() - name.tail.size() - 1;
        changed[mark] = changed[mark] == '0' ? '1' : '0';
        EXPECT_FALSE(TemporaryName::Parse(changed, name.kind, read));
    }
    // Names people give their files, and the engine's forms of before the
    // mark.
    const std::vector<std::string> names = {
         "report.tmp-2024.pdf", "results.tmp-7", "frame.tmp-1.cbf", "frame.cbf.tmp-1", "notes.rewriting-3",
          ".draft.writing-12-1.txt", "7_12_Part" + identity + ".rewriting-12", ".0badcafe.saving-12-3.cbf",
          "a.tmp-1-2-3", "a.tmp--12345678", "a.tmp-1-1234567", ".tmp-1-12345678"};
    // Every name here must be rejected under all four kinds, so a user's file that merely contains
    // a kind word is never taken for one of the engine's.
    for (const std::string& name : names) {
        TemporaryName read;
        for (const char* kind : {"tmp", "rewriting", "saving", "writing"}) {
            EXPECT_FALSE(TemporaryName::Parse(name, kind, read)) << name << " " << kind;
        }
    }
}
