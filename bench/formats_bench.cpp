// Speed and footprint of the two design file formats on a large design: the
// working text format and the binary save format, written and read by their
// handlers through unnamed temporary files.  The counters give MB/s of file
// and objects/s, and the resident memory a read adds per object next to what
// the objects need at least (class bytes, list slots and texts).  The ratio
// benchmark reads the same design from both formats in turn and gives the
// text read's time over the binary read's, each the best of its rounds.
//
// The design is one million small objects of mixed kinds: items holding an
// int, a double, a short text, a boolean and references to an earlier item,
// to a point and to a list; points of two doubles and an int; lists of a
// point and an item.  "--objects=N" sets another size for a quick run.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/VellAggregate.h"
#include "core/VellCursor.h"
#include "core/VellDesign.h"
#include "core/VellDomain.h"
#include "core/VellObject.h"
#include "core/VellType.h"
#include "exchange/IOHandlers.h"
#include "exchange/IOStandard.h"
#include "exchange/IOVell.h"
#include "exchange/VellServer.h"

namespace {

constexpr int kObjectsPerGroup = 4;

struct Schema {
  VellDesign *design = nullptr;
  VellDomain *item = nullptr;
  VellDomain *point = nullptr;
  VellDomain *list = nullptr;
};

Schema &schema() {
  static Schema s;
  if (s.design) return s;
  VellServer::prototype()->activate();
  VellDesign *builtin = VellServer::current()->builtinSchema();
  s.design = new VellDesign();
  s.design->setName("formatbench");
  s.item = new (s.design->dflt_section()) VellDomain("Item");
  s.item->addSupertype(builtin->findDomain("VellStructure"));
  s.point = new (s.design->dflt_section()) VellDomain("Point");
  s.point->addSupertype(builtin->findDomain("VellStructure"));
  s.list = builtin->findDomain("ListOfVellObject");
  s.point->addAttribute("x", builtin->findDomain("double"));
  s.point->addAttribute("y", builtin->findDomain("double"));
  s.point->addAttribute("layer", builtin->findDomain("int"));
  s.item->addAttribute("number", builtin->findDomain("int"));
  s.item->addAttribute("weight", builtin->findDomain("double"));
  s.item->addAttribute("label", builtin->findDomain("STR"));
  s.item->addAttribute("visible", builtin->findDomain("VellBoolean"));
  s.item->addAttribute("previous", s.item);
  s.item->addAttribute("at", s.point);
  s.item->addAttribute("parts", s.list);
  s.point->activate();
  s.item->activate();
  s.design->setModified(false);
  return s;
}

// Bytes an object of the domain takes by its class and slots.
size_t classBytes(VellDomain *domain) {
  VellType *type = domain->boundType() ? domain->boundType()->rawType() : nullptr;
  return size_t(type ? type->size() : 0) + size_t(domain->overflowSize());
}

struct Built {
  VellDesign *design = nullptr;
  size_t objects = 0;
  // What the loaded objects need at least: class bytes plus their texts.
  size_t payloadBytes = 0;
};

// Groups of an item that refers back to the previous group's item, a point,
// a second item and a list holding that point and item.  Every reference
// goes to an object made earlier, so that neither writer nests deeply.
Built buildDesign(int objects, const char *name) {
  Schema &s = schema();
  Built built;
  built.design = new VellDesign(name, s.design);
  const size_t itemBytes = classBytes(s.item);
  const size_t pointBytes = classBytes(s.point);
  VellObject *previous = nullptr;
  const int groups = objects / kObjectsPerGroup;
  for (int g = 0; g < groups; ++g) {
    VellObject *point = s.point->createObject(built.design, 0);
    point->putDouble(g * 0.25, "x", 0);
    point->putDouble(-g * 1.5, "y", 0);
    point->putInteger(g % 7, "layer", 0);
    VellObject *part = s.item->createObject(built.design, 0);
    const std::string partLabel = "part_" + std::to_string(g);
    part->putInteger(g, "number", 0);
    part->putString(partLabel.c_str(), "label", 0);
    part->putBoolean(0, "visible", 0);
    auto *list = static_cast<VellAggregate *>(s.list->createObject(built.design, 0));
    list->append(point);
    list->append(part);
    VellObject *item = s.item->createObject(built.design, 0);
    const std::string label = "item_" + std::to_string(g);
    item->putInteger(g * 3, "number", 0);
    item->putDouble(g / 3.0, "weight", 0);
    item->putString(label.c_str(), "label", 0);
    item->putBoolean(g & 1, "visible", 0);
    item->putObject(previous, "previous", 0);
    item->putObject(point, "at", 0);
    item->putObject(list, "parts", 0);
    if (g == 0) built.design->setRoot(item);
    previous = item;
    built.payloadBytes += pointBytes + 2 * itemBytes + partLabel.size() + 1 + label.size() + 1 +
                          classBytes(s.list) + 2 * sizeof(void *);
  }
  built.objects = size_t(groups) * kObjectsPerGroup;
  return built;
}

// The objects of the design's data sections.
size_t countObjects(VellDesign *design) {
  VellCursor cursor;
  cursor.traverse(design);
  cursor.sectionKind(0);
  size_t count = 0;
  while (cursor.next()) ++count;
  return count;
}

// The resident-set size of the process in bytes, from /proc.
size_t residentBytes() {
  FILE *status = std::fopen("/proc/self/status", "r");
  if (!status) return 0;
  char line[256];
  size_t kilobytes = 0;
  while (std::fgets(line, sizeof line, status)) {
    if (std::strncmp(line, "VmRSS:", 6) == 0) {
      kilobytes = std::strtoull(line + 6, nullptr, 10);
      break;
    }
  }
  std::fclose(status);
  return kilobytes * 1024;
}

// The handlers write and read real files, as the server does: a memory
// stream's per-byte reads are several times slower than a file's and would
// measure the C library instead of the format.  The file is unnamed and goes
// when it is closed.
FILE *writeToFile(IORoot *handler, VellDesign *design, bool *ok, size_t *size) {
  FILE *stream = std::tmpfile();
  if (!stream) {
    *ok = false;
    return nullptr;
  }
  *ok = handler->write(stream, design) && std::fflush(stream) == 0;
  long end = std::ftell(stream);
  *size = end > 0 ? size_t(end) : 0;
  return stream;
}

// Reads the file after its first line, as the server does once the first
// line has chosen the handler.
VellDesign *readFromFile(IORoot *handler, FILE *stream, const char *name) {
  std::rewind(stream);
  int c;
  while ((c = std::getc(stream)) != EOF && c != '\n') {
  }
  return handler->read(stream, VellServer::current(), name);
}

IORoot *textHandler() { return IOVell::instance(); }
IORoot *binaryHandler() { return IOStandard::instance(); }

void setRates(benchmark::State &state, size_t bytes, size_t objects) {
  state.counters["MB/s"] = benchmark::Counter(double(bytes) * double(state.iterations()) / 1e6,
                                              benchmark::Counter::kIsRate);
  state.counters["objects/s"] =
      benchmark::Counter(double(objects) * double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["file_MB"] = double(bytes) / 1e6;
}

void writeBench(benchmark::State &state, IORoot *handler) {
  Built built = buildDesign(int(state.range(0)), "bench_write_source");
  size_t bytes = 0;
  for (auto _ : state) {
    bool ok = false;
    FILE *file = writeToFile(handler, built.design, &ok, &bytes);
    if (file) std::fclose(file);
    if (!ok) {
      state.SkipWithError("the write failed");
      break;
    }
  }
  setRates(state, bytes, built.objects);
  delete built.design;
}

void readBench(benchmark::State &state, IORoot *handler) {
  Built built = buildDesign(int(state.range(0)), "bench_read_source");
  built.objects = countObjects(built.design);
  bool ok = false;
  size_t bytes = 0;
  FILE *file = writeToFile(handler, built.design, &ok, &bytes);
  const size_t objects = built.objects;
  const size_t payload = built.payloadBytes;
  delete built.design;
  if (!ok) {
    if (file) std::fclose(file);
    state.SkipWithError("the write failed");
    return;
  }
  double residentPerObject = 0;
  double livePerObject = 0;
  int round = 0;
  for (auto _ : state) {
    const std::string name = "bench_read_" + std::to_string(round++);
    // Freed pages go back to the system first, or the read would reuse the
    // source design's pages and show no growth.
    state.PauseTiming();
    malloc_trim(0);
    state.ResumeTiming();
    const size_t before = residentBytes();
    VellDesign *design = readFromFile(handler, file, name.c_str());
    const size_t after = residentBytes();
    if (!design) {
      state.SkipWithError("the read failed");
      break;
    }
    if (round == 1) {
      residentPerObject = (double(after) - double(before)) / double(objects);
      // What stays once the read's own buffers are handed back.
      state.PauseTiming();
      malloc_trim(0);
      livePerObject = (double(residentBytes()) - double(before)) / double(objects);
      // A read that lost objects would look fast.
      const size_t read = countObjects(design);
      if (read != objects) {
        state.SkipWithError(
            ("read " + std::to_string(read) + " objects of " + std::to_string(objects)).c_str());
        delete design;
        break;
      }
      state.ResumeTiming();
    }
    state.PauseTiming();
    delete design;
    state.ResumeTiming();
  }
  std::fclose(file);
  setRates(state, bytes, objects);
  state.counters["rss_B/object"] = residentPerObject;
  state.counters["live_B/object"] = livePerObject;
  state.counters["payload_B/object"] = double(payload) / double(objects);
}

// Reads the same design from both formats in turn, round after round, so
// that both see the same load on a shared machine; the best round of each
// gives the ratio by time of the text read to the binary read.
void BM_ReadRatio(benchmark::State &state) {
  Built built = buildDesign(int(state.range(0)), "bench_ratio_source");
  const size_t objects = countObjects(built.design);
  bool textOk = false, binaryOk = false;
  size_t textBytes = 0, binaryBytes = 0;
  FILE *text = writeToFile(textHandler(), built.design, &textOk, &textBytes);
  FILE *binary = writeToFile(binaryHandler(), built.design, &binaryOk, &binaryBytes);
  delete built.design;
  double best[2] = {0, 0};
  int round = 0;
  if (textOk && binaryOk) {
    for (auto _ : state) {
      for (int which = 0; which < 2; ++which) {
        IORoot *handler = which == 0 ? textHandler() : binaryHandler();
        const std::string name = "bench_ratio_" + std::to_string(round++);
        malloc_trim(0);
        const auto start = std::chrono::steady_clock::now();
        VellDesign *design = readFromFile(handler, which == 0 ? text : binary, name.c_str());
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!design) {
          state.SkipWithError("the read failed");
          break;
        }
        if (best[which] == 0 || seconds < best[which]) best[which] = seconds;
        delete design;
      }
    }
  } else {
    state.SkipWithError("the write failed");
  }
  if (text) std::fclose(text);
  if (binary) std::fclose(binary);
  state.counters["text_ms"] = best[0] * 1e3;
  state.counters["binary_ms"] = best[1] * 1e3;
  state.counters["text_objects/s"] = best[0] > 0 ? double(objects) / best[0] : 0;
  state.counters["binary_objects/s"] = best[1] > 0 ? double(objects) / best[1] : 0;
  state.counters["text_MB/s"] = best[0] > 0 ? double(textBytes) / 1e6 / best[0] : 0;
  state.counters["binary_MB/s"] = best[1] > 0 ? double(binaryBytes) / 1e6 / best[1] : 0;
  state.counters["ratio"] = best[1] > 0 ? best[0] / best[1] : 0;
}

void BM_TextWrite(benchmark::State &state) { writeBench(state, textHandler()); }
void BM_TextRead(benchmark::State &state) { readBench(state, textHandler()); }
void BM_BinaryWrite(benchmark::State &state) { writeBench(state, binaryHandler()); }
void BM_BinaryRead(benchmark::State &state) { readBench(state, binaryHandler()); }

void registerAll(int objects) {
  // A few iterations keep a whole pass of a million objects near a minute.
  for (auto *b : {benchmark::RegisterBenchmark("BM_TextWrite", BM_TextWrite),
                  benchmark::RegisterBenchmark("BM_TextRead", BM_TextRead),
                  benchmark::RegisterBenchmark("BM_BinaryWrite", BM_BinaryWrite),
                  benchmark::RegisterBenchmark("BM_BinaryRead", BM_BinaryRead)})
    b->Arg(objects)->Unit(benchmark::kMillisecond)->Iterations(3);
  // Rounds of both reads: the best of five of each.
  benchmark::RegisterBenchmark("BM_ReadRatio", BM_ReadRatio)
      ->Arg(objects)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(5);
}

}  // namespace

// "--objects=N" sets the design size (one million by default); every other
// argument goes to the benchmark library.
int main(int argc, char **argv) {
  int objects = 1000000;
  std::vector<char *> rest;
  for (int i = 0; i < argc; ++i) {
    if (i > 0 && std::strncmp(argv[i], "--objects=", 10) == 0) {
      long n = std::strtol(argv[i] + 10, nullptr, 10);
      if (n >= kObjectsPerGroup && n <= 100000000) objects = int(n);
      continue;
    }
    rest.push_back(argv[i]);
  }
  int count = int(rest.size());
  rest.push_back(nullptr);
  registerAll(objects);
  benchmark::Initialize(&count, rest.data());
  if (benchmark::ReportUnrecognizedArguments(count, rest.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
