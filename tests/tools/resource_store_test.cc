#include "store/resource_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "support/fake_platform.h"
#include "support/scratch_dir.h"

namespace cmht::tools {
namespace {

namespace fs = std::filesystem;

class StoreTest : public ::testing::Test {
 protected:
  void Put(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  test::ScratchDir scratch_{"cmht-store-test"};
  const fs::path& dir_ = scratch_.path();
};

TEST_F(StoreTest, ReadsByNumberAndNamesWhatIsMissing) {
  Put("0", "dir");
  Put("12", std::string("\x00\x01", 2));
  fs::create_directory(dir_ / "5");
  const ResourceStore store(dir_);
  EXPECT_EQ(store.Read(0, nullptr), (std::vector<uint8_t>{'d', 'i', 'r'}));
  EXPECT_EQ(store.Read(12, nullptr), (std::vector<uint8_t>{0, 1}));
  std::string error;
  EXPECT_FALSE(store.Read(7, &error));
  EXPECT_EQ(error, "resource 7 is missing from the store " + dir_.string());
  EXPECT_FALSE(store.Read(5, &error));
  EXPECT_NE(error.find("resource 5 is not a regular file"), std::string::npos);
  EXPECT_EQ(store.PathOf(4294967294u), dir_ / "4294967294");
}

TEST_F(StoreTest, ListsResourceNumbersAndStrays) {
  for (const char* name :
       {"0", "12", "007", "x", "4294967295", "99999999999", "3.bak"})
    Put(name, "");
  std::vector<std::string> strays;
  EXPECT_EQ(ResourceStore(dir_).Numbers(&strays),
            (std::vector<uint32_t>{0, 12}));
  std::sort(strays.begin(), strays.end());
  EXPECT_EQ(strays, (std::vector<std::string>{"007", "3.bak", "4294967295",
                                              "99999999999", "x"}));
}

TEST(ResultName, NamesEveryCode) {
  const std::pair<uint32_t, const char*> names[] = {
      {ResultOk, "ResultOk"},
      {ResultNoMemory, "ResultNoMemory"},
      {ResultReleaseFailed, "ResultReleaseFailed"},
      {ResultUnsupported, "ResultUnsupported"},
      {ResultBadParameter, "ResultBadParameter"},
      {ResultBadValue, "ResultBadValue"},
      {ResultReservedArgument, "ResultReservedArgument"},
      {ResultBandTooLong, "ResultBandTooLong"},
      {ResultReservedFlag, "ResultReservedFlag"},
      {ResultBadResource, "ResultBadResource"},
      {ResultBadDotRatios, "ResultBadDotRatios"},
      {0x1234, "0x1234"}};
  for (const auto& [code, name] : names) EXPECT_EQ(ResultName(code), name);
}

class NegotiationTest : public StoreTest {
 protected:
  CmInstance* NewCm() {
    AdjustmentBlock adjust{};
    PrintParams print{};
    uint32_t first = 99;
    CmInstance* cm = nullptr;
    EXPECT_EQ(CmNew(&adjust, &print, 0, &first, &cm), ResultOk);
    EXPECT_EQ(first, 0u);
    return cm;
  }
  void TearDown() override {
    EXPECT_EQ(scope_.leakedBlocks(), 0);
    StoreTest::TearDown();
  }
  test::FakePlatformScope scope_;
};

TEST_F(NegotiationTest, MissingResourceIsReportedByNumber) {
  CmInstance* cm = NewCm();
  const NegotiationOutcome out = NegotiateColour(ResourceStore(dir_), cm, 0);
  EXPECT_EQ(out.code, ResultBadResource);
  EXPECT_TRUE(out.missing);
  EXPECT_EQ(out.resource, 0u);
  EXPECT_EQ(out.calls, 0);
  EXPECT_NE(out.message.find("resource 0 is missing"), std::string::npos);
  CmDelete(cm);
}

TEST_F(NegotiationTest, FailedCallNamesResourceAndCode) {
  // A directory that no entry of which fits: the first call fails.
  Put("0", "no slashes here");
  CmInstance* cm = NewCm();
  const NegotiationOutcome out = NegotiateColour(ResourceStore(dir_), cm, 0);
  EXPECT_EQ(out.code, ResultBadResource);
  EXPECT_FALSE(out.missing);
  EXPECT_EQ(out.resource, 0u);
  EXPECT_EQ(out.calls, 1);
  EXPECT_EQ(out.resources, (std::vector<uint32_t>{0}));
  EXPECT_NE(out.message.find("failed on resource 0: ResultBadResource"),
            std::string::npos);
  CmDelete(cm);
}

TEST_F(NegotiationTest, NothingToNegotiateIsSuccess) {
  const NegotiationOutcome out =
      NegotiateHalftone(ResourceStore(dir_), nullptr, CMHT_NO_RESOURCE);
  EXPECT_TRUE(out.ok());
  EXPECT_EQ(out.calls, 0);
}

}  // namespace
}  // namespace cmht::tools
