#pragma once
// The most frequent integer of a list and the positions where it occurs.
// Header-only: compiled into every library that uses it.
#include <cstddef>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Vorn {

class MostCommonValue {
public:
    int value = 0;
    std::vector<int> positions;  // 0-based, ascending

    // On a tie the value seen first wins; an empty list gives 0 and no
    // positions.
    explicit MostCommonValue(const std::vector<int>& values) {
        if (values.empty()) {
            return;
        }
        std::unordered_map<int, std::size_t> groupOf;
        std::vector<std::pair<int, std::vector<int>>> groups;  // first-seen order
        for (std::size_t i = 0; i < values.size(); ++i) {
            auto found = groupOf.find(values[i]);
            if (found == groupOf.end()) {
                groupOf.emplace(values[i], groups.size());
                groups.push_back({values[i], {static_cast<int>(i)}});
            } else {
                groups[found->second].second.push_back(static_cast<int>(i));
            }
        }
        std::size_t best = 0;
        for (std::size_t g = 1; g < groups.size(); ++g) {
            if (groups[g].second.size() > groups[best].second.size()) {
                best = g;
            }
        }
        value = groups[best].first;
        positions = groups[best].second;
    }

    int GetValue() const { return value; }
    const std::vector<int>& GetPositions() const { return positions; }
};

}  // namespace Vorn
