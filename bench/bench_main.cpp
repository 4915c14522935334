// Benchmarks of the whole-file re-read that every command does.
//
// Generates its meshes once (deterministically), then measures each figure
// with Google Benchmark as the median of several repetitions in this one
// process, side by side with the floors it is judged against: `wc -l` and a
// plain block-read line count on the same file. Prints a table and writes a
// JSON file with each measurement's statistics.
//
// One file of over 500 lines on purpose: its rows are the README's table, in
// its order, and each row's measurement sits next to the target it meets.

#include "mesh_generator.h"

#include "convert/convert_options.h"
#include "convert/convert_run.h"
#include "group_assistant/group_window.h"
#include "main_window/viewer_window.h"
#include "mesh/line_reader.h"
#include "mesh/mesh_reader.h"
#include "render/raster.h"
#include "view3d/view3d_window.h"
#include "desktop/memory_reuse.h"
#include "desktop/user_dialogs.h"

#include <QApplication>
#include <QEventLoop>
#include <QListView>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <tiny_obj_loader.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sstream>
#include <tuple>
#include <unistd.h>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

namespace fs = std::filesystem;

constexpr int kRuns = 7;

struct Statistics {
    double median = 0, mean = 0, stddev = 0;
    int repetitions = 0;
};
// Every measurement by name, for the JSON file.
std::map<std::string, Statistics> measurements;

// Takes Google Benchmark's repetitions and aggregates of one measurement.
class Collector : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            const double ms = run.GetAdjustedRealTime();
            if (run.run_type != Run::RT_Aggregate) {
                // One repetition has no aggregates: it is its own median.
                if (++statistics.repetitions == 1)
                    statistics.median = statistics.mean = ms;
            }
            else if (run.aggregate_name == "median")
                statistics.median = ms;
            else if (run.aggregate_name == "mean")
                statistics.mean = ms;
            else if (run.aggregate_name == "stddev")
                statistics.stddev = ms;
        }
    }
    Statistics statistics;
};

// The median wall time of `runs` repetitions of `work`, after one run that
// warms the page cache and pages the code in.
double medianMs(const std::string& name, int runs, const std::function<void()>& work)
{
    work();
    benchmark::RegisterBenchmark(name.c_str(), [&work](benchmark::State& state) {
        for (auto _ : state)
            work();
    })
        ->Iterations(1)
        ->Repetitions(runs)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::ClearRegisteredBenchmarks();
    measurements[name] = collector.statistics;
    return collector.statistics.median;
}

// The floor: the file read in the reader's blocks and its LFs counted 16
// bytes at a time, nothing else: what reading the bytes costs at the least.
std::int64_t lineFeedsIn(const char* p, std::size_t size)
{
    std::int64_t count = 0;
    std::size_t at = 0;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    while (size - at >= 16) {
        // Each LF subtracts one from its byte's tally; 255 rounds at most
        // before the tallies are summed, so none wraps.
        __m128i tallies = _mm_setzero_si128();
        for (int round = 0; round < 255 && size - at >= 16; ++round, at += 16)
            tallies = _mm_sub_epi8(tallies, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at)), lf));
        const __m128i sums = _mm_sad_epu8(tallies, _mm_setzero_si128());
        count += _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
    }
#endif
    return count + std::count(p + at, p + size, '\n');
}

std::int64_t blockLineCount(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    std::vector<char> block(mesh::LineReader::kBlockSize);
    std::int64_t lines = 0;
    for (ssize_t got; (got = ::read(fd, block.data(), block.size())) > 0;)
        lines += lineFeedsIn(block.data(), static_cast<std::size_t>(got));
    ::close(fd);
    return lines;
}

// Touches what it receives and no more, so the figure is the reader's own.
class CountingSink : public mesh::MeshSink {
public:
    explicit CountingSink(mesh::ReadMode mode) : mode_(mode) {}
    mesh::ReadMode chooseMode(const mesh::GroupHeader&) override { return mode_; }
    std::optional<mesh::ReadMode> everyGroup() const override { return mode_; }
    void vertex(const mesh::Vertex& v) override { benchmark::DoNotOptimize(v.x); }
    void triangle(const mesh::Vertex& a, const mesh::Vertex& b) override { benchmark::DoNotOptimize(a.x + b.y); }

protected:
    mesh::ReadMode mode_;
};

// The same, taking the file's later part on a second thread as the
// commands' own sinks do.
class TwoPartCountingSink : public CountingSink {
public:
    using CountingSink::CountingSink;
    std::unique_ptr<mesh::MeshSink> laterPart() override { return std::make_unique<CountingSink>(mode_); }
    void joinLater(mesh::MeshSink&) override { ++joined; }
    int joined = 0;
};

std::int64_t memoryKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, length, field) == 0)
            return std::stoll(line.substr(length + 1));
    return -1;
}

