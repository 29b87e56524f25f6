// The automatic player's whole turn (read, distances, search, choice, answer) on a 1000 x 1000
// board in mid-game, next to a plain buffered read and scan of the same input, plus the peak
// memory of a turn per board cell. The summary at the end prints the figures side by side.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "main.hpp"

// ---- Heap accounting: live and peak bytes, for the memory figure ----

namespace {
// Counts bytes held by every allocation made through the replaced operators. The count uses usable
// block size, not requested size. The peak only rises here; first_turn_peak_bytes lowers it by
// direct assignment.
std::atomic<size_t> g_live_bytes{0};
std::atomic<size_t> g_peak_bytes{0};

void* counted_alloc(size_t size) {
    // A zero-byte request still asks malloc for one byte, so a null result always means failure
    // and becomes std::bad_alloc.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    // malloc_usable_size can exceed the requested size, and counted_free subtracts the same
    // figure, so matching frees return the live count to its earlier value.
    const size_t live = g_live_bytes += malloc_usable_size(p);
    size_t peak = g_peak_bytes.load();
    // On failure, compare_exchange_weak reloads peak with the stored value. The loop ends once
    // this thread has stored live or another thread has raised the peak to at least live.
    while (live > peak && !g_peak_bytes.compare_exchange_weak(peak, live)) {
    }
    return p;
}

void counted_free(void* p) {
    if (p != nullptr) {
        g_live_bytes -= malloc_usable_size(p);
        std::free(p);
    }
}
}  // namespace

// These replacements are global, so every new and delete in the process goes through the counters,
// including those in the players code and the benchmark library.
void* operator new(size_t size) {
    return counted_alloc(size);
}
void* operator new[](size_t size) {
    return counted_alloc(size);
}
void operator delete(void* p) noexcept {
    counted_free(p);
}
void operator delete[](void* p) noexcept {
    counted_free(p);
}
// The sized forms ignore the size argument and subtract the usable size, which matches what
// counted_alloc added.
void operator delete(void* p, size_t) noexcept {
    counted_free(p);
}
void operator delete[](void* p, size_t) noexcept {
    counted_free(p);
}

namespace {

// The board is SIDE x SIDE, so the per-cell figures in the summary divide by 1,000,000.
constexpr int SIDE = 1000;

// Territories in blobs: a smooth random field cut at its thirds, so that each player owns about
// a third of the cells and the borders wind like those of a real game.
std::vector<std::string> mid_game_rows(std::mt19937_64& rng) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    struct Wave {
        double fx, fy, phase;
    };
    std::vector<Wave> waves;
    for (int k = 0; k < 12; ++k) {
        // Frequencies stay within plus or minus 0.04 radians per cell, so one wave period spans at
        // least about 157 cells (2π / 0.04), which gives large blobs. The phase is uniform over
        // about one full turn.
        waves.push_back({(unit(rng) - 0.5) * 0.08, (unit(rng) - 0.5) * 0.08, unit(rng) * 6.283});
    }
    std::vector<double> field(static_cast<size_t>(SIDE) * SIDE);
    for (int y = 0; y < SIDE; ++y) {
        for (int x = 0; x < SIDE; ++x) {
            double v = 0;
            for (const Wave& w : waves) {
                v += std::sin(w.fx * x + w.fy * y + w.phase);
            }
            field[static_cast<size_t>(y) * SIDE + x] = v;
        }
    }
    // A sorted copy gives the thirds: of 1,000,000 values, low is element 333,333 and high is
    // element 666,666.
    std::vector<double> sorted = field;
    std::sort(sorted.begin(), sorted.end());
    const double low = sorted[sorted.size() / 3];
    const double high = sorted[2 * sorted.size() / 3];
    std::vector<std::string> rows(SIDE, std::string(SIDE, '.'));
    for (int y = 0; y < SIDE; ++y) {
        for (int x = 0; x < SIDE; ++x) {
            const double v = field[static_cast<size_t>(y) * SIDE + x];
            // rng is drawn for every cell, even cells that stay free, so the random sequence
            // consumed does not depend on the field.
            const bool lower = rng() % 50 == 0;  // some cells of the latest placements
            // Values between low and high leave the cell '.', so about a third of the board is
            // free.
            if (v < low) {
                rows[y][x] = lower ? 'a' : '@';
            } else if (v > high) {
                rows[y][x] = lower ? 's' : '$';
            }
        }
    }
    return rows;
}

