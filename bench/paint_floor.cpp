// The byte floor of the paints in files, as support/paint_floor.hpp finds it.
//
// Usage: torvik_paint_floor [--ascii] [--no-erase] [--repeat=none|single|any]
//        [--picture=ROWSxCOLUMNS] ROWS COLUMNS STEP...
// A STEP is a file with the bytes of one paint, or resize:ROWSxCOLUMNS. The paints are
// decoded in turn by the strict terminal model; for each one the floor is searched from the
// state the model was in before it (what it shows, the cursor, the pen, the character set)
// to the picture after it, plus the mode changes (alternate screen, cursor shown) it made.
// Prints a JSON list with {"bytes", "floor"} for each paint. The search's own bytes are fed
// to the model as well and must give the same picture, so the floor is one that can be sent.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "support/paint_floor.hpp"
#include "support/terminal_model.hpp"

namespace torvik::bench {
namespace {

using testing::Area;
using testing::cellsOf;
using testing::floorOf;
using testing::ModelCell;
using testing::TerminalModel;
using testing::TerminalTraits;
using Repeat = TerminalTraits::Repeat;

int run(int argc, char** argv) {
  TerminalTraits traits;
  Area picture{25, 40};
  int argument = 1;
  for (; argument < argc && std::string(argv[argument]).starts_with("--"); ++argument) {
    const std::string option = argv[argument];
    if (option == "--ascii") {
      traits.utf8 = false;
    } else if (option == "--no-erase") {
      traits.erasesInBackground = false;
    } else if (option == "--repeat=none") {
      traits.repeat = Repeat::none;
    } else if (option == "--repeat=single") {
      traits.repeat = Repeat::singleByte;
    } else if (option == "--repeat=any") {
      traits.repeat = Repeat::any;
    } else if (option.starts_with("--picture=")) {
      const std::size_t by = option.find('x');
      picture = {std::stoi(option.substr(10, by - 10)), std::stoi(option.substr(by + 1))};
    } else {
      std::cerr << "unknown option " << option << "\n";
      return 2;
    }
  }
  if (argc - argument < 3) {
    std::cerr << "usage: torvik_paint_floor [options] ROWS COLUMNS STEP...\n";
    return 2;
  }
  TerminalModel model(std::stoi(argv[argument]), std::stoi(argv[argument + 1]), traits);
  std::cout << "[";
  bool firstPaint = true;
  for (argument += 2; argument < argc; ++argument) {
    const std::string step = argv[argument];
    if (step.starts_with("resize:")) {
      const std::size_t by = step.find('x');
      model.resize(std::stoi(step.substr(7, by - 7)), std::stoi(step.substr(by + 1)));
      continue;
    }
    std::ifstream file(step, std::ios::binary);
    if (!file) throw testing::ModelError("cannot read " + step);
    const std::string paint{std::istreambuf_iterator<char>(file), {}};
    const TerminalModel before = model;
    model.feed(paint);
    if (!model.allKnown()) throw testing::ModelError(step + " leaves cells unknown");
    const std::vector<ModelCell> target = cellsOf(model);
    const std::string floor = floorOf(before, model, picture);
    // The floor's own bytes must give the same picture.
    TerminalModel check = before;
    check.feed(floor);
    const std::vector<ModelCell> reached = cellsOf(check);
    for (std::size_t i = 0; i < target.size(); ++i) {
      if (!reached[i].looksLike(target[i])) {
        throw testing::ModelError("the floor's bytes miss cell " + std::to_string(i) + " of " +
                                  step);
      }
    }
    std::cout << (firstPaint ? "" : ",") << "\n {\"bytes\": " << paint.size()
              << ", \"floor\": " << floor.size() << "}";
    firstPaint = false;
    if (std::getenv("TORVIK_FLOOR_SHOW") != nullptr) {
      std::cerr << "floor of " << step << ":";
      for (const char byte : floor) {
        const auto c = static_cast<unsigned char>(byte);
        if (c == 0x1b) {
          std::cerr << "\\e";
        } else if (c < 0x20) {
          std::cerr << "\\x" << std::hex << int(c) << std::dec;
        } else {
          std::cerr << c;
        }
      }
      std::cerr << "\n";
    }
  }
  std::cout << "\n]\n";
  return 0;
}

}  // namespace
}  // namespace torvik::bench

int main(int argc, char** argv) {
  try {
    return torvik::bench::run(argc, argv);
  } catch (const std::exception& error) {
    std::cerr << "torvik_paint_floor: " << error.what() << "\n";
    return 1;
  }
}