// Peak resident memory that `work` adds above what the process held before it.
double peakAboveBaselineMb(const std::function<void()>& work)
{
    std::ofstream("/proc/self/clear_refs") << "5"; // restarts the peak at the current size
    const std::int64_t baseline = memoryKb("VmRSS:");
    work();
    return (memoryKb("VmHWM:") - baseline) / 1024.0;
}

class SilentDialogs : public UserDialogs {
public:
    void message(QWidget*, const QString& text) override { std::fprintf(stderr, "message: %s\n", qPrintable(text)); }
    void beep() override {}
    std::optional<QString> chooseMeshFile(QWidget*) override { return next; }
    std::optional<QString> next;
};

// A figure a fresh process of this program prints for `arguments`; huge when it fails.
double childFigure(const std::string& command, const char* what)
{
    FILE* child = ::popen(command.c_str(), "r");
    double value = 1e9;
    if (!child || std::fscanf(child, "%lf", &value) != 1)
        std::fprintf(stderr, "could not measure %s\n", what);
    if (child)
        ::pclose(child);
    return value;
}

// One run of a program as its own process: its wall milliseconds; a failed
// run is reported and counts as huge.
struct ProgramRun {
    double ms = 1e9;
};
ProgramRun runProgram(const std::vector<std::string>& words)
{
    std::vector<char*> argv;
    for (const std::string& w : words)
        argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    ProgramRun run;
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            run.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        } else {
            std::fprintf(stderr, "%s failed\n", words.back().c_str());
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

// A window the main window opened, found by its name.
template <typename T> T* topLevel(const char* name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name)
            return qobject_cast<T*>(w);
    std::fprintf(stderr, "no window %s\n", name);
    std::exit(2);
}

// The group window with the file's list, its middle group selected for Display.
GroupWindow* middleGroupSelected(ViewerWindow& viewer)
{
    viewer.findChild<QPushButton*>("cmdGroup")->click();
    auto* groups = topLevel<GroupWindow>("frmGroups");
    groups->findChild<QPushButton*>("cmdGetList")->click();
    auto* list = groups->findChild<QListView*>("lstGroups");
    list->selectionModel()->select(list->model()->index(list->model()->rowCount() / 2, 0),
                                   QItemSelectionModel::ClearAndSelect);
    return groups;
}

struct Row {
    std::string name;
    double value;
    std::string unit;
    std::string comparedWith;
    double ratio; // value over its floor, or 0
    std::string target;
    bool met;
};

