/*
 * Clears a fresh console, draws the editor's picture and then the start marker over it, and
 * returns the grid that the console kept.
 */
#include "mapper/loaded_picture.hpp"

#include "display/playfield_drawing.hpp"
#include "runtime/console.hpp"
#include "runtime/console_device.hpp"

namespace torvik::mapper {

ScreenGrid loadedPicture(const LevelTables& tables) {
  NoDevice device;
  Console console({device});
  console.clearScreen();
  drawEditorPicture(console, 0.0F, 0.0F, 0.0F, tables, layout::kStartRow, layout::kStartColumn);
  drawStartMarker(console);
  return console.grid();
}

}  // namespace torvik::mapper
