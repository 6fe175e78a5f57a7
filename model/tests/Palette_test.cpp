/*
 * Checks Palette from the outside through its static functions: the three-byte colour record, the
 * colour behind each named selection, low-byte wrapping of free channel values, channel-wise
 * comparison and the random generator. No palette state is set up between tests; each compares
 * results as int tuples built by Rgb. The last test asks the dynamic linker for palette symbols in
 * the model shared library and expects none, so each library that compiles the palette keeps its
 * own generator sequence.
 */
#include "model/ModelInstances/Palette.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <set>
#include <tuple>
#include <type_traits>
#include <vector>

using Vorn::Color;
using Vorn::ColorSelection;
using Vorn::Palette;

namespace {

// Widens the byte channels to int so the tuple compares with the int expectations below and
// failure messages show numbers.
std::tuple<int, int, int> Rgb(const Color& c) { return {c.R, c.G, c.B}; }

}  // namespace

TEST(PaletteTest, ColorRecordIsThreeBytesInOrder) {
    static_assert(std::is_same<decltype(Color::R), std::uint8_t>::value, "R is a byte");
    static_assert(sizeof(Color) == 3, "Color is three bytes R, G, B");
    Color c;
    EXPECT_EQ(Rgb(c), std::make_tuple(0, 0, 0));
}

TEST(PaletteTest, GetColorTable) {
    struct Case { ColorSelection selection; int value; int r, g, b; };
    const std::vector<Case> cases = {
        {ColorSelection::DEFAULT, 0, 128, 128, 128}, {ColorSelection::RED, 1, 255, 0, 0},
        {ColorSelection::LIME, 2, 0, 255, 0},        {ColorSelection::BLUE, 3, 0, 0, 255},
        {ColorSelection::YELLOW, 4, 255, 255, 0},    {ColorSelection::CYAN, 5, 0, 255, 255},
        {ColorSelection::MAGENTA, 6, 255, 0, 255},   {ColorSelection::GRAY, 7, 128, 128, 128},
        {ColorSelection::MAROON, 8, 128, 0, 0},      {ColorSelection::OLIVE, 9, 128, 128, 0},
        {ColorSelection::GREEN, 10, 0, 128, 0},      {ColorSelection::PURPLE, 11, 128, 0, 128},
        {ColorSelection::TEAL, 12, 0, 128, 128},     {ColorSelection::NAVY, 13, 0, 0, 128},
    };
    for (const auto& c : cases) {
        // Pins each enumerator's integer value as well as its colour, so reordering or renumbering
        // the enum fails here.
        EXPECT_EQ(static_cast<int>(c.selection), c.value);
        EXPECT_EQ(Rgb(Palette::GetColor(c.selection)), std::make_tuple(c.r, c.g, c.b))
            << "selection " << c.value;
    }
}

TEST(PaletteTest, GetColorOutsideTableIsBlack) {
    // 14 is one past NAVY, the last table entry; negative and large casts are all expected to give
    // black.
    for (int value : {14, -1, 255, 1000}) {
        EXPECT_EQ(Rgb(Palette::GetColor(static_cast<ColorSelection>(value))),
                  std::make_tuple(0, 0, 0))
            << value;
    }
}

TEST(PaletteTest, GetSpecificColorKeepsLowByte) {
    struct Case { int r, g, b; int er, eg, eb; };
    // Each channel keeps only its low eight bits: 300 gives 44 (300 - 256), -1 gives 255, 65543
    // gives 7, -129 gives 127 (-129 + 256), and the int extremes give 0 and 255.
    const std::vector<Case> cases = {
        {0, 128, 255, 0, 128, 255},
        {256, -1, 300, 0, 255, 44},
        {-256, 511, 65536 + 7, 0, 255, 7},
        {-2147483647 - 1, 2147483647, -129, 0, 255, 127},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Rgb(Palette::GetSpecificColor(c.r, c.g, c.b)), std::make_tuple(c.er, c.eg, c.eb))
            << c.r << ", " << c.g << ", " << c.b;
    }
}

TEST(PaletteTest, AreSameComparesAllThreeChannels) {
    EXPECT_TRUE(Palette::AreSame(Palette::GetColor(ColorSelection::GRAY),
                                 Palette::GetSpecificColor(128, 128, 128)));
    // DEFAULT and GRAY share 128, 128, 128, so two distinct selections can compare equal.
    EXPECT_TRUE(Palette::AreSame(Palette::GetColor(ColorSelection::DEFAULT),
                                 Palette::GetColor(ColorSelection::GRAY)));
    const Color base = Palette::GetSpecificColor(10, 20, 30);
    // Each of these cases changes exactly one channel by one, so a comparison that skipped any
    // channel fails one of them.
    EXPECT_FALSE(Palette::AreSame(base, Palette::GetSpecificColor(11, 20, 30)));
    EXPECT_FALSE(Palette::AreSame(base, Palette::GetSpecificColor(10, 21, 30)));
    EXPECT_FALSE(Palette::AreSame(base, Palette::GetSpecificColor(10, 20, 31)));
}

TEST(PaletteTest, RandomColorsVary) {
    // Fields are bytes, so the range holds by type; what can go wrong is a
    // generator that is re-seeded or never advances.
    std::set<std::tuple<int, int, int>> seen;
    for (int i = 0; i < 50; ++i) {
        seen.insert(Rgb(Palette::GenerateRandomRGB()));
    }
    // Fifty draws over 256 cubed colours almost never collide, so requiring more than 40 distinct
    // values allows for chance repeats while failing a generator that keeps returning the same
    // colours.
    EXPECT_GT(seen.size(), 40u);
}

TEST(PaletteTest, GeneratorStateIsNotExportedFromTheModelLibrary) {
    // Exported generator statics would be merged across shared libraries by the
    // dynamic linker, so the model library and the Python module would share
    // one sequence. None of the palette's symbols may be visible dynamically.
    void* library = dlopen("libVorn.Lumarc.Model.so", RTLD_NOW | RTLD_NOLOAD);
    // RTLD_NOLOAD returns a handle only if the library is already loaded in this process;
    // otherwise it is loaded here, so the check does not depend on what the test binary linked.
    if (library == nullptr) {
        library = dlopen("libVorn.Lumarc.Model.so", RTLD_NOW);
    }
    ASSERT_NE(library, nullptr) << dlerror();
    for (const char* symbol : {"_ZN4Vorn7Palette17GenerateRandomRGBEv",
                               "_ZZN4Vorn7Palette17GenerateRandomRGBEvE3gen",
                               "_ZZN4Vorn7Palette17GenerateRandomRGBEvE3dis",
                               "_ZZN4Vorn7Palette17GenerateRandomRGBEvE2rd",
                               "_ZN4Vorn7Palette8GetColorENS_14ColorSelectionE"}) {
        // The symbol must be absent both from the library's own dynamic table and from the global
        // scope searched through RTLD_DEFAULT.
        EXPECT_EQ(dlsym(library, symbol), nullptr) << symbol;
        EXPECT_EQ(dlsym(RTLD_DEFAULT, symbol), nullptr) << symbol;
    }
    dlclose(library);
}