// A piece as the game master makes them: a 150 x 120 rectangle (columns x rows) with 10 filled
// cells that hang together through edges or corners.
std::vector<std::string> piece_rows(std::mt19937_64& rng) {
    const int columns = 150;
    const int rows = 120;
    std::vector<std::string> piece(rows, std::string(columns, '.'));
    // Growth starts at the centre cell (row 60, column 75).
    std::vector<std::pair<int, int>> filled = {{rows / 2, columns / 2}};
    piece[rows / 2][columns / 2] = 'O';
    while (filled.size() < 10) {
        const auto [r, c] = filled[rng() % filled.size()];
        // Offsets run from -1 to 1 on both axes. A zero offset or an already filled cell is
        // rejected and drawn again, so the loop ends with exactly 10 distinct cells, each touching
        // an earlier one by edge or corner.
        const int nr = r + static_cast<int>(rng() % 3) - 1;
        const int nc = c + static_cast<int>(rng() % 3) - 1;
        if (nr >= 0 && nr < rows && nc >= 0 && nc < columns && piece[nr][nc] == '.') {
            piece[nr][nc] = 'O';
            filled.push_back({nr, nc});
        }
    }
    return piece;
}

std::string turn_message(const std::vector<std::string>& board,
                         const std::vector<std::string>& piece) {
    // The header gives width, then height. It is followed by a line of four spaces and the column
    // digits modulo 10.
    std::string text = "Anfield " + std::to_string(SIDE) + " " + std::to_string(SIDE) + ":\n    ";
    for (int x = 0; x < SIDE; ++x) {
        text += static_cast<char>('0' + x % 10);
    }
    text += '\n';
    char label[8];
    for (int y = 0; y < SIDE; ++y) {
        // Labels are y modulo 1000 in three digits, so here they run from 000 to 999. The 8-byte
        // buffer holds "999 " plus its terminator.
        std::snprintf(label, sizeof label, "%03d ", y % 1000);
        text += label + board[y] + '\n';
    }
    // The piece header uses the same order as the board header: columns (150), then rows (120).
    text += "Piece " + std::to_string(piece[0].size()) + " " + std::to_string(piece.size()) + ":\n";
    for (const auto& row : piece) {
        text += row + '\n';
    }
    return text;
}

// The turn message in a file (in the page cache), read through a descriptor like a pipe would be.
struct Input {
    std::string path;
    // One descriptor stays open for the whole run and shares its offset. Each user rewinds with
    // lseek or reads with pread at offset 0.
    int fd = -1;
    size_t bytes = 0;
};

Input& input() {
    // This is built once on the first call, from seed 42, so every run sees the same board and
    // piece. The board draws from rng before the piece, and that order fixes both.
    static Input in = [] {
        std::mt19937_64 rng(42);
        const auto board = mid_game_rows(rng);
        const auto piece = piece_rows(rng);
        const std::string text = turn_message(board, piece);
        Input made;
        char path[] = "/tmp/player_turn_bench_XXXXXX";
        made.fd = mkstemp(path);
        made.path = path;
        // Without the input there is nothing to measure, so a failed mkstemp or a short write ends
        // the program.
        if (made.fd < 0 ||
            write(made.fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
            std::perror("bench input");
            std::exit(1);
        }
        made.bytes = text.size();
        return made;
    }();
    return in;
}

class NullSink final : public players::TextSink {
  public:
    // Only the latest text is kept, so play_one_turn returns the last answer the turn wrote.
    bool write_all(std::string_view text) override {
        last.assign(text);
        return true;
    }
    std::string last;
};

// The plain baseline: buffered reads of the message, cut into lines, every cell looked at.
size_t read_and_scan(int fd) {
    // The previous iteration left the offset at end of file.
    lseek(fd, 0, SEEK_SET);
    // The static buffer is allocated once, so its 64 KiB allocation is not timed in each
    // iteration.
    static std::vector<char> buffer(64 * 1024);
    size_t free_cells = 0;
    size_t lines = 0;
    size_t kept = 0;
    for (;;) {
        // Each read lands after the partial line carried over from the previous chunk.
        const ssize_t n = read(fd, buffer.data() + kept, buffer.size() - kept);
        if (n <= 0) {
            break;
        }
        const char* p = buffer.data();
        const char* end = p + kept + n;
        // Each complete line adds its count of '.' cells and one line. The sum is returned so
        // DoNotOptimize keeps the work alive.
        while (const void* nl = std::memchr(p, '\n', end - p)) {
            const char* line_end = static_cast<const char*>(nl);
            free_cells += static_cast<size_t>(std::count(p, line_end, '.'));
            ++lines;
            p = line_end + 1;
        }
        // The unfinished tail moves to the front so the next read completes it. The message ends
        // in a line feed, so nothing is left over at the end.
        kept = end - p;
        std::memmove(buffer.data(), p, kept);
    }
    return free_cells + lines;
}

players::TurnWorkspace& workspace() {
    // The timed turns share this workspace, so they measure a turn with a reused workspace. The
    // memory figure uses a fresh one instead.
    static players::TurnWorkspace ws;
    return ws;
}

std::string play_one_turn(int fd) {
    lseek(fd, 0, SEEK_SET);
    players::LineReader reader(fd);
    NullSink sink;
    players::play_turn(reader, '@', workspace(), sink);
    return sink.last;
}

void BM_PlayerTurn(benchmark::State& state) {
    const int fd = input().fd;
    for (auto _ : state) {
        benchmark::DoNotOptimize(play_one_turn(fd));
    }
    // Each iteration counts the whole message, so the throughput lines up with
    // BM_PlainReadAndScan.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input().bytes));
}
BENCHMARK(BM_PlayerTurn)->Unit(benchmark::kMillisecond);

void BM_PlainReadAndScan(benchmark::State& state) {
    const int fd = input().fd;
    for (auto _ : state) {
        benchmark::DoNotOptimize(read_and_scan(fd));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input().bytes));
}
BENCHMARK(BM_PlainReadAndScan)->Unit(benchmark::kMillisecond);

