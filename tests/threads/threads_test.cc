// Instances share nothing: eight pipelines (colour negotiation, halftone
// negotiation, a page of bands) run on eight threads at once, started
// together, and each page's dots must equal those of the same job run
// alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <latch>
#include <thread>
#include <vector>

#include "support/fake_platform.h"
#include "support/sample_jobs.h"

namespace cmht {
namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 3;  // pages per thread, to overlap the phases

// The job of thread t: the first eight sample jobs cover every engine
// family, monochrome and colour.
const test::SampleJob& JobOf(int t) {
  const auto& jobs = test::SampleJobs();
  return jobs[static_cast<size_t>(t) % jobs.size()];
}

TEST(ThreadsTest, EverySampleJobNegotiatesAndPrints) {
  // The comparison below means something only if each page has dots and
  // the pages differ from one another.
  test::FakePlatformScope scope;
  std::vector<test::Bytes> pages;
  for (const test::SampleJob& job : test::SampleJobs()) {
    SCOPED_TRACE(job.name);
    const test::PageResult page = test::RunSampleJob(job);
    EXPECT_TRUE(page.negotiated);
    for (uint32_t code : page.codes) EXPECT_EQ(code, 0u);
    const size_t inked = static_cast<size_t>(std::count_if(
        page.dots.begin(), page.dots.end(), [](uint8_t b) { return b != 0; }));
    EXPECT_GT(inked, page.dots.size() / 8);
    EXPECT_LT(inked, page.dots.size());
    EXPECT_EQ(std::find(pages.begin(), pages.end(), page.dots), pages.end());
    pages.push_back(page.dots);
  }
  EXPECT_EQ(scope.leakedBlocks(), 0);
}

TEST(ThreadsTest, EightPipelinesAtOnceGiveWhatEachGivesAlone) {
  test::FakePlatformScope scope;
  std::vector<test::PageResult> alone;
  for (int t = 0; t < kThreads; ++t)
    alone.push_back(test::RunSampleJob(JobOf(t)));

  std::vector<std::vector<test::PageResult>> together(kThreads);
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int round = 0; round < kRounds; ++round) {
        // Alternate the entry points: the sized and the plain readers
        // must agree too.
        together[t].push_back(test::RunSampleJob(JobOf(t), round % 2 == 0));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  for (int t = 0; t < kThreads; ++t) {
    SCOPED_TRACE(JobOf(t).name);
    ASSERT_TRUE(alone[t].negotiated);
    for (const test::PageResult& page : together[t]) {
      EXPECT_EQ(page.codes, alone[t].codes);
      EXPECT_TRUE(page.dots == alone[t].dots);
    }
  }
  EXPECT_EQ(scope.leakedBlocks(), 0);
}

}  // namespace
}  // namespace cmht
