// Line source for the reader: splits bytes into lines at "\n" (a "\r" right before it is dropped
// too), tells end of input from a read error, and rejects lines that are not valid UTF-8.
// It reads from a file descriptor through its own buffer, or straight from a buffer in memory.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace players {

enum class LineStatus { Line, End, Error };

class LineReader {
  public:
    // Reads fd (not owned, never closed). Reads are retried on EINTR.
    explicit LineReader(int fd);
    // Reads the given bytes, which must outlive the reader; lines are views into them.
    explicit LineReader(std::string_view bytes);

    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // Line: `line` holds the next line without its end, valid until the next call.
    // End: nothing more to read. Error: the read failed, or the line was not valid UTF-8 (the
    // line is consumed all the same; after a failed read, the partial line is dropped).
    LineStatus next(std::string_view& line);

  private:
    enum class Fill { Data, End, Error };
    Fill fill();  // reads more bytes into buffer_ after end_
    LineStatus deliver(const char* begin, size_t length_with_newline, bool has_newline,
                       std::string_view& line);

    int fd_ = -1;
    std::vector<char> buffer_;
    const char* data_ = nullptr;  // bytes not yet consumed: [data_ + pos_, data_ + end_)
    size_t pos_ = 0;
    size_t end_ = 0;
    bool at_end_ = false;
};

// True when bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

}  // namespace players