template <class F>
double median_ms(F&& f, int runs) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        f();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(times.begin(), times.end());
    // This is the middle of the sorted times: with 41 runs, index 20.
    return times[times.size() / 2];
}

// Peak heap of a first turn in a fresh workspace, above what was live before it.
size_t first_turn_peak_bytes() {
    players::TurnWorkspace fresh;
    lseek(input().fd, 0, SEEK_SET);
    // The fresh workspace is already constructed, so its own allocations fall in before. Resetting
    // the peak to the live count makes the result only what the turn adds above that.
    const size_t before = g_live_bytes.load();
    g_peak_bytes = before;
    {
        players::LineReader reader(input().fd);
        NullSink sink;
        players::play_turn(reader, '@', fresh, sink);
    }
    return g_peak_bytes.load() - before;
}

// Peak resident memory of the real program answering the turn (banner + message on its input).
long program_max_rss_kib() {
    // The banner goes ahead of the message in a separate file.
    char path[] = "/tmp/player_turn_bench_run_XXXXXX";
    const int fd = mkstemp(path);
    const std::string banner = "$$$ exec p1 : [stakko_players]\n";
    if (fd < 0 || write(fd, banner.data(), banner.size()) < 0) {
        return -1;
    }
    std::vector<char> copy(input().bytes);
    // pread at offset 0 leaves the shared descriptor's offset untouched.
    if (pread(input().fd, copy.data(), copy.size(), 0) != static_cast<ssize_t>(copy.size()) ||
        write(fd, copy.data(), copy.size()) != static_cast<ssize_t>(copy.size())) {
        return -1;
    }
    lseek(fd, 0, SEEK_SET);
    // After unlinking, the file lives on only through the open descriptors: the parent's, closed
    // after fork, and the child's standard input.
    unlink(path);
    const pid_t pid = fork();
    // In the child, the file becomes standard input and output goes to /dev/null. _exit(127) runs
    // only when execl fails.
    if (pid == 0) {
        dup2(fd, 0);
        const int null_fd = open("/dev/null", O_WRONLY);
        dup2(null_fd, 1);
        execl(STAKKO_PLAYERS_PATH, STAKKO_PLAYERS_PATH, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fd);
    int status = 0;
    rusage usage{};
    // wait4 returns the child's resource usage. On Linux ru_maxrss is in KiB, hence the later
    // times 1024. A failed or signalled child gives -1.
    wait4(pid, &status, 0, &usage);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? usage.ru_maxrss : -1;
}

void print_summary() {
    const int fd = input().fd;
    const double cells = static_cast<double>(SIDE) * SIDE;
    // One unmeasured turn first, so the page cache and the shared workspace are warm before
    // timing.
    play_one_turn(fd);  // warm
    const double turn_ms = median_ms([&] { play_one_turn(fd); }, 41);
    const double scan_ms = median_ms([&] { read_and_scan(fd); }, 41);
    const std::string answer = play_one_turn(fd);
    const size_t peak = first_turn_peak_bytes();
    const long rss_kib = program_max_rss_kib();
    std::printf(
        "\n=== player turn on a %d x %d board in mid-game, piece 150 x 120 with 10 cells ===\n",
        SIDE, SIDE);
    std::printf("input: %zu bytes; answer: %s", input().bytes, answer.c_str());
    std::printf(
        "time (median of 41):  whole turn %.3f ms  |  plain read+scan %.3f ms  |  "
        "ratio %.2f (goal <= 3)\n",
        turn_ms, scan_ms, turn_ms / scan_ms);
    // For example, a peak of 16,000,000 bytes over 1,000,000 cells prints 16.00 bytes/cell.
    std::printf(
        "memory: turn's peak heap %.2f bytes/cell (goal <= 16)  |  program's max RSS "
        "%.2f bytes/cell (%ld KiB, whole process)\n",
        static_cast<double>(peak) / cells, rss_kib * 1024.0 / cells, rss_kib);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The input file is first created inside the first benchmark that calls input(); the summary
    // reuses it afterwards.
    print_summary();
    // The temporary input is closed and removed only after the summary's last use of it.
    close(input().fd);
    unlink(input().path.c_str());
    return 0;
}
