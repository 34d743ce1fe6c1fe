// The peer's dither on the quality sheet: the sheet written as an 8-bit
// picture (ink 0..255, one pixel per dot), bench/peers/peer_dither run on
// it in its dots mode, and the drop codes it writes read back.
#ifndef CMHT_TOOLS_QUALITY_PEER_DOTS_H
#define CMHT_TOOLS_QUALITY_PEER_DOTS_H

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "quality/sheet_measure.h"

namespace cmht::quality {

// The program peer_dither beside the running tool (where the build puts
// it), or nullopt when there is none.
std::optional<std::filesystem::path> PeerBesideTool();

// Runs program on the sheet, in a fresh directory under the system's
// temporary directory that is removed afterwards, with the given drop
// inks (small, middle, large) and algorithm. The program runs directly,
// without a shell. Throws std::runtime_error with the program's own
// message when it fails.
std::vector<uint8_t> RunPeer(const std::filesystem::path& program,
                             const SheetLayout& sheet,
                             const std::array<double, 3>& dropInk,
                             const std::string& algorithm);

// The codes RunPeer gave, as a one-plane dot source over the sheet.
class PeerDots final : public DotSource {
 public:
  PeerDots(std::vector<uint8_t> codes, int width)
      : codes_(std::move(codes)), width_(width) {}
  int Planes() const override { return 1; }
  void Row(int row, const uint8_t* steps, uint8_t* codes) override;

 private:
  std::vector<uint8_t> codes_;
  int width_;
};

// An 8-bit P5 picture: the header and width * height bytes. ReadPgm throws
// std::runtime_error naming the file and what is wrong.
void WritePgm(const std::filesystem::path& path, int width, int height,
              const uint8_t* pixels);
std::vector<uint8_t> ReadPgm(const std::filesystem::path& path, int width,
                             int height);

}  // namespace cmht::quality

#endif  // CMHT_TOOLS_QUALITY_PEER_DOTS_H
