/*
 * Splits a byte stream into lines and checks each one as UTF-8. next() looks for a line feed in
 * the unconsumed window and calls fill() to move the partial line to the buffer's front and read
 * more. deliver() then trims the line end, advances pos_ and validates the line. A reader made
 * from memory starts at end, so fill() never reads and lines are views into the caller's bytes.
 */
#include "line_reader.hpp"

#include <unistd.h>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace players {

namespace {

constexpr size_t INITIAL_BUFFER = 64 * 1024;

bool is_ascii_word(uint64_t word) {
    return (word & 0x8080808080808080ULL) == 0;
}

// Checks one multi-byte sequence starting at p (a byte >= 0x80); returns its length, or 0.
size_t utf8_sequence_length(const unsigned char* p, const unsigned char* end) {
    const unsigned char lead = p[0];
    size_t length = 0;
    // Second-byte bounds are narrowed per lead byte; later continuation bytes only need the form
    // 10xxxxxx.
    unsigned char min_second = 0x80;
    unsigned char max_second = 0xBF;
    // 0xC0 and 0xC1 are excluded because they could only start overlong two-byte forms; leads past
    // 0xF4 and bare continuation bytes fall to the final else.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) {
            min_second = 0xA0;  // overlong below U+0800
        } else if (lead == 0xED) {
            max_second = 0x9F;  // surrogates
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) {
            min_second = 0x90;  // overlong below U+10000
        } else if (lead == 0xF4) {
            max_second = 0x8F;  // past U+10FFFF
        }
    } else {
        return 0;
    }
    // A sequence cut off by the end of the input is invalid.
    if (static_cast<size_t>(end - p) < length) {
        return 0;
    }
    if (p[1] < min_second || p[1] > max_second) {
        return 0;
    }
    for (size_t i = 2; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) {
            return 0;
        }
    }
    return length;
}

}  // namespace

// One pass over all bytes that the compiler turns into vector code.
bool is_ascii(std::string_view bytes) {
    // The OR of all bytes has its high bit set exactly when some byte is 0x80 or above.
    unsigned char all = 0;
    for (const char c : bytes) {
        all |= static_cast<unsigned char>(c);
    }
    return all < 0x80;
}

bool is_valid_utf8(std::string_view bytes) {
    if (is_ascii(bytes)) {
        return true;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        // Eight ASCII bytes are skipped with one check; memcpy avoids an unaligned read.
        if (end - p >= 8) {
            uint64_t word;
            std::memcpy(&word, p, sizeof word);
            if (is_ascii_word(word)) {
                p += 8;
                continue;
            }
        }
        if (*p < 0x80) {
            ++p;
            continue;
        }
        const size_t length = utf8_sequence_length(p, end);
        if (length == 0) {
            return false;
        }
        p += length;
    }
    return true;
}

LineReader::LineReader(int fd) : fd_(fd), buffer_(INITIAL_BUFFER) {
    data_ = buffer_.data();
}

LineReader::LineReader(std::string_view bytes) : data_(bytes.data()), end_(bytes.size()) {
    at_end_ = true;  // everything there is to read is already in view
}

LineReader::Fill LineReader::fill() {
    if (at_end_) {
        return Fill::End;
    }
    // Keep the unconsumed bytes (the start of the current line) at the front of the buffer.
    if (pos_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
        end_ -= pos_;
        pos_ = 0;
    }
    // Doubling a full buffer leaves room for the read, so a line longer than the buffer still
    // fits.
    if (end_ == buffer_.size()) {
        buffer_.resize(buffer_.size() * 2);
    }
    // Refreshed because the resize may have moved the buffer.
    data_ = buffer_.data();
    for (;;) {
        const ssize_t n = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
        if (n > 0) {
            end_ += static_cast<size_t>(n);
            return Fill::Data;
        }
        if (n == 0) {
            at_end_ = true;
            return Fill::End;
        }
        if (errno != EINTR) {
            return Fill::Error;
        }
    }
}

LineStatus LineReader::next(std::string_view& line) {
    // The search resumes where the last one ended: after a fill that kept 10 bytes, it starts at
    // pos_ + 10 instead of rescanning them.
    size_t scanned = pos_;  // bytes before this offset hold no line feed
    for (;;) {
        const char* start = data_ + pos_;
        const void* newline =
            end_ > scanned ? std::memchr(data_ + scanned, '\n', end_ - scanned) : nullptr;
        if (newline != nullptr) {
            const size_t length = static_cast<const char*>(newline) - start + 1;
            return deliver(start, length, true, line);
        }
        const size_t kept = end_ - pos_;
        switch (fill()) {
            case Fill::Data:
                scanned = pos_ + kept;
                break;
            case Fill::End:
                // A last line without a line feed is still delivered; only an empty remainder is
                // End.
                if (end_ == pos_) {
                    return LineStatus::End;
                }
                return deliver(data_ + pos_, end_ - pos_, false, line);
            case Fill::Error:
                pos_ = end_;  // the partial line is lost with the failed read
                return LineStatus::Error;
        }
    }
}

LineStatus LineReader::deliver(const char* begin, size_t length, bool has_newline,
                               std::string_view& line) {
    // pos_ advances before the check, so an invalid line is consumed and the next call moves on.
    pos_ += length;
    std::string_view text(begin, length);
    if (has_newline) {
        text.remove_suffix(1);
        if (!text.empty() && text.back() == '\r') {
            text.remove_suffix(1);
        }
    }
    if (!is_valid_utf8(text)) {
        return LineStatus::Error;
    }
    line = text;
    return LineStatus::Line;
}

}  // namespace players
