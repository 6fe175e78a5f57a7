#pragma once
// Which side of a threshold a quality check keeps: LESS_THAN keeps values
// strictly below it, GREATER_THAN those strictly above it.
namespace Vorn {

enum class ComparisonCondition : int {
    LESS_THAN = 0,
    GREATER_THAN = 1
};

}  // namespace Vorn
