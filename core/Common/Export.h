#pragma once
// Symbol visibility for every library of the system, in one place.
//
// VORN_API marks what a library offers to the others (and the Python
// module's entry point); VORN_LOCAL keeps a symbol inside the library that
// compiled it, even when it comes from a header compiled into several
// libraries. On Windows the first would be the __declspec(dllexport) /
// __declspec(dllimport) pair chosen per library; GCC and Clang on Linux
// export by visibility, which needs no per-library switch.
#if defined(__GNUC__)
#define VORN_API __attribute__((visibility("default")))
#define VORN_LOCAL __attribute__((visibility("hidden")))
#else
#define VORN_API
#define VORN_LOCAL
#endif
