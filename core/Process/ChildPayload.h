#pragma once
// The bytes a child of IsolatedCall hands its caller (its parts and its
// answer), written and read in one process image: the child is a fork of the
// caller, so plain values travel as their bytes, arrays and texts after
// their length. Nothing here is stored: it is no file format.
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace Vorn {

class ChildPayloadWriter {
public:
    template <typename T>
    void Put(const T& value) {
        static_assert(std::is_trivially_copyable<T>::value, "plain values only");
        m_data.append(reinterpret_cast<const char*>(&value), sizeof(T));
    }
    template <typename T>
    void Put(const std::vector<T>& values) {
        static_assert(std::is_trivially_copyable<T>::value, "plain values only");
        Put(static_cast<std::uint64_t>(values.size()));
        m_data.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
    }
    void Put(const std::string& text) {
        Put(static_cast<std::uint64_t>(text.size()));
        m_data += text;
    }
    std::size_t Size() const { return m_data.size(); }
    // What was written; the writer starts again empty.
    std::string Take() {
        std::string taken = std::move(m_data);
        m_data.clear();
        return taken;
    }

private:
    std::string m_data;
};

// Each read throws std::runtime_error naming the payload ("<what> is cut
// short", "<what> holds a wrong count") where the bytes do not hold it.
class ChildPayloadReader {
public:
    ChildPayloadReader(const std::string& data, const char* what) : m_data(data), m_what(what) {}

    template <typename T>
    T Get() {
        static_assert(std::is_trivially_copyable<T>::value, "plain values only");
        Need(sizeof(T));
        T value;
        std::memcpy(&value, m_data.data() + m_at, sizeof(T));
        m_at += sizeof(T);
        return value;
    }
    template <typename T>
    void Get(T& value) {
        value = Get<T>();
    }
    template <typename T>
    void Get(std::vector<T>& values) {
        const std::uint64_t n = Get<std::uint64_t>();
        if (n > (m_data.size() - m_at) / sizeof(T)) Need(m_data.size() - m_at + 1);
        values.resize(static_cast<std::size_t>(n));
        std::memcpy(values.data(), m_data.data() + m_at, values.size() * sizeof(T));
        m_at += values.size() * sizeof(T);
    }
    void Get(std::string& text) {
        const std::uint64_t n = Get<std::uint64_t>();
        if (n > m_data.size() - m_at) Need(m_data.size() - m_at + 1);
        text.assign(m_data, m_at, static_cast<std::size_t>(n));
        m_at += static_cast<std::size_t>(n);
    }
    // A count of items of itemBytes each that the rest of the bytes can hold.
    std::int32_t Count(std::size_t itemBytes) {
        const std::int32_t n = Get<std::int32_t>();
        if (n < 0 || static_cast<std::size_t>(n) * itemBytes > m_data.size() - m_at) WrongCount();
        return n;
    }
    [[noreturn]] void WrongCount() const { throw std::runtime_error(std::string(m_what) + " holds a wrong count"); }
    bool AtEnd() const { return m_at == m_data.size(); }

private:
    void Need(std::size_t n) const {
        if (m_data.size() - m_at < n) throw std::runtime_error(std::string(m_what) + " is cut short");
    }

    const std::string& m_data;
    const char* m_what;
    std::size_t m_at = 0;
};

}  // namespace Vorn
