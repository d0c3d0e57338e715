// Speed of the run-length codec against memcpy, LZ4 (default compressor, safe
// decompressor) and zlib (level 6) on three inputs: executable-like data, random
// bytes and mostly-zero data. Every benchmark reports the unpacked bytes it handles
// per second and, as the counter packed_size, the size of the packed form. At the end
// the codec's speed is set against the baselines of the same run: unpack against
// memcpy, pack against LZ4's compressor.
#include <benchmark/benchmark.h>
#include <lz4.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "FSSFPack.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr size_t kInputSize = 8 << 20;
// The 64-bit Windows DLLs of Debian's wine package: real machine code, resources and
// padding, as in the executables that the updater carries.
const char* const kWindowsDllFolder = "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows";

struct Input {
  std::string name;
  Bytes data;
};

// Stand-in where the DLLs are absent: pages of code-like bytes with a skewed value
// distribution, tables of small integers, text and zero padding.
Bytes GeneratedExecutable(std::mt19937& rng) {
  Bytes b;
  b.reserve(kInputSize);
  std::geometric_distribution<int> skewed(0.04);
  const std::string text = "GetProcAddress LoadLibraryA kernel32.dll CreateFileA WriteFile ";
  while (b.size() < kInputSize) {
    const size_t page = 4096;
    switch (rng() % 4) {
      case 0:
      case 1:
        for (size_t i = 0; i < page; ++i) b.push_back(static_cast<uint8_t>(skewed(rng)));
        break;
      case 2:
        for (size_t i = 0; i < page; i += 4) {
          const uint32_t v = rng() % 65536;
          for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
        }
        break;
      default:
        for (size_t i = 0; i < page / 2; ++i) b.push_back(text[i % text.size()]);
        b.insert(b.end(), page / 2, 0);
    }
  }
  b.resize(kInputSize);
  return b;
}

Bytes ExecutableLike(std::mt19937& rng) {
  std::vector<fs::path> dlls;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(kWindowsDllFolder, ec)) {
    if (entry.path().extension() == ".dll") dlls.push_back(entry.path());
  }
  std::sort(dlls.begin(), dlls.end());
  Bytes b;
  for (const fs::path& dll : dlls) {
    if (b.size() >= kInputSize) break;
    std::ifstream in(dll, std::ios::binary);
    b.insert(b.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (b.size() < kInputSize) return GeneratedExecutable(rng);
  b.resize(kInputSize);
  return b;
}

Bytes RandomBytes(std::mt19937& rng) {
  Bytes b(kInputSize);
  for (uint8_t& v : b) v = static_cast<uint8_t>(rng());
  return b;
}

// Zero pages, each beginning with up to 512 random bytes: about 6 % non-zero.
Bytes MostlyZero(std::mt19937& rng) {
  Bytes b(kInputSize, 0);
  for (size_t page = 0; page < kInputSize; page += 4096) {
    const size_t used = rng() % 512;
    for (size_t i = 0; i < used; ++i) b[page + i] = static_cast<uint8_t>(rng());
  }
  return b;
}

// A codec under test: pack gives the packed length, unpack the unpacked length
// (or a value other than the input size on failure).
struct Codec {
  const char* name;
  size_t (*bound)(size_t n);
  size_t (*pack)(const Bytes& in, Bytes& out);
  size_t (*unpack)(const Bytes& packed, size_t packedSize, Bytes& out);
};

const Codec kCodecs[] = {
    {"sfp", [](size_t n) { return static_cast<size_t>(PackBound(static_cast<int32_t>(n))); },
     [](const Bytes& in, Bytes& out) {
       return static_cast<size_t>(
           PackBuffer(in.data(), out.data(), static_cast<int32_t>(in.size())));
     },
     [](const Bytes& packed, size_t packedSize, Bytes& out) {
       return static_cast<size_t>(UnpackBuffer(packed.data() + 4, out.data(),
                                               static_cast<int32_t>(packedSize - 4),
                                               static_cast<int32_t>(out.size())));
     }},
    {"lz4", [](size_t n) { return static_cast<size_t>(LZ4_compressBound(static_cast<int>(n))); },
     [](const Bytes& in, Bytes& out) {
       return static_cast<size_t>(LZ4_compress_default(
           reinterpret_cast<const char*>(in.data()), reinterpret_cast<char*>(out.data()),
           static_cast<int>(in.size()), static_cast<int>(out.size())));
     },
     [](const Bytes& packed, size_t packedSize, Bytes& out) {
       return static_cast<size_t>(LZ4_decompress_safe(
           reinterpret_cast<const char*>(packed.data()), reinterpret_cast<char*>(out.data()),
           static_cast<int>(packedSize), static_cast<int>(out.size())));
     }},
    {"zlib6", [](size_t n) { return static_cast<size_t>(compressBound(n)); },
     [](const Bytes& in, Bytes& out) {
       uLongf length = out.size();
       return compress2(out.data(), &length, in.data(), in.size(), 6) == Z_OK ? length : 0;
     },
     [](const Bytes& packed, size_t packedSize, Bytes& out) {
       uLongf length = out.size();
       return uncompress(out.data(), &length, packed.data(), packedSize) == Z_OK ? length : 0;
     }},
};

void BenchMemcpy(benchmark::State& state, const Input* input) {
  Bytes out(input->data.size());
  for (auto _ : state) {
    std::memcpy(out.data(), input->data.data(), input->data.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input->data.size()));
  state.counters["packed_size"] = static_cast<double>(input->data.size());
}

// Packs once outside the timing and checks the round trip, so that no figure stands
// for a codec that gets the data wrong.
bool PackChecked(benchmark::State& state, const Codec& codec, const Input& input, Bytes& packed,
                 size_t& packedSize) {
  packed.assign(codec.bound(input.data.size()), 0);
  packedSize = codec.pack(input.data, packed);
  Bytes out(input.data.size());
  if (packedSize == 0 || codec.unpack(packed, packedSize, out) != out.size() || out != input.data) {
    state.SkipWithError("round trip failed");
    return false;
  }
  state.counters["packed_size"] = static_cast<double>(packedSize);
  return true;
}

void BenchPack(benchmark::State& state, const Codec* codec, const Input* input) {
  Bytes packed;
  size_t packedSize = 0;
  if (!PackChecked(state, *codec, *input, packed, packedSize)) return;
  for (auto _ : state) {
    benchmark::DoNotOptimize(codec->pack(input->data, packed));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input->data.size()));
}

