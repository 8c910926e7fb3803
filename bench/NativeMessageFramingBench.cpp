// Reader throughput against a plain memcpy of the same bytes, measured in the same run: the
// ratio of the two is the figure we track (absolute times drift on shared machines).

#include "ZerlBridgeKit/NativeMessageFraming.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds count frames, each a 4-byte little-endian length followed by size bytes of 'x'; for size
// 100 the prefix is 0x64 0 0 0.
std::string frames(std::size_t count, std::size_t size) {
  std::string body(size, 'x');
  std::string all;
  all.reserve(count * (size + 4));
  for (std::size_t i = 0; i < count; ++i) {
    std::string prefix(4, '\0');
    for (int b = 0; b < 4; ++b) prefix[b] = static_cast<char>((size >> (8 * b)) & 0xFF);
    all += prefix;
    all += body;
  }
  return all;
}

// Feeds `bytes` in chunks of `chunk` bytes and takes every message.
void feed(benchmark::State& state, const std::string& bytes, std::size_t chunk, std::size_t count) {
  for (auto _ : state) {
    // A fresh Reader per iteration, so no buffered bytes carry over from the previous pass.
    NativeMessageFraming::Reader reader;
    std::size_t taken = 0;
    // substr clamps the last chunk to whatever bytes remain.
    for (std::size_t at = 0; at < bytes.size(); at += chunk) {
      reader.append(std::string_view(bytes).substr(at, chunk));
      // After each append, takes every complete message the reader holds, stopping when next
      // yields nothing.
      while (true) {
        auto next = reader.next();
        if (!next || !*next) break;
        benchmark::DoNotOptimize((*next)->data());
        ++taken;
      }
    }
    // A frame that was never handed out means the reader lost bytes across chunks.
    if (taken != count) state.SkipWithError("lost frames");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.counters["frames"] = benchmark::Counter(static_cast<double>(count * state.iterations()),
                                                benchmark::Counter::kIsRate);
}

void memcpyBaseline(benchmark::State& state, const std::string& bytes, std::size_t count) {
  // Allocated outside the loop, so only the copy itself is timed.
  std::vector<char> target(bytes.size());
  for (auto _ : state) {
    std::memcpy(target.data(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.counters["frames"] = benchmark::Counter(static_cast<double>(count * state.iterations()),
                                                benchmark::Counter::kIsRate);
}

const std::string& smallFrames() {
  // 100,000 frames of 104 bytes each make 10,400,000 bytes.
  static const std::string bytes = frames(100'000, 100);
  return bytes;
}

const std::string& largeFrames() {
  static const std::string bytes = frames(100, 1 << 20);
  return bytes;
}

void BM_Reader_100kFramesOf100BytesInOneChunk(benchmark::State& state) {
  // The whole buffer goes in as one append, so reading the frames out is the only cost.
  feed(state, smallFrames(), smallFrames().size(), 100'000);
}
void BM_Memcpy_100kFramesOf100Bytes(benchmark::State& state) { memcpyBaseline(state, smallFrames(), 100'000); }
// Each frame is 1,048,580 bytes, just over 256 chunks, so its length prefix and its body end fall
// at different points within the chunks.
void BM_Reader_100FramesOf1MiBIn4KiBChunks(benchmark::State& state) { feed(state, largeFrames(), 4096, 100); }
void BM_Memcpy_100FramesOf1MiB(benchmark::State& state) { memcpyBaseline(state, largeFrames(), 100); }

BENCHMARK(BM_Memcpy_100kFramesOf100Bytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reader_100kFramesOf100BytesInOneChunk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy_100FramesOf1MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reader_100FramesOf1MiBIn4KiBChunks)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
