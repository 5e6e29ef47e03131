// What it costs to keep a finished answer file, from its creation to its
// close, with and without the syncs that make it durable: the local front
// end's file written in place, and the door's filled under a temporary name
// and given a numbered one. The file is the size of a filled Dist form; it
// is made in the current directory's file system, so run the benchmark
// where the answer files would live (QM_BENCH_DIR, default the current one).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "core/answer_writer.h"
#include "door/caller_files.h"
#include "host/disk_files.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kDistFileBytes = 2600;

fs::path BenchDir() {
  const char* d = std::getenv("QM_BENCH_DIR");
  // Absolute: the local front end's run moves into it.
  const fs::path dir = fs::absolute(fs::path(d != nullptr ? d : ".") / "qm_answer_close_bench");
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// One file from its Create to its Close (the local front end syncs its
// directory at Create, the door at Close); the file is removed untimed, so
// that every door file takes the first name.
void CloseFiles(benchmark::State& state, pc::FileService& files, const fs::path& dir) {
  const std::string bytes(kDistFileBytes, 'a');
  for (auto _ : state) {
    qm::AppWriter w;
    w.UseFiles(files);
    w.Create("QM_DIST.APP");
    w.Append(bytes);
    w.MarkComplete();
    benchmark::DoNotOptimize(w.Close());
    state.PauseTiming();
    fs::remove(dir / "QM_DIST.APP");
    state.ResumeTiming();
  }
  fs::remove_all(dir);
}

void BM_AnswerFileCreateToClose_Local(benchmark::State& state) {
  const fs::path dir = BenchDir();
  host::DiskFiles files;
  files.SetDurable(state.range(0) != 0);
  const fs::path previous = fs::current_path();
  fs::current_path(dir);
  CloseFiles(state, files, dir);
  fs::current_path(previous);
}

void BM_AnswerFileCreateToClose_Door(benchmark::State& state) {
  const fs::path dir = BenchDir();
  std::string error;
  const auto files = door::CallerFiles::Open(dir.string(), &error);
  if (files == nullptr) {
    state.SkipWithError(error.c_str());
    return;
  }
  files->SetDurable(state.range(0) != 0);
  CloseFiles(state, *files, dir);
}

}  // namespace

BENCHMARK(BM_AnswerFileCreateToClose_Local)
    ->ArgName("synced")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnswerFileCreateToClose_Door)
    ->ArgName("synced")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);
