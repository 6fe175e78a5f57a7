#pragma once
// The master mesh's map from node ID to the IDs of the stored elements that
// use the node. Node IDs are dense in practice, so the entries of IDs up to a
// bound live in a vector indexed by ID; others in a hash map. Each entry is a
// short list of element IDs without duplicates.
#include <algorithm>
#include <cstddef>
#include <functional>
#include <unordered_map>
#include <vector>

namespace Vorn {

class NodeElementMap {
public:
    using Entry = std::vector<int>;

    // Adds elementId to node's entry (creating the entry); no duplicates.
    void Add(int node, int elementId) {
        Entry& entry = _entry(node, true);
        if (std::find(entry.begin(), entry.end(), elementId) == entry.end()) {
            if (entry.empty()) {
                ++m_count;
                entry.reserve(6);
            }
            entry.push_back(elementId);
        }
    }
    // Removes elementId from node's entry; the entry goes when it empties.
    void Remove(int node, int elementId) {
        Entry* entry = Find(node);
        if (!entry) return;
        auto it = std::find(entry->begin(), entry->end(), elementId);
        if (it == entry->end()) return;
        *it = entry->back();
        entry->pop_back();
        if (entry->empty()) EraseNode(node);
    }
    void EraseNode(int node) {
        if (_isDense(node)) {
            if (static_cast<std::size_t>(node) < m_dense.size() && !m_dense[node].empty()) {
                Entry().swap(m_dense[node]);
                --m_count;
            }
            return;
        }
        auto it = m_sparse.find(node);
        if (it == m_sparse.end()) return;
        if (!it->second.empty()) --m_count;
        m_sparse.erase(it);
    }
    Entry* Find(int node) {
        if (_isDense(node)) {
            if (static_cast<std::size_t>(node) >= m_dense.size() || m_dense[node].empty()) return nullptr;
            return &m_dense[node];
        }
        auto it = m_sparse.find(node);
        return it == m_sparse.end() || it->second.empty() ? nullptr : &it->second;
    }
    const Entry* Find(int node) const { return const_cast<NodeElementMap*>(this)->Find(node); }
    bool HasElements(int node) const { return Find(node) != nullptr; }
    // Number of nodes with at least one element.
    std::size_t Size() const { return m_count; }
    bool Empty() const { return m_count == 0; }
    void Clear() {
        std::vector<Entry>().swap(m_dense);
        m_sparse.clear();
        m_count = 0;
    }
    void ReserveNodes(std::size_t maxNodeId) {
        if (maxNodeId < kDenseLimit && maxNodeId + 1 > m_dense.size()) m_dense.resize(maxNodeId + 1);
    }
    // Visits every node with elements, dense IDs in ascending order first.
    void ForEach(const std::function<void(int, const Entry&)>& visit) const {
        for (std::size_t i = 0; i < m_dense.size(); ++i) {
            if (!m_dense[i].empty()) visit(static_cast<int>(i), m_dense[i]);
        }
        for (const auto& entry : m_sparse) {
            if (!entry.second.empty()) visit(entry.first, entry.second);
        }
    }

private:
    static constexpr std::size_t kDenseLimit = 8u * 1024u * 1024u;

    static bool _isDense(int node) { return node >= 0 && static_cast<std::size_t>(node) < kDenseLimit; }

    Entry& _entry(int node, bool create) {
        if (_isDense(node)) {
            if (static_cast<std::size_t>(node) >= m_dense.size()) {
                std::size_t size = std::max<std::size_t>(static_cast<std::size_t>(node) + 1,
                                                         m_dense.size() + m_dense.size() / 2);
                m_dense.resize(std::min(size, kDenseLimit));
            }
            return m_dense[node];
        }
        return m_sparse[node];
    }

    std::vector<Entry> m_dense;
    std::unordered_map<int, Entry> m_sparse;
    std::size_t m_count = 0;
};

}  // namespace Vorn
