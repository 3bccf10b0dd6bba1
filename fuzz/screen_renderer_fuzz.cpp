// Paints pictures of random cells on a terminal of random abilities and size: the bytes must
// stay within the vocabulary of the strict terminal model, and after each paint the model must
// show the picture cell for cell. The first bytes choose the terminal, the rest the pictures:
// each step changes a run of cells, and now and then the terminal's size.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "support/rendered_looks.hpp"
#include "support/terminal_model.hpp"
#include "terminal/screen_renderer.hpp"

namespace {

using torvik::Cell;
using torvik::ScreenGrid;
using torvik::terminal::ColourMode;
using torvik::terminal::Repetition;
using torvik::terminal::TerminalProfile;

class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const noexcept { return next_ >= size_; }
  std::uint8_t take() noexcept { return next_ < size_ ? data_[next_++] : 0; }
  bool bit() noexcept { return (take() & 1) != 0; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t next_ = 0;
};

TerminalProfile profileFrom(Bytes& bytes) {
  TerminalProfile profile;
  profile.utf8 = bytes.bit();
  profile.colours = static_cast<ColourMode>(bytes.take() % 5);
  profile.erasesInBackground = bytes.bit();
  profile.repeats = static_cast<Repetition>(bytes.take() % 3);
  profile.columnAddress = bytes.bit();
  profile.rowAddress = bytes.bit();
  profile.eraseCharacters = bytes.bit();
  profile.lineDrawing = bytes.bit();
  profile.wrapsAfterLastColumn = bytes.bit();
  return profile;
}

// A size around the picture's 40x25: smaller, equal and larger.
int sizeFrom(Bytes& bytes, int picture) {
  return picture - 8 + bytes.take() % 24;
}

// A run of up to 40 cells from one place on, all alike: a glyph, its colours and blink.
void changeCells(Bytes& bytes, ScreenGrid& grid) {
  const int first = bytes.take() * 4 % (torvik::kScreenRows * torvik::kScreenColumns);
  const int count = 1 + bytes.take() % 40;
  const Cell cell{bytes.take(), static_cast<std::uint8_t>(bytes.take() % 16),
                  static_cast<std::uint8_t>(bytes.take() % 8), (bytes.take() & 0x80) != 0};
  for (int at = first; at < first + count && at < torvik::kScreenRows * torvik::kScreenColumns;
       ++at) {
    grid.at(1 + at / torvik::kScreenColumns, 1 + at % torvik::kScreenColumns) = cell;
  }
}

[[noreturn]] void failed(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes bytes(data, size);
  const TerminalProfile profile = profileFrom(bytes);
  int rows = sizeFrom(bytes, torvik::kScreenRows);
  int columns = sizeFrom(bytes, torvik::kScreenColumns);
  torvik::terminal::ScreenRenderer renderer(profile);
  renderer.resize(rows, columns);
  torvik::testing::TerminalModel model(rows, columns, torvik::testing::traitsOf(profile));
  ScreenGrid grid;
  for (int step = 0; step < 64 && !bytes.empty(); ++step) {
    const std::uint8_t what = bytes.take();
    if (what % 16 == 0) {
      rows = sizeFrom(bytes, torvik::kScreenRows);
      columns = sizeFrom(bytes, torvik::kScreenColumns);
      renderer.resize(rows, columns);
      model.resize(rows, columns);
    } else {
      changeCells(bytes, grid);
    }
    std::string out;
    renderer.render(grid, out);
    try {
      model.feed(out);
    } catch (const torvik::testing::ModelError& error) {
      failed(std::string("the terminal model refused the bytes: ") + error.what());
    }
    if (const auto mismatch = torvik::testing::firstMismatch(model, grid, profile)) {
      failed("step " + std::to_string(step) + ": " + *mismatch);
    }
    if (model.lineDrawingSet()) failed("the line-drawing set is left on");
  }
  return 0;
}