std::string jsonEscape(const std::string& s)
{
    std::string out;
    for (char c : s)
        out += (c == '"' || c == '\\') ? std::string("\\") + c : std::string(1, c);
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    // A program's peak memory: reported by the kernel for a child of this
    // fresh, small process. A child forked from the large benchmark would
    // count the benchmark's pages from before its exec.
    if (argc >= 3 && std::string(argv[1]) == "--peak-rss-of") {
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, 1);
            ::execv(argv[2], argv + 2);
            ::_exit(127);
        }
        int status = 0;
        rusage usage{};
        ::wait4(pid, &status, 0, &usage);
        std::printf("%.2f\n", WIFEXITED(status) && WEXITSTATUS(status) == 0 ? usage.ru_maxrss / 1024.0 : 1e9);
        return 0;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    keepFreedMemoryForReuse(); // as the viewer does
    QApplication app(argc, argv);
    if (argc == 4 && std::string(argv[1]) == "--peak-of-convert") {
        convert::ConvertOptions options = *convert::parseConvertOptions({argv[2], argv[3]}).options;
        int status = -1;
        const double mb = peakAboveBaselineMb([&] { status = convert::runConvert(options, stderr, false); });
        std::printf("%.2f\n", status == 0 ? mb : 1e9);
        return 0;
    }
    if (argc == 4 && std::string(argv[1]) == "--peak-of") {
        SilentDialogs dialogs;
        ViewerWindow viewer(dialogs, {QString::fromLocal8Bit(argv[3])});
        viewer.resize(900, 700);
        viewer.show();
        QApplication::processEvents();
        auto* button = viewer.findChild<QPushButton*>(argv[2]);
        if (!button) { // a button of the group window
            viewer.findChild<QPushButton*>("cmdGroup")->click();
            button = topLevel<GroupWindow>("frmGroups")->findChild<QPushButton*>(argv[2]);
        }
        std::printf("%.2f\n", peakAboveBaselineMb([button] { button->click(); }));
        return 0;
    }
    if (argc == 3 && std::string(argv[1]) == "--idle-cpu-of-watch") {
        // A viewer following an unchanged file, after a Quick draw, once the
        // welcome banner has passed: its CPU time over 5 s of its event loop.
        SilentDialogs dialogs;
        ViewerWindow viewer(dialogs, {"--watch", QString::fromLocal8Bit(argv[2])});
        viewer.resize(900, 700);
        viewer.show();
        QApplication::processEvents();
        viewer.findChild<QPushButton*>("cmdQuick")->click();
        const auto* ticker = viewer.findChild<QTimer*>("tmrInfo");
        const auto runEventsFor = [](int ms) {
            QEventLoop loop;
            QTimer::singleShot(ms, &loop, &QEventLoop::quit);
            loop.exec();
        };
        for (int i = 0; i < 1200 && ticker->isActive(); ++i)
            runEventsFor(100);
        const auto cpuMs = [] {
            rusage usage{};
            ::getrusage(RUSAGE_SELF, &usage);
            const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
            return ms(usage.ru_utime) + ms(usage.ru_stime);
        };
        const double before = cpuMs();
        runEventsFor(5000);
        std::printf("%.2f\n", ticker->isActive() ? 1e9 : cpuMs() - before);
        return 0;
    }
    // One command's row alone, for a profile: a main-window button clicked
    // after Clear (whose own time is not taken off here), the group window's
    // Display of the middle group, or the 3D window's redraw; the median of N runs.
    if (argc == 5 && std::string(argv[1]) == "--repeat") {
        SilentDialogs dialogs;
        dialogs.next = QString::fromLocal8Bit(argv[3]);
        ViewerWindow viewer(dialogs, {});
        viewer.resize(900, 700);
        viewer.show();
        QApplication::processEvents();
        viewer.findChild<QPushButton*>("cmdLoad")->click();
        std::function<void()> work;
        if (std::string(argv[2]) == "redraw-3d") {
            viewer.findChild<QPushButton*>("cmd3d")->click();
            auto* view = topLevel<View3DWindow>("frm3d");
            work = [view] {
                view->Clear();
                view->Draw();
            };
        } else if (std::string(argv[2]) == "cmdDisplay") {
            auto* clear = viewer.findChild<QPushButton*>("cmdClear");
            auto* display = middleGroupSelected(viewer)->findChild<QPushButton*>("cmdDisplay");
            work = [clear, display] {
                clear->click();
                display->click();
            };
        } else {
            auto* clear = viewer.findChild<QPushButton*>("cmdClear");
            auto* button = viewer.findChild<QPushButton*>(argv[2]);
            if (!button) {
                std::fprintf(stderr, "no button %s\n", argv[2]);
                return 2;
            }
            work = [clear, button] {
                clear->click();
                button->click();
            };
        }
        std::printf("%.2f\n", medianMs(argv[2], std::atoi(argv[4]), work));
        return 0;
    }
    const fs::path out = argc > 1 ? fs::path(argv[1]) : fs::path("build/bench");
    const fs::path data = out / "data";
    fs::create_directories(data);

    const auto generated = [&](const std::string& name, std::int64_t triangles, bool obj) {
        meshgen::SurfaceShape shape;
        shape.triangles = triangles;
        const fs::path msh = data / (name + ".msh");
        if (!fs::exists(msh)) {
            std::printf("generating %s\n", msh.c_str());
            meshgen::writeMesh(msh.string(), shape);
            if (obj)
                meshgen::writeObj((data / (name + ".obj")).string(), shape);
        }
        return msh.string();
    };
    const std::string file100k = generated("mesh-100k", 100000, false);
    const std::string file1m = generated("mesh-1m", 1000000, false);
    const std::string file5m = generated("mesh-5m", 5000000, true);
    const std::string file20m = generated("mesh-20m", 20000000, false);
    const std::string obj5m = (data / "mesh-5m.obj").string();
    const double mb5m = static_cast<double>(fs::file_size(file5m)) / 1e6;

    std::vector<Row> rows;
    const double wc5m =
        medianMs("wc -l", kRuns, [&] { (void)!std::system(("wc -l < '" + file5m + "' > /dev/null").c_str()); });
    const double floor5m = medianMs("block-read line count", kRuns, [&] {
        benchmark::DoNotOptimize(blockLineCount(file5m));
    });
    rows.push_back({"wc -l, 5M file", wc5m, "ms", "", 0, "", true});
    rows.push_back({"block-read line count, 5M file", floor5m, "ms", "wc -l", floor5m / wc5m, "<= 1.5x wc -l",
                    floor5m <= 1.5 * wc5m});

    double wireframe5m = 0;
    const std::pair<const char*, mesh::ReadMode> modes[] = {{"Points", mesh::ReadMode::Points},
                                                            {"Wireframe", mesh::ReadMode::Wireframe},
                                                            {"Skip", mesh::ReadMode::Skip},
                                                            {"Pass", mesh::ReadMode::Pass}};
    for (const auto& [name, mode] : modes) {
        std::int64_t parsedAhead = 0;
        const double ms = medianMs(std::string("reader, ") + name + " mode", kRuns, [&, mode = mode] {
            mesh::VertexTable table(100001);
            CountingSink sink(mode);
            mesh::MeshGroupReader reader(&table);
            reader.read(file5m, sink);
            parsedAhead += reader.parsedAhead();
        });
        // Points and Wireframe are parsed ahead, as the commands' reads are; or the rows say nothing.
        const bool ahead = mode == mesh::ReadMode::Points || mode == mesh::ReadMode::Wireframe;
        if (ahead && parsedAhead == 0)
            std::fprintf(stderr, "the 5M file was never parsed ahead in %s mode\n", name);
        if (mode == mesh::ReadMode::Wireframe)
            wireframe5m = ms;
        const bool judged = mode == mesh::ReadMode::Wireframe;
        rows.push_back({std::string("reader, ") + name + " mode, 5M file (" + std::to_string(int(mb5m / ms * 1000)) +
                            " MB/s)",
                        ms, "ms", "wc -l", ms / wc5m, judged ? "<= 2.5x wc -l" : "",
                        (!judged || ms <= 2.5 * wc5m) && (!ahead || parsedAhead > 0)});
        rows.push_back({std::string("  same, against the block-read floor"), ms, "ms", "block-read line count",
                        ms / floor5m, "", true});
        if (mode == mesh::ReadMode::Wireframe) {
            const double alone = medianMs("reader, Wireframe mode, parsed on one thread", kRuns, [&] {
                mesh::VertexTable table(100001);
                CountingSink sink(mode);
                mesh::MeshGroupReader reader(&table);
                reader.setParseAhead(mesh::MeshGroupReader::ReadAhead::Never);
                reader.read(file5m, sink);
            });
            rows.push_back({"  same, parsed on the reading thread alone (" + std::to_string(int(mb5m / alone * 1000)) +
                                " MB/s)",
                            alone, "ms", "wc -l", alone / wc5m, "", true});
        }
    }
    {
        int joined = 0;
        const double ms = medianMs("reader, Wireframe mode, both cores", kRuns, [&] {
            mesh::VertexTable table(100001);
            TwoPartCountingSink sink(mesh::ReadMode::Wireframe);
            mesh::MeshGroupReader(&table).read(file5m, sink);
            joined += sink.joined;
        });
        // Whether the file was read in two parts at all, or the row says nothing.
        if (joined == 0)
            std::fprintf(stderr, "the 5M file was never read in two parts\n");
        rows.push_back({"  the same read on both cores, as commands read (" + std::to_string(int(mb5m / ms * 1000)) +
                            " MB/s)",
                        ms, "ms", "wc -l", ms / wc5m, "", joined > 0});
    }
    const double tinyobj = medianMs("tinyobjloader", 3, [&] {
        tinyobj::ObjReader reader;
        reader.ParseFromFile(obj5m);
        benchmark::DoNotOptimize(reader.GetAttrib().vertices.size());
    });
    rows.push_back({"tinyobjloader, same geometry as OBJ", tinyobj, "ms", "our Wireframe read", tinyobj / wireframe5m,
                    ">= 10x our read", tinyobj >= 10 * wireframe5m});

