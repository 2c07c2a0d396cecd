// Both converters timed as whole programs on large synthetic diagrams: a
// diagram of 5,000 boxes of mixed kinds, 10,000 relations with bend points
// and about 200 pages (1x) is made through the schema classes, written as a
// design file in the working text format, and each converter is run on it
// in a child process with its document going to a file.  The same at 2x and
// 4x shows whether the time grows with the number of graphics alone; the
// counters give the size and the time per thousand graphics.
//
// Side by side with Graphviz: the same boxes at their positions and every
// relation as a labelled straight line, written as a DOT file and drawn by
// `neato -n2 -Tps` (what a user would otherwise print a given layout with),
// timed in turn with both converters on the 1x diagram, run after run; the
// counters give the median times and the median of the paired ratios, with
// the load average around the runs.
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

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "core/VellInterface.h"
#include "diagram/Workspace.h"
#include "tests/support/LargeDiagram.h"

namespace {

// One diagram file per scale, made on first use.
struct LargeFile {
  std::string name;
  std::string dot;  // the same content for neato
  velltest::LargeDiagramCounts counts;
  long graphics = 0;  // the Workspace's objects: boxes, points and relations
  double makeSeconds = 0;
};

// Text as a DOT string: quotes and backslashes escaped.
std::string dotString(const std::string &text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

// The diagram for neato -n2: a node of the box's size at the box's centre
// for every box (in points at the document's scale, y upwards, as the
// converters print it), and a labelled straight edge from each source box
// of a relation to each of its destination boxes.
void writeDot(Workspace *w, const std::string &path) {
  const double scale = w->fontsize() / 10.0;
  std::FILE *out = std::fopen(path.c_str(), "w");
  if (!out) {
    std::fprintf(stderr, "could not write %s\n", path.c_str());
    std::exit(1);
  }
  std::fprintf(out,
               "digraph diagram {\n"
               "  graph [splines=line, outputorder=edgesfirst];\n"
               "  node [shape=box, fixedsize=true, fontname=Helvetica, fontsize=10];\n"
               "  edge [arrowhead=none, fontname=Helvetica, fontsize=10];\n");
  std::map<Box *, int> numbers;
  ListOfGraphic *objects = w->objects();
  for (uint32_t i = 0; i < objects->count(); ++i) {
    Graphic *graphic = objects->get(int(i));
    if (!graphic || !graphic->isBox()) continue;
    Box *box = static_cast<Box *>(graphic);
    const int n = int(numbers.size());
    numbers[box] = n;
    std::fprintf(out, "  n%d [label=%s, pos=\"%.2f,%.2f\", width=%.4f, height=%.4f];\n", n,
                 dotString(box->label()).c_str(), (box->xloc() + box->width() / 2) * scale,
                 -(box->yloc() + box->height() / 2) * scale, box->width() * scale / 72,
                 box->height() * scale / 72);
  }
  auto boxesOf = [](ListOfConnection *connections) {
    std::vector<Box *> boxes;
    for (uint32_t i = 0; connections && i < connections->count(); ++i) {
      Connection *connection = connections->get(int(i));
      EdgePoint *edge = connection ? connection->edge_point() : nullptr;
      if (edge && edge->the_box()) boxes.push_back(edge->the_box());
    }
    return boxes;
  };
  for (uint32_t i = 0; i < objects->count(); ++i) {
    Graphic *graphic = objects->get(int(i));
    Relation *relation = dynamic_cast<Relation *>(graphic);
    if (!relation) continue;
    std::string label = relation->label();
    if (label.empty()) label = "inherits";
    for (Box *from : boxesOf(relation->source())) {
      for (Box *to : boxesOf(relation->destination())) {
        if (!numbers.count(from) || !numbers.count(to)) continue;
        std::fprintf(out, "  n%d -> n%d [label=%s];\n", numbers[from], numbers[to],
                     dotString(label).c_str());
      }
    }
  }
  std::fputs("}\n", out);
  if (std::fclose(out) != 0) {
    std::fprintf(stderr, "could not write %s\n", path.c_str());
    std::exit(1);
  }
}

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
  // The page references name their pages once the document is built; the
  // design is saved already, so building it here changes no file.
  builder.workspace()->buildDiagram(nullptr);
  file.dot = file.name + ".dot";
  writeDot(builder.workspace(), file.dot);
  file.makeSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return file;
}

struct Timing {
  double seconds = 0;     // wall clock from fork to exit
  double cpuSeconds = 0;  // user and system time of the child
  long outputBytes = 0;
};

// Runs the program (searched along PATH) with the arguments, its standard
// output going to /dev/null; `output` is the file it writes.  Ends the
// benchmark on any failure.
Timing runProgram(const std::vector<std::string> &arguments, const std::string &output) {
  std::vector<char *> argv;
  for (const std::string &argument : arguments)
    argv.push_back(const_cast<char *>(argument.c_str()));
  argv.push_back(nullptr);
  Timing timing;
  auto start = std::chrono::steady_clock::now();
  pid_t child = fork();
  if (child < 0) std::exit(1);
  if (child == 0) {
    if (!std::freopen("/dev/null", "w", stdout)) _exit(97);
    execvp(argv[0], argv.data());
    _exit(98);
  }
  int status = 0;
  struct rusage usage {};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status)) {
    std::fprintf(stderr, "%s failed%s\n", argv[0],
                 WIFEXITED(status) && WEXITSTATUS(status) == 98 ? " to start" : "");
    std::exit(1);
  }
  timing.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  timing.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  struct stat info {};
  if (stat(output.c_str(), &info) == 0) timing.outputBytes = long(info.st_size);
  return timing;
}

// Runs the converter on the design with the document going to `output`.
Timing runConverter(const char *program, const std::string &design, const std::string &output) {
  return runProgram({program, "-f", output, design}, output);
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double loadAverage() {
  double load[1] = {0};
  return getloadavg(load, 1) == 1 ? load[0] : -1;
}

// neato, pagewright and penwright in turn on the same content, once per
// iteration, so that a change in the machine's load falls on all three.
void BM_SideBySideWithNeato(benchmark::State &state) {
  const LargeFile &file = largeFile(1);
  const std::string dir = workDir() + "/";
  std::vector<double> neato, ps, hp, perPs, perHp;
  const double loadBefore = loadAverage();
  for (auto _ : state) {
    const double n =
        runProgram({"neato", "-n2", "-Tps", "-o", dir + "neato.ps", file.dot}, dir + "neato.ps")
            .seconds;
    const double p = runConverter(VELL_PAGEWRIGHT, file.name, dir + "side.ps").seconds;
    const double h = runConverter(VELL_PENWRIGHT, file.name, dir + "side.hpgl").seconds;
    neato.push_back(n);
    ps.push_back(p);
    hp.push_back(h);
    perPs.push_back(n / p);
    perHp.push_back(n / h);
    state.SetIterationTime(n + p + h);
  }
  state.counters["neato_s"] = median(neato);
  state.counters["pagewright_s"] = median(ps);
  state.counters["penwright_s"] = median(hp);
  state.counters["neato_per_pagewright"] = median(perPs);
  state.counters["neato_per_penwright"] = median(perHp);
  state.counters["load_before"] = loadBefore;
  state.counters["load_after"] = loadAverage();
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

BENCHMARK(BM_SideBySideWithNeato)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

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
