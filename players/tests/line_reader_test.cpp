/*
 * Tests LineReader, which splits input into lines and checks that each line is valid UTF-8. Each
 * case runs over an in-memory string and over a file descriptor, and both must give the same
 * results. read_all records each result as "L:<line>" or "E" until End. The cases cover LF and
 * CRLF endings, a last line without a newline, and a CR not followed by LF. They also cover
 * invalid sequences that give one error, after which reading resumes on the next line, very long
 * lines, and a descriptor whose read fails.
 */
#include "parser.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace players {
namespace {

// Everything a reader gives until End, as "L:<line>" and "E" (error) entries.
std::vector<std::string> read_all(LineReader& reader) {
    std::vector<std::string> got;
    std::string_view line;
    // The guard turns a reader that never reports End into a test failure instead of an endless
    // loop.
    for (int guard = 0; guard < 100; ++guard) {
        const LineStatus status = reader.next(line);
        if (status == LineStatus::End) {
            return got;
        }
        got.push_back(status == LineStatus::Line ? "L:" + std::string(line) : "E");
    }
    ADD_FAILURE() << "reader never ended";
    return got;
}

// The bytes through a temporary file, read by fd.
std::vector<std::string> read_all_from_fd(const std::string& bytes) {
    char path[] = "/tmp/players_line_reader_XXXXXX";
    // mkstemp replaces the XXXXXX and opens the file. It is unlinked at once, so it disappears
    // when the descriptor closes.
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    // The write left the offset at the end, so it goes back to the start before reading.
    lseek(fd, 0, SEEK_SET);
    unlink(path);
    LineReader reader(fd);
    auto got = read_all(reader);
    close(fd);
    return got;
}

struct LineCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> expected;
};

// Gives the case's name in gtest failure output instead of a byte dump.
void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

class LineReaderCases : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineReaderCases, FromMemoryAndFromFd) {
    const LineCase& c = GetParam();
    LineReader memory(c.bytes);
    EXPECT_EQ(read_all(memory), c.expected);
    EXPECT_EQ(read_all_from_fd(c.bytes), c.expected);
}

// The final lambda turns each case's name into its test name.
INSTANTIATE_TEST_SUITE_P(
    Lines, LineReaderCases,
    ::testing::Values(
        LineCase{"empty_input", "", {}}, LineCase{"lf", "a\nbc\n", {"L:a", "L:bc"}},
        LineCase{"crlf_reads_like_lf", "a\r\nb\r\n", {"L:a", "L:b"}},
        LineCase{"last_line_without_newline", "a\nb", {"L:a", "L:b"}},
        LineCase{"lone_cr_kept_without_lf", "a\r", {"L:a\r"}},
        LineCase{"cr_in_middle_kept", "a\rb\n", {"L:a\rb"}},
        LineCase{"empty_lines", "\n\r\n\n", {"L:", "L:", "L:"}},
        LineCase{"utf8_line",
                 "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\n",
                 {"L:\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"}},
        LineCase{"invalid_byte_is_error_and_consumed", "ok\n\xFF\nnext\n", {"L:ok", "E", "L:next"}},
        LineCase{"truncated_sequence", "\xE2\x82\n", {"E"}},
        LineCase{"overlong_form", "\xC0\xAF\n", {"E"}},
        LineCase{"surrogate", "\xED\xA0\x80\n", {"E"}},
        LineCase{"past_max_code_point", "\xF4\x90\x80\x80\n", {"E"}},
        LineCase{"stray_continuation_in_long_ascii", "abcdefghijk\x80lmnop\n", {"E"}},
        LineCase{"invalid_last_line_without_newline", "a\n\xFE", {"L:a", "E"}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(LineReader, LinesLongerThanTheBufferAndAcrossRefills) {
    std::string bytes;
    std::vector<std::string> expected;
    // The long lines span many reads, and 0 gives an empty line. Setting the last character to 'y'
    // makes a line that was cut or shifted differ from the expected one.
    for (size_t length : {10u, 70000u, 3u, 200000u, 0u, 65535u}) {
        std::string line(length, 'x');
        if (!line.empty()) {
            line.back() = 'y';
        }
        bytes += line + "\n";
        expected.push_back("L:" + line);
    }
    EXPECT_EQ(read_all_from_fd(bytes), expected);
}

TEST(LineReader, ReadFailureIsAnError) {
    // Opening "/" as a directory succeeds, but read on a directory descriptor fails, and that
    // failure must come back as Error, not End.
    const int fd = open("/", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    LineReader reader(fd);
    std::string_view line;
    EXPECT_EQ(reader.next(line), LineStatus::Error);
    close(fd);
}

}  // namespace
}  // namespace players
