// Instances share nothing: eight pipelines run on eight threads at once,
// started together, and each must give what it gives alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <latch>
#include <thread>
#include <vector>

#include "cmht/cmht.h"
#include "support/fake_platform.h"

namespace cmht {
namespace {

constexpr int kThreads = 8;

// One job's answers, compared as a whole.
struct Trace {
  std::vector<uint32_t> codes;
  bool operator==(const Trace&) const = default;
};

// Creates and releases the instances of one job many times over.
Trace RunPipeline(int job) {
  Trace trace;
  AdjustmentBlock adjust{};
  PrintParams print{};
  print.group = 1;
  print.colourFlag = static_cast<uint32_t>(job & 1);
  print.pixelFormat = print.colourFlag != 0 ? 2 : 0;
  print.xResolution = 360u << (job % 3);
  print.yResolution = 360;
  print.lineWidth = 100u + static_cast<uint32_t>(job);
  for (int round = 0; round < 200; ++round) {
    uint32_t first = 0;
    CmInstance* cm = nullptr;
    trace.codes.push_back(CmNew(&adjust, &print, 0, &first, &cm));
    LutRecord lut = *CmGetLut(cm);
    lut.halftoneResource = static_cast<uint32_t>(job);
    HalftoneInstance* ht = nullptr;
    trace.codes.push_back(HalftoneNew(&print, &lut, 0, &first, &ht));
    trace.codes.push_back(first);
    trace.codes.push_back(HalftoneDelete(ht));
    trace.codes.push_back(CmDelete(cm));
  }
  return trace;
}

TEST(ThreadsTest, EightPipelinesAtOnceGiveWhatEachGivesAlone) {
  test::FakePlatformScope scope;
  std::vector<Trace> alone(kThreads);
  for (int job = 0; job < kThreads; ++job) alone[job] = RunPipeline(job);

  std::vector<Trace> together(kThreads);
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int job = 0; job < kThreads; ++job) {
    threads.emplace_back([&, job] {
      start.arrive_and_wait();
      together[job] = RunPipeline(job);
    });
  }
  for (std::thread& t : threads) t.join();

  for (int job = 0; job < kThreads; ++job) {
    EXPECT_FALSE(alone[job].codes.empty());
    EXPECT_EQ(together[job], alone[job]) << "job " << job;
  }
  EXPECT_EQ(scope.leakedBlocks(), 0);
}

}  // namespace
}  // namespace cmht