#ifdef TESSARO_PYTHON_PATH
    // The Python package as a script uses it, each figure a process of its
    // own: against our reader, against its arrays' bytes, and against meshio
    // on the same mesh (as OBJ, which meshio reads and writes).
    {
        const auto python = [&](const std::string& what) {
            return childFigure("PYTHONPATH='" TESSARO_PYTHON_PATH "' /usr/bin/python3 '" TESSARO_PYTHON_BENCH "' " +
                                   what + " '" + file5m + "' '" + obj5m + "' 2>/dev/null",
                               what.c_str());
        };
        const double read = python("read");
        rows.push_back({"tessaro.read from Python, 5M file", read, "ms", "reader, Wireframe mode", read / wireframe5m,
                        "<= 1.2x", read <= 1.2 * wireframe5m});
        const double memory = python("memory");
        rows.push_back({"  its peak memory over the arrays' own bytes", memory, "x", "", 0, "<= 1.1x",
                        memory <= 1.1});
        const double meshioRead = python("meshio-read");
        rows.push_back({"meshio.read of the same mesh as OBJ", meshioRead, "ms", "tessaro.read", meshioRead / read,
                        ">= 10x", meshioRead >= 10 * read});
        const double write = python("write");
        rows.push_back({"tessaro.write from Python, 5M arrays", write, "ms", "", 0, "", true});
        const double meshioWrite = python("meshio-write");
        rows.push_back({"meshio.write of them as OBJ", meshioWrite, "ms", "tessaro.write", meshioWrite / write,
                        ">= 5x", meshioWrite >= 5 * write});
    }
