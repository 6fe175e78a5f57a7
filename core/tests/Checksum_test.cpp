// The file checksum: equal to the reference xxHash64 (seed 0), the same in
// pieces as in one go, and over a file's first bytes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/IOTools/Checksum.h"

using Vorn::Checksum64;

namespace {

// Builds `times` runs of the 256 byte values 0 to 255 in order. Three runs are 768 bytes and 20000
// runs are 5,120,000 bytes.
std::string Repeated256(int times) {
    std::string bytes;
    for (int t = 0; t < times; ++t) {
        for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
    }
    return bytes;
}

}  // namespace

TEST(Checksum64, MatchesTheReferenceInOneGoAndInPieces) {
    const struct {
        std::string input;
        const char* expected;
    } cases[] = {
        {"", "ef46db3751d8e999"},
        {"a", "d24ec4f1a98c6e5b"},
        {"abc", "44bc2cf5ad770999"},
        {"Nobody inspects the spammish repetition", "fbcea83c8a378bf1"},
        {Repeated256(3), "8e03c838c596036f"},
    };
    for (const auto& c : cases) {
        Checksum64 whole;
        whole.Update(c.input.data(), c.input.size());
        EXPECT_EQ(Checksum64::ToText(whole.Digest()), c.expected) << c.input.size();
        // Any split of the input must give the one-call digest. Pieces of 31 and 33 bytes fall on
        // either side of xxHash64's 32-byte stripe, so a partial stripe has to be carried from one
        // Update to the next.
        for (std::size_t step : {1u, 7u, 31u, 33u}) {
            Checksum64 pieces;
            for (std::size_t at = 0; at < c.input.size(); at += step) {
                pieces.Update(c.input.data() + at, std::min(step, c.input.size() - at));
            }
            EXPECT_EQ(pieces.Digest(), whole.Digest()) << c.input.size() << " in steps of " << step;
        }
        // FromText parses each expected text back to the digest that ToText printed.
        std::uint64_t back = 0;
        EXPECT_TRUE(Checksum64::FromText(c.expected, back));
        EXPECT_EQ(back, whole.Digest());
    }
    std::uint64_t value = 0;
    // Each of these is refused: no digits, upper-case digits, fifteen digits, a non-hex digit, and
    // seventeen digits.
    for (const char* bad : {"", "EF46DB3751D8E999", "ef46db3751d8e99", "ef46db3751d8e99g", "ef46db3751d8e9990"}) {
        EXPECT_FALSE(Checksum64::FromText(bad, value)) << bad;
    }
}

TEST(Checksum64, FileChecksumCoversTheFileOrItsFirstBytes) {
    // The process ID in the name keeps test runs in separate processes from sharing one file.
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("vorn_checksum_test_" + std::to_string(::getpid()) + ".bin"))
                                 .string();
    const std::string bytes = Repeated256(20000);  // several read buffers' worth
    std::ofstream(path, std::ios::binary) << bytes;
    Checksum64 whole, head;
    whole.Update(bytes.data(), bytes.size());
    head.Update(bytes.data(), 1000);
    std::uint64_t sum = 0;
    std::string problem;
    ASSERT_TRUE(Vorn::ChecksumOfFile(path, sum, problem)) << problem;
    EXPECT_EQ(sum, whole.Digest());
    // The extra argument limits the sum to the first 1000 bytes, the same as one Update over them.
    ASSERT_TRUE(Vorn::ChecksumOfFile(path, sum, problem, 1000)) << problem;
    EXPECT_EQ(sum, head.Digest());
    // Asking for one byte more than the file holds fails, with a problem text saying the file is
    // shorter.
    EXPECT_FALSE(Vorn::ChecksumOfFile(path, sum, problem, bytes.size() + 1));
    EXPECT_NE(problem.find("shorter"), std::string::npos);
    std::remove(path.c_str());
    // Once the file is removed, the failure's problem text names the path.
    EXPECT_FALSE(Vorn::ChecksumOfFile(path, sum, problem));
    EXPECT_NE(problem.find(path), std::string::npos);
}
