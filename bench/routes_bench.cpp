// One relation whose line runs through N bend points (10,000, 30,000 and
// 100,000), from a box at the top left to one at the bottom left, to and fro
// across about a hundred pages: the stages a user's diagram goes through,
// each timed on its own.  "save" writes the design in the working text
// format; "read" reads that file and builds its document; "collect" walks
// the whole route from its source; "cut" cuts it by a page break at the
// third bend, so that nearly the whole route lies on the destination side;
// "pagewright" prints the file as a whole program; "join" removes that cut
// again, "yank" deletes it by yanking the destination back to the cut
// (which deletes every bend of the joined line) and "layout" lays out the
// entire line from its source.  The time per bend stays the same across
// the sizes when a stage is linear in the route.
//
// Run by hand: build/bench/routes_bench.  The files are written below a
// temporary directory that is removed at the end.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "core/VellInterface.h"
#include "diagram/LocalLayout.h"
#include "diagram/PageBreaks.h"
#include "tests/support/LargeDiagram.h"

namespace {

std::string &workDir() {
  static std::string dir;
  return dir;
}

std::string fileOf(const std::string &design) { return workDir() + "/db/" + design + ".vell"; }

// The design of N bends, made and saved once per size.
VellDesign *routeDesign(int bends) {
  static std::map<int, VellDesign *> designs;
  VellDesign *&design = designs[bends];
  if (design) return design;
  const std::string name = "route" + std::to_string(bends);
  design = VELL.newDesign(name.c_str());
  velltest::DiagramBuilder builder(design);
  EntityBox *whole = builder.entity(builder.entityDef("whole"), 100, 100);
  EntityBox *piece = builder.entity(builder.entityDef("piece"), 100, 200 + 90 * (bends / 1000));
  std::vector<velltest::Bend> points;
  for (int i = 0; i < bends; ++i) {
    const int leg = i / 1000, step = leg % 2 == 0 ? i % 1000 : 999 - i % 1000;
    points.push_back({300.0 + 9 * step, 200.0 + 90 * leg});
  }
  builder.attribute("part", builder.entityType("piece"), {whole, BOTTOM, 0.5}, points,
                    {piece, TOP, 0.5});
  VELL.setFormatName("vell_r3.0", design);
  if (!VELL.saveDesign(design)) {
    std::fprintf(stderr, "could not write the design %s\n", name.c_str());
    std::exit(1);
  }
  return design;
}

// A fresh copy of the size's file read and built; a new name each time, so
// that the read is not answered from memory.
Workspace *readCopy(int bends) {
  static int copies = 0;
  VellDesign *source = routeDesign(bends);
  const std::string name = "copy" + std::to_string(++copies);
  const std::string command = "cp '" + fileOf(source->name()) + "' '" + fileOf(name) + "'";
  if (std::system(command.c_str()) != 0) std::exit(1);
  VellDesign *design = VELL.findDesign(name.c_str());
  if (!design || !design->root()) {
    std::fprintf(stderr, "could not read %s\n", name.c_str());
    std::exit(1);
  }
  Workspace *document = static_cast<Workspace *>(design->root());
  document->buildDiagram(nullptr);
  return document;
}

EdgePoint *sourceOf(Workspace *document) {
  ListOfGraphic *objects = document->objects();
  for (uint32_t i = 0; i < objects->count(); ++i) {
    Graphic *graphic = objects->get(int(i));
    if (graphic && graphic->isEdgePoint() && !graphic->isEndPoint()) {
      return static_cast<EdgePoint *>(graphic);
    }
  }
  std::exit(1);
}

// Cuts the route at its third bend; answers the reference at the cut.
PageRefOther *cutAtThirdBend(Workspace *document) {
  Point *bend = sourceOf(document)->neighbor();
  for (int i = 0; i < 2; ++i) bend = static_cast<SingleTack *>(bend)->neighbor2();
  if (addPageBreak(static_cast<SingleTack *>(bend), nullptr) != 1) std::exit(1);
  ListOfGraphic *objects = document->objects();
  for (uint32_t i = 0; i < objects->count(); ++i) {
    Graphic *graphic = objects->get(int(i));
    if (graphic && graphic->isPageRefOther()) return static_cast<PageRefOther *>(graphic);
  }
  std::exit(1);
}

void perBend(benchmark::State &state) {
  state.counters["bends"] = double(state.range(0));
  // The time of one iteration over the bends.
  state.counters["per_bend"] =
      benchmark::Counter(double(state.iterations()) * double(state.range(0)),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Save(benchmark::State &state) {
  VellDesign *design = routeDesign(int(state.range(0)));
  for (auto _ : state) {
    if (!VELL.saveDesign(design)) std::exit(1);
  }
  perBend(state);
}

void BM_Read(benchmark::State &state) {
  routeDesign(int(state.range(0)));
  for (auto _ : state) {
    Workspace *document = readCopy(int(state.range(0)));
    benchmark::DoNotOptimize(document);
    state.PauseTiming();
    VELL.deleteDesign(document->design());
    state.ResumeTiming();
  }
  perBend(state);
}

void BM_Collect(benchmark::State &state) {
  Workspace *document = readCopy(int(state.range(0)));
  EdgePoint *start = sourceOf(document);
  for (auto _ : state) {
    ListOfPoint route;
    start->collectRoute(&route);
    if (route.count() != uint32_t(state.range(0) + 2)) std::exit(1);
  }
  perBend(state);
}

void BM_Cut(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    Workspace *document = readCopy(int(state.range(0)));
    Point *bend = sourceOf(document)->neighbor();
    for (int i = 0; i < 2; ++i) bend = static_cast<SingleTack *>(bend)->neighbor2();
    state.ResumeTiming();
    if (addPageBreak(static_cast<SingleTack *>(bend), nullptr) != 1) std::exit(1);
    state.PauseTiming();
    VELL.deleteDesign(document->design());
    state.ResumeTiming();
  }
  perBend(state);
}

void BM_Join(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    Workspace *document = readCopy(int(state.range(0)));
    PageRefOther *other = cutAtThirdBend(document);
    state.ResumeTiming();
    removePageBreak(other, nullptr);
    state.PauseTiming();
    VELL.deleteDesign(document->design());
    state.ResumeTiming();
  }
  perBend(state);
}

void BM_Yank(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    Workspace *document = readCopy(int(state.range(0)));
    PageRefOther *other = cutAtThirdBend(document);
    state.ResumeTiming();
    deleteAndYank(other, nullptr);
    state.PauseTiming();
    VELL.deleteDesign(document->design());
    state.ResumeTiming();
  }
  perBend(state);
}

