/*
 * Implements OutputFile with a private stream buffer that collects up to 64 KiB and hands full
 * buffers to FileTools::WriteAll. The buffer keeps the first error number and writes nothing after
 * it. Each Open method closes any open file, records the path, clears the problem text and
 * attaches the descriptor that FileTools returns. close() turns the buffer's error into "path:
 * reason" in Problem().
 */
#include "core/IOTools/OutputFile.h"

#include <cerrno>
#include <streambuf>
#include <vector>

#include "core/IOTools/FileTools.h"

namespace Vorn {

class OutputFile::Buffer : public std::streambuf {
public:
    Buffer() : m_bytes(kSize) { setp(m_bytes.data(), m_bytes.data() + m_bytes.size()); }
    void Open(int fd) {
        m_fd = fd;
        m_error = 0;
    }
    bool IsOpen() const { return m_fd >= 0; }
    // Writes out what is buffered and closes the descriptor; 0 or the error
    // number of the first failure.
    int Close() {
        // Buffered bytes are written before the descriptor closes; a close error is kept only when
        // no write failed first.
        flush();
        const int closed = FileTools::CloseFile(m_fd);
        m_fd = -1;
        if (m_error == 0) m_error = closed;
        return m_error;
    }

protected:
    int_type overflow(int_type ch) override {
        // Called when the 64 KiB area is full: flush it, then place ch at the start of the emptied
        // area. An eof argument only flushes.
        if (!flush()) return traits_type::eof();
        if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
        *pptr() = traits_type::to_char_type(ch);
        pbump(1);
        return ch;
    }
    int sync() override { return flush() ? 0 : -1; }

private:
    static constexpr std::size_t kSize = std::size_t(1) << 16;

    bool flush() {
        if (m_fd < 0) {
            // Writing with no open descriptor records EBADF as the first error.
            if (m_error == 0) m_error = EBADF;
        } else if (m_error == 0 && pptr() > pbase()) {
            m_error = FileTools::WriteAll(m_fd, pbase(), static_cast<std::size_t>(pptr() - pbase()));
        }
        // After a failure nothing more reaches the file.
        setp(m_bytes.data(), m_bytes.data() + m_bytes.size());
        return m_error == 0;
    }

    int m_fd = -1;
    std::vector<char> m_bytes;
    int m_error = 0;
};

OutputFile::OutputFile() : std::ostream(nullptr), m_buffer(std::make_unique<Buffer>()) { rdbuf(m_buffer.get()); }

OutputFile::~OutputFile() {
    if (is_open()) close();
}

bool OutputFile::attach(int fd) {
    if (fd < 0) {
        // The FileTools call has already put the reason in m_problem.
        setstate(std::ios::failbit);
        return false;
    }
    m_buffer->Open(fd);
    // Clears flags left from an earlier file's failure.
    clear();
    return true;
}

bool OutputFile::OpenNew(const std::string& path) {
    if (is_open()) close();
    m_path = path;
    m_problem.clear();
    return attach(FileTools::CreateNewFile(path, m_problem));
}

bool OutputFile::OpenTruncated(const std::string& path) {
    if (is_open()) close();
    m_path = path;
    m_problem.clear();
    return attach(FileTools::OpenTruncatedFile(path, m_problem));
}

bool OutputFile::OpenOwn(const std::string& path) {
    if (is_open()) close();
    m_path = path;
    m_problem.clear();
    return attach(FileTools::OpenOwnFile(path, m_problem, true));
}

bool OutputFile::is_open() const { return m_buffer->IsOpen(); }

bool OutputFile::close() {
    if (!is_open()) {
        setstate(std::ios::failbit);
        return false;
    }
    const int error = m_buffer->Close();
    if (error != 0) {
        if (m_problem.empty()) m_problem = m_path + ": " + FileTools::SystemErrorText(error);
        setstate(std::ios::failbit);
        return false;
    }
    // With no write or close error, a stream already failed by other means still returns false and
    // keeps its state.
    return !fail();
}

}  // namespace Vorn
