#pragma once
// Symbols of the geometry kit library are exported explicitly.
#define GEOMKIT_API __attribute__((visibility("default")))