void BenchUnpack(benchmark::State& state, const Codec* codec, const Input* input) {
  Bytes packed;
  size_t packedSize = 0;
  if (!PackChecked(state, *codec, *input, packed, packedSize)) return;
  Bytes out(input->data.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(codec->unpack(packed, packedSize, out));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input->data.size()));
}

// The console output, and the bytes per second of every benchmark by name.
class RateReporter : public benchmark::ConsoleReporter {
 public:
  RateReporter() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const auto rate = run.counters.find("bytes_per_second");
      if (run.run_type == Run::RT_Iteration && !run.error_occurred && rate != run.counters.end())
        rates_[run.benchmark_name()] = rate->second.value;
    }
  }

  // Rate of `name` over that of `baseline`, or 0 when either did not run.
  double Ratio(const std::string& name, const std::string& baseline) const {
    const auto a = rates_.find(name);
    const auto b = rates_.find(baseline);
    return a == rates_.end() || b == rates_.end() || b->second == 0 ? 0 : a->second / b->second;
  }

 private:
  std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  std::mt19937 rng(20240601);
  const std::vector<Input> inputs = {
      {"executable", ExecutableLike(rng)}, {"random", RandomBytes(rng)}, {"zero", MostlyZero(rng)}};
  for (const Input& input : inputs) {
    benchmark::RegisterBenchmark(("memcpy/" + input.name).c_str(), BenchMemcpy, &input);
    for (const Codec& codec : kCodecs) {
      benchmark::RegisterBenchmark((std::string(codec.name) + "_pack/" + input.name).c_str(),
                                   BenchPack, &codec, &input);
      benchmark::RegisterBenchmark((std::string(codec.name) + "_unpack/" + input.name).c_str(),
                                   BenchUnpack, &codec, &input);
    }
  }
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const Input& input : inputs) {
    std::printf("%-10s  sfp unpack / memcpy %5.2f   sfp pack / lz4 pack %5.2f\n",
                input.name.c_str(),
                reporter.Ratio("sfp_unpack/" + input.name, "memcpy/" + input.name),
                reporter.Ratio("sfp_pack/" + input.name, "lz4_pack/" + input.name));
  }
  benchmark::Shutdown();
  return 0;
}
