#pragma once
// Display colours of model items: the colour record, the named colours and the
// static palette helpers.
//
// Header code: every library (and the Python module) that includes this file
// compiles its own copy of the Palette functions, and each copy has its own
// random generator.
//
// Why the helpers carry hidden visibility: on Linux an inline function's
// function-local statics are emitted as unique global symbols, and the dynamic
// linker binds every loaded shared library to the first definition it finds.
// With default visibility the model library and the Python module would end up
// sharing one generator (and even calling each other's copy of
// GenerateRandomRGB). Hidden visibility keeps both the functions and their
// statics inside the library that compiled them: within one library all
// translation units share one generator, across libraries nothing is shared.
#include <cstdint>
#include <random>

#include "core/Common/Export.h"

namespace Vorn {

struct Color {
    std::uint8_t R = 0;
    std::uint8_t G = 0;
    std::uint8_t B = 0;
};

enum class ColorSelection : int {
    DEFAULT = 0,
    RED = 1,
    LIME = 2,
    BLUE = 3,
    YELLOW = 4,
    CYAN = 5,
    MAGENTA = 6,
    GRAY = 7,
    MAROON = 8,
    OLIVE = 9,
    GREEN = 10,
    PURPLE = 11,
    TEAL = 12,
    NAVY = 13
};

class Palette {
public:
    Palette() = delete;

    // The CSS basic colour of the same name (DEFAULT is gray); any value
    // outside the enumeration gives black.
    VORN_LOCAL static Color GetColor(ColorSelection selection) {
        switch (selection) {
            case ColorSelection::DEFAULT: return make(128, 128, 128);
            case ColorSelection::RED: return make(255, 0, 0);
            case ColorSelection::LIME: return make(0, 255, 0);
            case ColorSelection::BLUE: return make(0, 0, 255);
            case ColorSelection::YELLOW: return make(255, 255, 0);
            case ColorSelection::CYAN: return make(0, 255, 255);
            case ColorSelection::MAGENTA: return make(255, 0, 255);
            case ColorSelection::GRAY: return make(128, 128, 128);
            case ColorSelection::MAROON: return make(128, 0, 0);
            case ColorSelection::OLIVE: return make(128, 128, 0);
            case ColorSelection::GREEN: return make(0, 128, 0);
            case ColorSelection::PURPLE: return make(128, 0, 128);
            case ColorSelection::TEAL: return make(0, 128, 128);
            case ColorSelection::NAVY: return make(0, 0, 128);
        }
        return make(0, 0, 0);
    }

    // Each field is the low eight bits of its argument: 256 gives 0, -1 gives 255.
    VORN_LOCAL static Color GetSpecificColor(int r, int g, int b) {
        return make(lowByte(r), lowByte(g), lowByte(b));
    }

    VORN_LOCAL static bool AreSame(Color first, Color second) {
        return first.R == second.R && first.G == second.G && first.B == second.B;
    }

    // Three draws (R, G, B) from this library's generator, seeded once from
    // std::random_device on first use; not reproducible between runs. The
    // draws themselves are not locked: the palette is used from one thread.
    VORN_LOCAL static Color GenerateRandomRGB() {
        static std::random_device rd;
        static std::mt19937 gen(rd());
        static std::uniform_int_distribution<int> dis(0, 255);
        const int r = dis(gen);
        const int g = dis(gen);
        const int b = dis(gen);
        return make(r, g, b);
    }

private:
    VORN_LOCAL static std::uint8_t lowByte(int value) {
        return static_cast<std::uint8_t>(static_cast<unsigned int>(value) & 0xFFu);
    }
    VORN_LOCAL static Color make(int r, int g, int b) {
        Color color;
        color.R = static_cast<std::uint8_t>(r);
        color.G = static_cast<std::uint8_t>(g);
        color.B = static_cast<std::uint8_t>(b);
        return color;
    }
};

}  // namespace Vorn

#undef VORN_LOCAL
