// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// Throughput of the marking engine alone, from memory to memory.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "engine/byte_source.h"
#include "engine/context.h"
#include "engine/listing_sink.h"
#include "engine/listing_writer.h"
#include "engine/run.h"

namespace {

using nestmark::Context;
using nestmark::FlushMode;
using nestmark::ListingWriter;

std::string TypicalCode() {
  std::string s;
  for (int i = 0; s.size() < (8 << 20); ++i) {
    s += "/* Returns the sum of the first n values. */\n";
    s += "static int sum" + std::to_string(i) + "(const int *v, int n) {\n";
    s += "\tint total = 0;\n\tfor (int k = 0; k < n; ++k) {\n";
    s += "\t\tif (v[k] > 0) { total += v[k]; } // only positive ones\n";
    s += "\t}\n#ifdef DEBUG\n\tprintf(\"%d\\n\", total);\n#endif\n";
    s += "\treturn total;\n}\n\n";
  }
  return s;
}

std::string DeepNesting() {
  std::string s;
  while (s.size() < (8 << 20)) {
    for (int d = 0; d < 200; ++d) s += std::string(d % 16, '\t') + "if (x) {\n";
    for (int d = 0; d < 200; ++d) s += "}\n";
  }
  return s;
}

std::string LongLines() {
  std::string line;
  while (line.size() < 100000) line += "a = b + c * d; x[i] = '{'; ";
  std::string s;
  while (s.size() < (8 << 20)) s += line + "{ }\n";
  return s;
}

std::string ManyDirectives() {
  std::string s;
  for (int i = 0; s.size() < (8 << 20); ++i)
    s += "#define REG_" + std::to_string(i) + "_MASK 0x" + std::to_string(i) +
         "L\n#if defined(HAVE_" + std::to_string(i) + ")\n#else\n#endif\n";
  return s;
}

// Lists `text` from memory to /dev/null in blocks, once per iteration: the
// engine's own cost and little else.
void List(benchmark::State& state, const std::string& text) {
  int null = open("/dev/null", O_WRONLY);
  Context ctx;
  for (auto _ : state) {
    nestmark::MemorySource src(text);
    ListingWriter writer(null, FlushMode::kBlocks, ctx.Options(),
                         ctx.WriteBuffer());
    nestmark::ListingSink sink(writer);
    ctx.List(src, "bench.c", sink);
  }
  close(null);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}

void BM_TypicalCode(benchmark::State& s) {
  static auto t = TypicalCode();
  List(s, t);
}
void BM_DeepNesting(benchmark::State& s) {
  static auto t = DeepNesting();
  List(s, t);
}
void BM_LongLines(benchmark::State& s) {
  static auto t = LongLines();
  List(s, t);
}
void BM_ManyDirectives(benchmark::State& s) {
  static auto t = ManyDirectives();
  List(s, t);
}

BENCHMARK(BM_TypicalCode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeepNesting)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManyDirectives)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
