#pragma once
// A file written through a stream whose every write is checked: what the
// system refuses (a full disk, a file-size limit, a failing device) fails
// the stream at once and is kept as the reason, and nothing is written after
// it. Opened either as a new file, created exclusively and never through a
// link (FileTools::CreateNewFile; for temporary files that are renamed into
// place once complete), or emptied as std::ofstream opens a file.
#include <memory>
#include <ostream>
#include <string>

namespace Vorn {

class OutputFile : public std::ostream {
public:
    OutputFile();
    ~OutputFile() override;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // False, with the failbit set and the reason in Problem(); a file
    // already open is closed first.
    bool OpenNew(const std::string& path);
    bool OpenTruncated(const std::string& path);
    // An engine file of its own, emptied, never through a link: a link at
    // the name is replaced by the file (FileTools::OpenOwnFile).
    bool OpenOwn(const std::string& path);
    bool is_open() const;
    // Writes out what is buffered and closes the file; false, with the
    // stream's failbit set, when this or an earlier write or the close
    // failed, or no file was open. The stream's state stays as it was
    // otherwise (as std::ofstream's does).
    bool close();
    // "<path>: <the system's reason>" of the first failure; empty when none.
    const std::string& Problem() const { return m_problem; }

private:
    class Buffer;
    bool attach(int fd);

    std::unique_ptr<Buffer> m_buffer;
    std::string m_path;
    std::string m_problem;
};

}  // namespace Vorn