void BM_Layout(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    Workspace *document = readCopy(int(state.range(0)));
    EdgePoint *start = sourceOf(document);
    state.ResumeTiming();
    layOutLine(start, kEntireLine, nullptr);
    state.PauseTiming();
    VELL.deleteDesign(document->design());
    state.ResumeTiming();
  }
  perBend(state);
}

void BM_Pagewright(benchmark::State &state) {
  VellDesign *design = routeDesign(int(state.range(0)));
  const std::string output = workDir() + "/" + design->name() + ".ps";
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child < 0) std::exit(1);
    if (child == 0) {
      if (!std::freopen("/dev/null", "w", stdout)) _exit(97);
      execl(VELL_PAGEWRIGHT, VELL_PAGEWRIGHT, "-f", output.c_str(), design->name(),
            static_cast<char *>(nullptr));
      _exit(98);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status)) {
      std::fprintf(stderr, "pagewright failed on %s\n", design->name());
      std::exit(1);
    }
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  perBend(state);
}

#define ROUTE_SIZES ->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_Save) ROUTE_SIZES->Iterations(3);
BENCHMARK(BM_Read) ROUTE_SIZES->Iterations(3);
BENCHMARK(BM_Collect) ROUTE_SIZES->Iterations(10);
BENCHMARK(BM_Cut) ROUTE_SIZES->Iterations(3);
BENCHMARK(BM_Pagewright) ROUTE_SIZES->Iterations(3)->UseManualTime();
// The three edits of a whole line, from smaller sizes on: before they were
// linear, 10,000 bends took seconds.
#define EDIT_SIZES ->Arg(3000) ROUTE_SIZES
BENCHMARK(BM_Join) EDIT_SIZES->Iterations(3);
BENCHMARK(BM_Yank) EDIT_SIZES->Iterations(3);
BENCHMARK(BM_Layout) EDIT_SIZES->Iterations(3);

}  // namespace

// The designs, the schema files and the documents go to a temporary
// directory, which is both the working directory and the search path.
int main(int argc, char **argv) {
  char pattern[] = "/tmp/vell-routes-bench-XXXXXX";
  const char *dir = mkdtemp(pattern);
  if (!dir || chdir(dir) != 0) return 1;
  workDir() = dir;
  if (std::system("mkdir db") != 0) return 1;
  setenv("VELL_DB", (std::string(dir) + "/db").c_str(), 1);
  setenv("VELL_SYSTEM_DB", (std::string(dir) + "/db").c_str(), 1);
  setenv("VELL", VELL_BENCH_ROOT_DIR, 1);
  setenv("VELL_AFM", VELL_BENCH_AFM_DIR, 1);
  VELL.quiet(true);
  VELL.initialize();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::string remove = std::string("rm -rf '") + dir + "'";
  return std::system(remove.c_str()) == 0 ? 0 : 1;
}