#endif

    // Drawing: our clipped segments against a bare Bresenham loop on the same ends.
    {
        const int w = 600, h = 400;
        std::vector<std::uint32_t> pixels(std::size_t(w) * h);
        std::mt19937 random(7);
        std::uniform_real_distribution<double> along(0, w * 15.0), down(0, h * 15.0), step(-150, 150);
        std::vector<std::array<double, 4>> segments(2000000);
        for (auto& s : segments) {
            s[0] = along(random);
            s[1] = down(random);
            s[2] = std::clamp(s[0] + step(random), 0.0, w * 15.0 - 1);
            s[3] = std::clamp(s[1] + step(random), 0.0, h * 15.0 - 1);
        }
        const raster::PixelBuffer buffer{pixels.data(), w, h, w};
        // Each loop's picture is read afterwards, so its stores must all happen.
        const auto consume = [&] {
            std::uint32_t sum = 0;
            for (std::uint32_t p : pixels)
                sum += p;
            benchmark::DoNotOptimize(sum);
        };
        const double ours = medianMs("clipped segments", 5, [&] {
            std::fill(pixels.begin(), pixels.end(), 0u);
            for (const auto& s : segments)
                raster::drawSegment(buffer, s[0], s[1], s[2], s[3], 0xFF000000u);
            consume();
        });
        const double bare = medianMs("bare Bresenham loop", 5, [&] {
            std::fill(pixels.begin(), pixels.end(), 0u);
            for (const auto& s : segments) {
                int x0 = int(s[0] / 15), y0 = int(s[1] / 15);
                const int x1 = int(s[2] / 15), y1 = int(s[3] / 15);
                const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
                const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
                int err = dx + dy;
                for (;;) {
                    pixels[std::size_t(y0) * w + x0] = 0xFF000000u;
                    if (x0 == x1 && y0 == y1)
                        break;
                    const int e2 = 2 * err;
                    if (e2 >= dy) {
                        err += dy;
                        x0 += sx;
                    }
                    if (e2 <= dx) {
                        err += dx;
                        y0 += sy;
                    }
                }
            }
            consume();
        });
        rows.push_back({"2M clipped segments into a picture (" + std::to_string(ours / 2e6 * 1e6).substr(0, 4) +
                            " ns each)",
                        ours, "ms", "bare Bresenham loop", ours / bare, "<= 2x", ours <= 2 * bare});
    }

    // Far-out segments: the same chords across a picture, their ends a picture
    // width out or 10^25 of them, must cost about the same.
    {
        const int w = 600, h = 400;
        std::vector<std::uint32_t> pixels(std::size_t(w) * h);
        std::mt19937 random(5);
        std::uniform_real_distribution<double> along(0, w * 15.0), down(0, h * 15.0);
        std::vector<std::array<double, 4>> chords(200000);
        for (auto& c : chords)
            c = {along(random), down(random), along(random), down(random)};
        const raster::PixelBuffer buffer{pixels.data(), w, h, w};
        const auto drawn = [&](double reach) {
            return [&, reach] {
                std::fill(pixels.begin(), pixels.end(), 0u);
                for (const auto& c : chords) {
                    const double dx = c[2] - c[0], dy = c[3] - c[1];
                    raster::drawSegment(buffer, c[0] - dx * reach, c[1] - dy * reach, c[2] + dx * reach,
                                        c[3] + dy * reach, 0xFF000000u);
                }
                std::uint32_t sum = 0;
                for (std::uint32_t p : pixels)
                    sum += p;
                benchmark::DoNotOptimize(sum);
            };
        };
        const double near = medianMs("chords, ends a picture out", 5, drawn(1.0));
        const double far = medianMs("chords, ends 1e25 out", 5, drawn(1e25));
        rows.push_back({"200k chords across a picture, ends 1e25 picture widths out", far, "ms",
                        "ends one width out", far / near, "<= 2x", far <= 2 * near});
    }

    // Thumbnails as a file manager asks for them: fixed cost, the worst files.
    {
        const std::string render = TESSARO_RENDER;
        const fs::path cube = data / "cube.msh";
        std::ofstream(cube) << "GEOM 8 12\n-1 -1 -1\n-1 -1 1\n-1 1 -1\n-1 1 1\n1 -1 -1\n1 -1 1\n1 1 -1\n1 1 1\n"
                               "0 1 3\n0 2 3\n4 5 7\n4 6 7\n0 4 5\n0 1 5\n2 6 7\n2 3 7\n0 2 6\n0 4 6\n1 5 7\n1 3 7\n";
        const std::string icon = (data / "icon.png").string();
        const double fixed = medianMs("thumbnail of a cube, a process", 15, [&] {
            benchmark::DoNotOptimize(runProgram({render, "--thumbnail", "256", cube.string(), icon}).ms);
        });
        rows.push_back({"thumbnail of a 12-triangle mesh, start to PNG", fixed, "ms", "", 0, "<= 30 ms", fixed <= 30});

        // A thumbnail reads the whole file unless its 1.5 s run out: the 5M
        // surface must come out whole.
        {
            const double ms = medianMs("thumbnail 256, 5M", 3, [&] {
                benchmark::DoNotOptimize(runProgram({render, "--thumbnail", "256", file5m, icon}).ms);
            });
            std::ifstream made(icon, std::ios::binary);
            const std::string png((std::istreambuf_iterator<char>(made)), std::istreambuf_iterator<char>());
            const bool whole = png.find("Tessaro::Partial") == std::string::npos;
            rows.push_back({"thumbnail 256 of the 5M file, whole, start to PNG", ms, "ms", "", 0,
                            "whole, <= 2000 ms", whole && ms <= 2000});
        }

        // The strict budget: triangles from 1e30 out to a vertex never
        // written (at the origin), triangles each covering half the picture,
        // the same edge-on triangle over and over, and 10M groups of one
        // tiny triangle each.
        const auto worst = [&](const std::string& name, const std::string& group, std::uintmax_t bytes) {
            const fs::path file = data / (name + ".msh");
            if (!fs::exists(file)) {
                std::printf("generating %s\n", file.c_str());
                std::ofstream text(file);
                for (std::uintmax_t size = 0; size < bytes; size += group.size())
                    text << group;
            }
            return file.string();
        };
        const auto repeated = [](const std::string& head, const std::vector<std::string>& triangles) {
            std::string group = head;
            for (int i = 0; i < 32767; ++i)
                group += triangles[std::size_t(i) % triangles.size()];
            return group;
        };
        const std::uintmax_t mb66 = std::uintmax_t{66} << 20;
        const std::pair<const char*, std::string> files[] = {
            {"66 MB of triangles from 1e30 to a vertex never written",
             worst("worst-far",
                   repeated("GEOM 4 32767\n1e30 1e30 0\n1.0000001e30 1.0000002e30 0\n-1e30 1e30 5\n"
                            "1e30 -1e30 5\n",
                            {"0 5 1\n", "1 5 2\n", "2 3 5\n", "3 2 5\n"}),
                   mb66)},
            {"66 MB of triangles each over half the picture",
             worst("worst-cross",
                   repeated("GEOM 4 32767\n-1e30 -1e30 0\n1e30 1e30 0\n-1e30 1e30 3\n1e30 -1e30 -3\n",
                            {"0 1 2\n", "2 3 0\n", "1 3 0\n"}),
                   mb66)},
            {"66 MB of the same edge-on triangle", worst("worst-long", repeated("GEOM 2 32767\n-1 -1 0\n1 1 0\n",
                                                                               {"0 1 0\n"}),
                                                         mb66)},
            {"10M groups of one tiny triangle",
             worst("worst-groups", "GEOM 3 1\n0 0 0\n1 0 0\n0 1 0\n0 1 2\n", std::uintmax_t{350000000})},
        };
        for (const auto& [what, file] : files) {
            const double ms = medianMs(std::string("thumbnail, ") + what, 3, [&, file = file] {
                benchmark::DoNotOptimize(runProgram({render, "--thumbnail", "1024", file, icon}).ms);
            });
            rows.push_back({std::string("thumbnail 1024, ") + what, ms, "ms", "", 0, "<= 2000 ms", ms <= 2000});
            const double peak = childFigure(std::string(argv[0]) + " --peak-rss-of '" + render +
                                                "' --thumbnail 1024 '" + file + "' '" + icon + "'",
                                            "a thumbnail's memory");
            rows.push_back({"  its peak memory, the whole process", peak, "MB", "", 0, "<= 64 MB", peak <= 64});
        }
    }

    // Into .msh from the formats users bring, against the import library's
    // own import of the same file; each run a process of its own. The time
    // per million triangles at 20M against 1M shows that it grows linearly.
    {
        const std::string convert = TESSARO_CONVERT;
        const std::string made = (data / "converted.msh").string();
        std::map<std::string, double> perMillionAt1m;
        for (const auto& [size, msh, runs, millions] :
             {std::tuple{"1M", file1m, 3, 1}, std::tuple{"5M", file5m, 3, 5}, std::tuple{"20M", file20m, 3, 20}}) {
            for (const char* format : {"obj", "stl", "ply"}) {
                const std::string source = (data / (std::string("source-") + size + "." + format)).string();
                if (!fs::exists(source)) {
                    std::printf("generating %s\n", source.c_str());
                    runProgram({convert, msh, source});
                }
                const std::string what = std::string(format) + ", " + size;
                const double ours = medianMs("into .msh, " + what, runs, [&, source = source] {
                    benchmark::DoNotOptimize(runProgram({convert, source, made}).ms);
                });
                const double peak = childFigure(std::string(argv[0]) + " --peak-rss-of '" + convert + "' '" +
                                                    source + "' '" + made + "'",
                                                "the conversion's memory");
                if (millions == 20) {
                    const double growth = ours / millions / perMillionAt1m[format];
                    rows.push_back({"into .msh from " + std::string(format) + ", 20M triangles", ours, "ms",
                                    "per triangle at 1M", growth, "<= 1.3x", growth <= 1.3});
                    rows.push_back({"  its peak memory, every process", peak, "MB", "", 0, "", true});
                    continue;
                }
                if (millions == 1)
                    perMillionAt1m[format] = ours;
                const double library = medianMs("library's import, " + what, runs, [&, source = source] {
                    benchmark::DoNotOptimize(runProgram({TESSARO_LIBRARY_IMPORT, source}).ms);
                });
                rows.push_back({"into .msh from " + std::string(format) + ", " + size + " triangles", ours, "ms",
                                "library's own import", ours / library, "<= 1.0x", ours <= library});
                const double libraryPeak = childFigure(std::string(argv[0]) + " --peak-rss-of '" +
                                                           TESSARO_LIBRARY_IMPORT + "' '" + source + "'",
                                                       "the library's memory");
                rows.push_back({"  its peak memory, every process", peak, "MB", "library's own import",
                                peak / libraryPeak, "<= 1.0x", peak <= libraryPeak});
            }
        }
        fs::remove(made);
    }

    // End to end through the real windows.
    SilentDialogs dialogs;
    ViewerWindow viewer(dialogs, {QString::fromStdString(file1m)});
    viewer.resize(900, 700);
    viewer.show();
    QApplication::processEvents();
    auto* clear = viewer.findChild<QPushButton*>("cmdClear");
    const auto command = [&](const char* name) {
        auto* button = viewer.findChild<QPushButton*>(name);
        return [clear, button] {
            clear->click();
            button->click();
        };
    };
    const auto load = [&](const std::string& file) {
        dialogs.next = QString::fromStdString(file);
        viewer.findChild<QPushButton*>("cmdLoad")->click();
    };
    // Clear is part of every measured click; its own time is taken off.
    const double clearOnly = medianMs("Clear", kRuns, [&] { clear->click(); });
    const auto clicked = [&](const char* name, const std::string& file) {
        return medianMs(std::string(name) + ", " + file, kRuns, command(name)) - clearOnly;
    };

    // Click to picture on the screen: the command ends by repainting its panels.
    load(file5m);
    const double quick5m = clicked("cmdQuick", "5M");
    const double show5m = clicked("cmdShow", "5M");
    rows.push_back({"Quick draw, 5M triangles, click to picture", quick5m, "ms", "wc -l", quick5m / wc5m,
                    "<= 4x wc -l", quick5m <= 4 * wc5m});
    rows.push_back({"Show, 5M file, click to picture", show5m, "ms", "wc -l", show5m / wc5m, "", true});
    {
        const std::string picture = (data / "mesh-5m.png").string();
        const double render5m = medianMs("tessaro-render, 5M", kRuns, [&] {
            benchmark::DoNotOptimize(runProgram({TESSARO_RENDER, file5m, picture}).ms);
        });
        fs::remove(picture);
        rows.push_back({"tessaro-render of the 5M file, start to PNG", render5m, "ms", "Quick draw", render5m / quick5m,
                        "<= 1.2x", render5m <= 1.2 * quick5m});
    }
    auto* groups = middleGroupSelected(viewer);
    auto* display = groups->findChild<QPushButton*>("cmdDisplay");
    const double display5m = medianMs("cmdDisplay, 5M", kRuns, [&] {
        clear->click();
        display->click();
    }) - clearOnly;
    rows.push_back({"Display of the middle group, 5M file, click to picture", display5m, "ms", "wc -l",
                    display5m / wc5m, "", true});

    // Scaling: Quick draw's time per million triangles and its memory at three sizes.
    double perMillion1m = 0;
    for (const auto& [file, millions] : {std::pair{file1m, 1}, std::pair{file5m, 5}, std::pair{file20m, 20}}) {
        const std::string size = std::to_string(millions) + "M";
        load(file);
        const double perMillion = (millions == 5 ? quick5m : clicked("cmdQuick", size)) / millions;
        if (millions == 1)
            perMillion1m = perMillion;
        const bool judged = millions != 1;
        rows.push_back({"Quick draw per million triangles, " + size + " file", perMillion, "ms",
                        judged ? "same at 1M" : "", judged ? perMillion / perMillion1m : 0,
                        judged ? "<= 1.25x" : "", !judged || perMillion <= 1.25 * perMillion1m});
        // Each in a fresh process, so the baseline holds none of a command's
        // buffers and the allocator has no freed memory to hand back to it.
        double peak = 0;
        for (const char* name : {"cmdQuick", "cmdShow"})
            peak = std::max(peak, childFigure(std::string(argv[0]) + " --peak-of " + name + " '" + file + "'", name));
        rows.push_back({"peak memory above the idle viewer, Quick draw and Show, " + size, peak, "MB", "", 0,
                        "<= 16 MB", peak <= 16});
    }
    load(file1m);

    viewer.findChild<QPushButton*>("cmd3d")->click();
    auto* view = topLevel<View3DWindow>("frm3d");
    const double redraw1m = medianMs("3D redraw, 1M", kRuns, [&] {
        view->Clear();
        view->Draw();
    });
    dialogs.next = QString::fromStdString(file100k);
    viewer.findChild<QPushButton*>("cmdLoad")->click();
    const double redraw100k = medianMs("3D redraw, 100k", kRuns, [&] {
        view->Clear();
        view->Draw();
    });
    rows.push_back({"3D redraw, 100k triangles", redraw100k, "ms", "", 0, "", true});
    rows.push_back({"3D redraw, 1M triangles", redraw1m, "ms", "", 0, "<= 20 ms", redraw1m <= 20});

    // Repeated work: memory must not grow from round to round.
    load(file1m);
    groups->findChild<QPushButton*>("cmdGetList")->click();
    auto* list = groups->findChild<QListView*>("lstGroups");
    list->selectionModel()->select(list->model()->index(0, 0), QItemSelectionModel::ClearAndSelect);
    std::vector<std::int64_t> rss;
    for (int round = 0; round < 20; ++round) {
        command("cmdShow")();
        command("cmdQuick")();
        groups->findChild<QPushButton*>("cmdDisplay")->click();
        view->findChild<QSlider*>("Slider1")->setValue(round % 2);
        QApplication::processEvents();
        rss.push_back(memoryKb("VmRSS:"));
    }
    const double growth = (rss.back() - rss.front()) / 1024.0;
    rows.push_back({"memory growth over 20 rounds of every command, 1M", growth, "MB", "", 0, "<= 1 MB", growth <= 1});

    // Get list over ten million headers: the list keeps the first entries only,
    // so its time is the read's and its memory bounded.
    const fs::path headers = data / "headers-10m.msh";
    if (!fs::exists(headers)) {
        std::printf("generating %s\n", headers.c_str());
        std::ofstream text(headers);
        for (int i = 0; i < 10000000; ++i)
            text << "GEOM 0 0;group " << i << "\n";
    }
    dialogs.next = QString::fromStdString(headers.string());
    viewer.findChild<QPushButton*>("cmdLoad")->click();
    auto* getList = groups->findChild<QPushButton*>("cmdGetList");
    const double listing = medianMs("cmdGetList, 10M headers", 3, [&] { getList->click(); });
    const int listed = list->model()->rowCount();
    rows.push_back({"Get list, 10M headers (" + std::to_string(listed) + " listed)", listing, "ms", "", 0, "", true});
    {
        const double mb =
            childFigure(std::string(argv[0]) + " --peak-of cmdGetList '" + headers.string() + "'", "Get list");
        rows.push_back({"peak memory above baseline, Get list of 10M headers", mb, "MB", "", 0, "<= 300 MB",
                        mb <= 300});
    }

    // .msh out to PLY streams: memory stays flat whatever the file's size.
    {
        const std::string ply = (data / "mesh-5m.ply").string();
        const double mb = childFigure(std::string(argv[0]) + " --peak-of-convert '" + file5m + "' '" + ply + "'",
                                      "the conversion");
        fs::remove(ply);
        rows.push_back({"peak memory above baseline, .msh to PLY of 5M triangles", mb, "MB", "", 0, "<= 16 MB",
                        mb <= 16});
    }

    // Following a file costs nothing while it does not change.
    {
        const double ms =
            childFigure(std::string(argv[0]) + " --idle-cpu-of-watch '" + file1m + "'", "idle CPU while following");
        rows.push_back({"CPU over 5 s following an unchanged file (--watch), idle", ms, "ms", "", 0, "<= 25 ms",
                        ms <= 25});
    }

    // The table and the JSON file.
    std::printf("\n%-62s %10s  %-24s %7s  %s\n", "figure", "value", "compared with", "ratio", "target");
    bool allMet = true;
    for (const Row& r : rows) {
        std::printf("%-62s %7.1f %-2s  %-24s %7s  %s%s\n", r.name.c_str(), r.value, r.unit.c_str(),
                    r.comparedWith.c_str(), r.ratio > 0 ? (std::to_string(r.ratio).substr(0, 5) + "x").c_str() : "",
                    r.target.c_str(), r.target.empty() ? "" : (r.met ? "  met" : "  MISSED"));
        allMet = allMet && r.met;
    }
    std::ostringstream json;
    json << "{\n  \"file_5m_mb\": " << mb5m << ",\n  \"figures\": [\n";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        json << "    {\"name\": \"" << jsonEscape(r.name) << "\", \"value\": " << r.value << ", \"unit\": \""
             << r.unit << "\", \"compared_with\": \"" << jsonEscape(r.comparedWith) << "\", \"ratio\": " << r.ratio
             << ", \"target\": \"" << jsonEscape(r.target) << "\", \"met\": " << (r.met ? "true" : "false") << "}"
             << (i + 1 < rows.size() ? "," : "") << "\n";
    }
    json << "  ],\n  \"measurements_ms\": [\n";
    for (auto it = measurements.begin(); it != measurements.end(); ++it) {
        const Statistics& m = it->second;
        json << "    {\"name\": \"" << jsonEscape(it->first) << "\", \"median\": " << m.median << ", \"mean\": " << m.mean
             << ", \"stddev\": " << m.stddev << ", \"repetitions\": " << m.repetitions << "}"
             << (std::next(it) != measurements.end() ? "," : "") << "\n";
    }
    json << "  ]\n}\n";
    std::ofstream(out / "results.json") << json.str();
    std::printf("\nwritten %s\n", (out / "results.json").c_str());
    viewer.close();
    return allMet ? 0 : 1;
}
