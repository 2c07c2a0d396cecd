// Both converters timed as whole programs on large synthetic diagrams: a
// diagram of 5,000 boxes of mixed kinds, 10,000 relations with bend points
// and about 200 pages (1x) is made through the schema classes, written as a
// design file in the working text format, and each converter is run on it
// in a child process with its document going to a file.  The same at 2x and
// 4x shows whether the time grows with the number of graphics alone; the
// counters give the size and the time per thousand graphics.
//
// Run by hand: build/bench/converters_bench (add --benchmark_repetitions=3
// for spread).  The files are written below a temporary directory that is
// removed at the end, unless VELL_BENCH_KEEP is set: then its name is
// printed, for profiling a converter on the same files.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "core/VellInterface.h"
#include "tests/support/LargeDiagram.h"

namespace {

// One diagram file per scale, made on first use.
struct LargeFile {
  std::string name;
  velltest::LargeDiagramCounts counts;
  long graphics = 0;  // the Workspace's objects: boxes, points and relations
  double makeSeconds = 0;
};

std::string &workDir() {
  static std::string dir;
  return dir;
}

const LargeFile &largeFile(int scale) {
  static std::map<int, LargeFile> files;
  auto found = files.find(scale);
  if (found != files.end()) return found->second;
  LargeFile &file = files[scale];
  file.name = "large" + std::to_string(scale) + "x";
  auto start = std::chrono::steady_clock::now();
  VellDesign *design = VELL.newDesign(file.name.c_str());
  velltest::DiagramBuilder builder(design);
  velltest::LargeDiagramShape shape;
  shape.pages = 200 * scale;
  shape.columns = 20;
  file.counts = velltest::buildLargeDiagram(builder, shape);
  file.graphics = long(builder.workspace()->objects()->count());
  VELL.setFormatName("vell_r3.0", design);
  if (!VELL.saveDesign(design)) {
    std::fprintf(stderr, "could not write the design %s\n", file.name.c_str());
    std::exit(1);
  }
  file.makeSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return file;
}

struct Timing {
  double seconds = 0;     // wall clock from fork to exit
  double cpuSeconds = 0;  // user and system time of the child
  long outputBytes = 0;
};

// Runs the program on the design with the document going to `output`;
// ends the benchmark on any failure.
Timing runConverter(const char *program, const std::string &design, const std::string &output) {
  Timing timing;
  auto start = std::chrono::steady_clock::now();
  pid_t child = fork();
  if (child < 0) std::exit(1);
  if (child == 0) {
    if (!std::freopen("/dev/null", "w", stdout)) _exit(97);
    execl(program, program, "-f", output.c_str(), design.c_str(), static_cast<char *>(nullptr));
    _exit(98);
  }
  int status = 0;
  struct rusage usage {};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status)) {
    std::fprintf(stderr, "%s failed on %s\n", program, design.c_str());
    std::exit(1);
  }
  timing.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  timing.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  struct stat info {};
  if (stat(output.c_str(), &info) == 0) timing.outputBytes = long(info.st_size);
  return timing;
}

void BM_Converter(benchmark::State &state, const char *program, const char *suffix) {
  const int scale = int(state.range(0));
  const LargeFile &file = largeFile(scale);
  const std::string output = workDir() + "/" + file.name + suffix;
  Timing last;
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    last = runConverter(program, file.name, output);
    cpu += last.cpuSeconds;
    wall += last.seconds;
    state.SetIterationTime(last.seconds);
  }
  const double runs = double(state.iterations());
  state.counters["boxes"] = file.counts.boxes;
  state.counters["relations"] = file.counts.relations;
  state.counters["pages"] = file.counts.pages;
  state.counters["graphics"] = double(file.graphics);
  state.counters["out_MB"] = double(last.outputBytes) / 1e6;
  state.counters["cpu_s"] = cpu / runs;
  // Constant across the scales when the time is linear in the graphics.
  state.counters["ms_per_1000_graphics"] = 1e3 * wall / runs / (double(file.graphics) / 1e3);
  state.counters["make_s"] = file.makeSeconds;
}

BENCHMARK_CAPTURE(BM_Converter, pagewright, VELL_PAGEWRIGHT, ".ps")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Converter, penwright, VELL_PENWRIGHT, ".hpgl")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

// The designs, the schema files and the documents go to a temporary
// directory, which is both the working directory and the search path of the
// converters.
int main(int argc, char **argv) {
  char pattern[] = "/tmp/vell-converters-bench-XXXXXX";
  const char *dir = mkdtemp(pattern);
  if (!dir || chdir(dir) != 0) return 1;
  workDir() = dir;
  setenv("VELL_DB", dir, 1);
  setenv("VELL_SYSTEM_DB", dir, 1);
  setenv("VELL", VELL_BENCH_ROOT_DIR, 1);
  setenv("VELL_AFM", VELL_BENCH_AFM_DIR, 1);
  VELL.quiet(true);
  VELL.initialize();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (std::getenv("VELL_BENCH_KEEP")) {
    std::printf("The diagrams are kept in %s\n", dir);
    return 0;
  }
  std::string remove = std::string("rm -rf '") + dir + "'";
  return std::system(remove.c_str()) == 0 ? 0 : 1;
}
