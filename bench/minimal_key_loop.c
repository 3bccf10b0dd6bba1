/* The least a program can do for a typed key on a terminal: raw mode, one blocking read
 * per key, and for an arrow the cursor's move as the terminal's own motion, in one write.
 * It asks the same question as the editor and ends on q, so that bench/key_cost.py drives
 * it as it drives the editor. */
#include <string.h>
#include <termios.h>
#include <unistd.h>

int main(void) {
  struct termios saved;
  struct termios raw;
  if (tcgetattr(0, &saved) != 0) return 1;
  raw = saved;
  cfmakeraw(&raw);
  tcsetattr(0, TCSANOW, &raw);
  static const char question[] = "laad bestand? J/N";
  ssize_t written = write(1, question, sizeof question - 1);
  char keys[64];
  for (ssize_t got; written >= 0 && (got = read(0, keys, sizeof keys)) > 0;) {
    if (keys[0] == 'q') break;
    if (got == 3 && keys[0] == '\033') written = write(1, keys, 3);
  }
  tcsetattr(0, TCSANOW, &saved);
  return 0;
}
