// A dump with more active licences than the lookup's 515,000 records: the
// disc holds them all and qlook finds those past record 515,000 too.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/qlook/disc.h"
#include "tools/calldb/generator.h"

namespace {

constexpr std::uint32_t kStations = 800000;

// Lean rows of the real field counts, one active licence per station.
void WriteDump(const std::string& folder) {
  WriteFile(folder + "/AM.dat", "");
  std::FILE* en = std::fopen((folder + "/EN.dat").c_str(), "wb");
  std::FILE* hd = std::fopen((folder + "/HD.dat").c_str(), "wb");
  ASSERT_TRUE(en && hd);
  for (std::uint32_t n = 0; n < kStations; ++n) {
    std::string call = GeneratedStation(n).call;
    std::fprintf(en, "EN|%u|||%s|L|||||LAST%u|||||%u MAIN ST|TOWN|ST|12345|||||I||||||\r\n", n, call.c_str(), n, n);
    std::fprintf(hd, "HD|%u|||%s|A|HA||01/31/2030|\r\n", n, call.c_str());
  }
  ASSERT_EQ(std::fclose(en), 0);
  ASSERT_EQ(std::fclose(hd), 0);
}

TEST(UlsLargeDump, QlookFindsStationsPastTheDesignedRecordCount) {
  ScratchDir dir;
  WriteDump(dir.path());
  ChildResult made = RunChild({MKCALLDB_PATH, dir / "disc", "--uls", dir.path()}, "/", "", 240000);
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_NE(made.err.find("wrote 800000 stations\n"), std::string::npos) << made.err;
  EXPECT_EQ(ReadFile(DiscFile(dir / "disc")).size(), std::size_t{kStations} * 129);
  // Generated station n is record n in key order.
  for (std::uint32_t n : {0u, 514999u, 515000u, 700001u, kStations - 1}) {
    std::string call = GeneratedStation(n).call;
    ChildResult r = RunChild({QLOOK_PATH, call}, dir / "disc");
    EXPECT_NE(r.out.find("\r\n   LAST" + std::to_string(n) + " \r\n"), std::string::npos) << call << r.out;
  }
  ChildResult past = RunChild({QLOOK_PATH, GeneratedStation(kStations).call}, dir / "disc");
  EXPECT_NE(past.out.find("not found"), std::string::npos) << past.out;
}

}  // namespace
