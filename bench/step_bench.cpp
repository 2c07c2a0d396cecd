// Speed of the ISO 10303-21 exchange-file path.  The lexer runs over a real
// AP214 file from Debian's freecad-common (scripts/setup installs it), once
// through a stream as IOSTEP reads and once from memory; the read takes a
// diagram of 5,000 boxes and 10,000 relations (the converters' large
// diagram) written as an exchange file and reads it whole through IOSTEP.
// The byte counters give MB/s of file.
//
// Run by hand: build/bench/step_bench (add --benchmark_repetitions=5 for
// spread).  "--step-file=PATH" lexes another exchange file instead.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/VellDesign.h"
#include "core/VellInterface.h"
#include "exchange/IOHandlers.h"
#include "exchange/StepLexer.h"
#include "tests/support/LargeDiagram.h"

namespace {

std::string &stepFile() {
  static std::string path = "/usr/share/freecad/Mod/Idf/Idflibs/TSM_104_01_L_DV_A.stp";
  return path;
}

std::string slurp(const std::string &path) {
  std::string text;
  FILE *file = std::fopen(path.c_str(), "rb");
  if (!file) return text;
  char block[65536];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, file)) > 0) text.append(block, n);
  std::fclose(file);
  return text;
}

const std::string &realFile() {
  static std::string text = slurp(stepFile());
  return text;
}

// Lexes to the end of the file; answers the number of tokens.
long lexAll(StepLexer &lexer) {
  long tokens = 0;
  while (lexer.next() != StepLexer::kEndOfFile) ++tokens;
  lexer.finish();
  return tokens;
}

std::string &workDir() {
  static std::string dir;
  return dir;
}

void BM_LexStream(benchmark::State &state) {
  long tokens = 0;
  for (auto _ : state) {
    FILE *file = std::fopen(stepFile().c_str(), "rb");
    if (!file) {
      state.SkipWithError("cannot open the exchange file");
      return;
    }
    StepLexer lexer;
    lexer.open(file);
    tokens = lexAll(lexer);
    std::fclose(file);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(realFile().size()));
  state.counters["tokens"] = double(tokens);
  state.counters["file_MB"] = double(realFile().size()) / 1e6;
}

void BM_LexMemory(benchmark::State &state) {
  const std::string &text = realFile();
  long tokens = 0;
  for (auto _ : state) {
    StepLexer lexer;
    lexer.open(text.data(), text.size());
    tokens = lexAll(lexer);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  state.counters["tokens"] = double(tokens);
}

// The large diagram written once as an exchange file in the database
// directory; answers its path (empty when the write failed).
const std::string &largeDiagramFile() {
  static std::string path;
  if (!path.empty()) return path;
  VellDesign *design = VELL.newDesign("stepbench");
  velltest::DiagramBuilder builder(design);
  velltest::buildLargeDiagram(builder, velltest::LargeDiagramShape());
  // Saved as a user saves it, so that the file names the schemas.
  VELL.setFormatName("step", design);
  std::string candidate = workDir() + "/stepbench.stp";
  if (VELL.saveDesign(design) && access(candidate.c_str(), R_OK) == 0) path = candidate;
  return path;
}

void BM_ReadLargeDiagram(benchmark::State &state) {
  const std::string &path = largeDiagramFile();
  if (path.empty()) {
    state.SkipWithError("could not write the large diagram as an exchange file");
    return;
  }
  long bytes = 0;
  for (auto _ : state) {
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file) {
      state.SkipWithError("cannot open the large diagram's exchange file");
      return;
    }
    VellDesign *design = IOSTEP::instance()->read(file, nullptr, "stepbench_read");
    std::fseek(file, 0, SEEK_END);
    bytes = std::ftell(file);
    std::fclose(file);
    if (!design) {
      state.SkipWithError("the large diagram did not read back");
      return;
    }
    state.PauseTiming();
    delete design;
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
  state.counters["file_MB"] = double(bytes) / 1e6;
}

BENCHMARK(BM_LexStream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LexMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLargeDiagram)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  std::vector<char *> rest;
  for (int i = 0; i < argc; ++i) {
    if (i > 0 && std::strncmp(argv[i], "--step-file=", 12) == 0) {
      stepFile() = argv[i] + 12;
    } else {
      rest.push_back(argv[i]);
    }
  }
  int count = int(rest.size());
  benchmark::Initialize(&count, rest.data());
  if (realFile().empty()) {
    std::fprintf(stderr, "step_bench: cannot read %s (scripts/setup installs freecad-common)\n",
                 stepFile().c_str());
    return 1;
  }
  // A database of its own, so that the written diagram lands nowhere else.
  char dir[] = "/tmp/step_bench.XXXXXX";
  if (!mkdtemp(dir)) return 1;
  workDir() = dir;
  setenv("VELL_DB", dir, 1);
  setenv("VELL_SYSTEM_DB", dir, 1);
  VELL.quiet(true);
  VELL.initialize();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::string cleanup = std::string("rm -rf '") + dir + "'";
  if (std::system(cleanup.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", dir);
  return 0;
}
