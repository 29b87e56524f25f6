// The game master's own work: per turn (draw a piece, send the turn message, apply a placement),
// the score count at the end, and loading a map compared with a plain read of the same file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "board.hpp"
#include "piece.hpp"
#include "player.hpp"

namespace {

// A row of a board in mid-game: the left third player 1's, the right third player 2's.
std::string midGameRow(int64_t side) {
    std::string row;
    for (int64_t c = 0; c < side; ++c) {
        row += c < side / 3 ? (c % 7 == 0 ? 'a' : '@') : c >= side - side / 3 ? '$' : '.';
    }
    return row + '\n';
}

std::string midGameMap(int64_t side) {
    std::string map;
    const std::string row = midGameRow(side);
    for (int64_t r = 0; r < side; ++r) {
        map += row;
    }
    return map;
}

int devNull() {
    static const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    return fd;
}

// One turn of the game master's own work: a new piece, the turn message and the transcript
// written out (to /dev/null, so the figure is the game master's cost, not a reader's), and the
// placement applied. Placements alternate between the players along the frontier.
void BM_TurnWork(benchmark::State& state) {
    const int64_t side = state.range(0);
    Board board;
    board.set(midGameMap(side));
    Piece piece;
    int64_t currSeed = 42;
    int64_t turn = 0;
    for (auto _ : state) {
        piece.newPiece(board.nbRows(), board.nbColumns(), currSeed);
        writeAll(devNull(), {board.toStr(), piece.toStr()});
        writeAll(devNull(), {board.toStr(), piece.toStr(), "-> Answer (@): 1 2\n", "\n"});
        const int64_t playerId = turn % 2;
        const int64_t x = playerId == 0 ? side / 3 - 1 : side - side / 3 - 1;
        benchmark::DoNotOptimize(board.insertPiece(piece, x, turn % side, playerId));
        ++turn;
    }
}
BENCHMARK(BM_TurnWork)->Arg(100)->Arg(1000)->Arg(4000);

void BM_Score(benchmark::State& state) {
    Board board;
    board.set(midGameMap(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(board.countCells(0) + board.countCells(1));
    }
}
BENCHMARK(BM_Score)->Arg(100)->Arg(1000);

// Loading a map against the floor: reading the same file into a buffer and scanning it.
class MapFile {
public:
    explicit MapFile(int64_t side)
        : path_(std::filesystem::temp_directory_path() /
                ("stakko_bench_map_" + std::to_string(side) + ".map")) {
        // Row by row, so that writing the file does not raise the process's peak memory.
        std::ofstream out(path_);
        const std::string row = midGameRow(side);
        for (int64_t r = 0; r < side; ++r) {
            out << row;
        }
    }
    ~MapFile() { std::filesystem::remove(path_); }
    std::string path() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

int64_t peakRssBytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<int64_t>(usage.ru_maxrss) * 1024;
}

void BM_MapLoad(benchmark::State& state) {
    const MapFile file(state.range(0));
    std::string error;
    for (auto _ : state) {
        Board board;
        benchmark::DoNotOptimize(board.init(file.path(), &error));
    }
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(file.path()));
}
BENCHMARK(BM_MapLoad)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_PlainReadAndScan(benchmark::State& state) {
    const MapFile file(state.range(0));
    const size_t size = std::filesystem::file_size(file.path());
    for (auto _ : state) {
        const int fd = ::open(file.path().c_str(), O_RDONLY);
        auto buffer = std::make_unique<char[]>(size);
        size_t done = 0;
        while (done < size) {
            const ssize_t got = ::read(fd, buffer.get() + done, size - done);
            if (got <= 0) {
                break;
            }
            done += static_cast<size_t>(got);
        }
        ::close(fd);
        size_t lines = 0;
        for (size_t i = 0; i < done; ++i) {
            lines += buffer[i] == '\n';
        }
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(BM_PlainReadAndScan)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Peak memory of loading a map once, in a process of its own (run with --memory <side>).
int measureLoadMemory(int64_t side) {
    const MapFile file(side);
    const int64_t before = peakRssBytes();
    Board board;
    std::string error;
    board.init(file.path(), &error);
    const int64_t after = peakRssBytes();
    const auto fileBytes = static_cast<double>(std::filesystem::file_size(file.path()));
    std::printf("map %lldx%lld: file %.0f MB, peak memory grew by %.0f MB (%.2f x the file)\n",
                static_cast<long long>(side), static_cast<long long>(side), fileBytes / 1e6,
                static_cast<double>(after - before) / 1e6,
                static_cast<double>(after - before) / fileBytes);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--memory") {
        return measureLoadMemory(std::stoll(argv[2]));
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
