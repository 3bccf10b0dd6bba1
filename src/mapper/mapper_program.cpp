/*
 * Runs one subcommand from its arguments to its exit status. runMapper parses them against kTable,
 * answers help and wrong usage itself, and otherwise builds a Command, whose run() calls the
 * handler that the shape points to. Handlers load levels, turn them into text or a picture, and
 * write that to standard output or a file. A FatalError that a handler lets through ends in
 * runMapper, which reports it with failed(); check and showAsText catch the failures of a level
 * themselves, since they must go on after one.
 */
#include "mapper/mapper_program.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>

#include "levelfile/level_file.hpp"
#include "mapper/command_line.hpp"
#include "mapper/level_check.hpp"
#include "mapper/level_diff.hpp"
#include "mapper/level_json.hpp"
#include "mapper/loaded_picture.hpp"
#include "mapper/plain_picture.hpp"
#include "mapper/png_picture.hpp"
#include "mapper/side_by_side.hpp"
#include "mapper/svg_picture.hpp"
#include "mapper/terminal_picture.hpp"
#include "runtime/error_table.hpp"
#include "runtime/fatal_error.hpp"
#include "runtime/fatal_report.hpp"

namespace torvik::mapper {

namespace {

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;
// The message in scale() and the help text of render spell this limit out as 16, so all three
// change together.
constexpr int kLargestScale = 16;
// A level's JSON form is some 30 KB as to-json writes it, and under 100 KB however it is
// laid out and however many digits its numbers carry; more is not a level.
constexpr std::size_t kLargestLevelJson = std::size_t{1024} * 1024;
// Twice the pixels of the largest Debian console font (16x32) at the largest scale: the
// picture and its PNG in memory stay within a few hundred megabytes.
constexpr std::size_t kMostPicturePixels = std::size_t{1} << 28;

// Why a failure happened, then the editor's error number and message: "No such file or
// directory (error 53: File not found)".
std::string failureWhy(const FatalError& failure) {
  const std::string number = "error " + std::to_string(failure.number());
  const std::string_view message = errorMessage(failure.number());
  const std::string reason = failureReason(failure);
  // Without a reason the message moves to the front: "File not found (error 53)".
  if (reason.empty()) return std::string(message) + " (" + number + ")";
  return reason + " (" + number + ": " + std::string(message) + ")";
}

// A wrong command line, "torvik-map: cannot run show: why", followed by the usage of the
// command, or of torvik-map before a command is known; returns the exit status.
int wrongUsage(ByteSink& errors, const CommandShape* shape, std::string_view why) {
  std::string text = "torvik-map: cannot run";
  if (shape != nullptr) text.append(" ").append(shape->name);
  text.append(": ").append(why).append("\n");
  text += shape != nullptr ? commandUsage(*shape) : programUsage(commandTable());
  errors.write(text);
  errors.flush();
  return kUsage;
}

// Ignores the case of ASCII letters by setting bit 0x20 on both sides: 'S' (0x53) and 's' (0x73)
// both become 0x73, so "OUT.SVG" ends with ".svg". The length is compared first because the
// iterator would otherwise start before the text.
bool endsWith(std::string_view text, std::string_view end) {
  if (text.size() < end.size()) return false;
  return std::equal(end.begin(), end.end(), text.end() - static_cast<std::ptrdiff_t>(end.size()),
                    [](char a, char b) { return (a | 0x20) == (b | 0x20); });
}

}  // namespace

// One command at work. Its failures carry the file they happened on to the one report.
class Command {
 public:
  Command(const ParsedCommand& command, MapperPorts& ports) : command_(command), ports_(ports) {}

  // Each command's shape beside its handler.
  static const std::vector<CommandShape> kTable;

  // Handlers index their operands without a check, because parseCommandLine has already held the
  // count to the limits of the shape.
  int run() { return (this->*command_.shape->run)(); }

  // A failure of the file system or the loader; returns the exit status.
  int failed(const FatalError& failure) {
    return failed(failedActivity(failure), failureWhy(failure));
  }

 private:
  static void say(ByteSink& sink, std::string_view text) {
    sink.write(text);
    sink.flush();
  }

  // Every failure of the command, as "torvik-map: WHAT: why"; returns the exit status.
  int failed(std::string_view what, std::string_view why) {
    say(ports_.errors, "torvik-map: " + std::string(what) + ": " + std::string(why) + "\n");
    // The status comes from the shape because diff needs 1 for levels that differ and so fails
    // with 2, where the other commands fail with 1.
    return command_.shape->failureStatus;
  }

  int usage(std::string_view why) { return wrongUsage(ports_.errors, command_.shape, why); }

  // The values come back in the order of the file; callers that draw, compare or list them pass
  // them through tablesFromFileOrder first.
  LevelValues load(std::string_view path) {
    LevelValues values{};
    loadLevel(ports_.files, values, path);
    return values;
  }

  // The bytes of `path` ("-": standard input), or nothing when it holds more than `limit`,
  // of which no more than one block is read.
  std::optional<std::string> readAtMost(std::string_view path, std::size_t limit) {
    try {
      // Declared outside the branch so that the opened file lives as long as `source` points to
      // it. Standard input belongs to the ports and is not owned here.
      std::unique_ptr<InputFile> file;
      ByteSource* source = &ports_.input;
      if (path != "-") {
        file = ports_.files.openForReading(path);
        source = file.get();
      }
      std::string bytes;
      std::array<char, 65536> block{};
      while (const std::size_t count = source->read(block)) {
        bytes.append(block.data(), count);
        // Checked after each block, so `bytes` never grows past the limit by more than 65536. A
        // file of exactly `limit` bytes is accepted: with 1 MiB, 16 full blocks pass and one byte
        // more gives nothing.
        if (bytes.size() > limit) return std::nullopt;
      }
      return bytes;
    } catch (FatalError& failure) {
      // Adds what was being done and the path to the same exception, which failed() later turns
      // into the first part of the report.
      failure.during(Activity::readingInput, path);
      throw;
    }
  }

  void writeFile(std::string_view path, std::string_view bytes) {
    try {
      const std::unique_ptr<OutputFile> file = ports_.files.openForReplacing(path);
      file->write(bytes);
      // Reached only when the write did not throw, so content that was cut short is never
      // committed.
      file->commit();
    } catch (FatalError& failure) {
      failure.during(Activity::writingOutput, path);
      throw;
    }
  }

  // Asks for the terminal only when a handler needs it: commands that write files or plain lists
  // never make the call.
  terminal::TerminalProfile profile() const {
    return terminal::describeTerminal(ports_.terminal());
  }

  // Its size and FNV-1a hash, or nothing where it cannot be read: then the error says why.
  std::string fingerprint(std::string_view path) {
    std::uint32_t hash = 2166136261U;
    std::size_t size = 0;
    try {
      const std::unique_ptr<InputFile> file = ports_.files.openForReading(path);
      std::array<char, 65536> block{};
      while (const std::size_t count = file->read(block)) {
        // The cast keeps a byte above 0x7F from being sign-extended, which would spoil the upper
        // bits of the hash where char is signed. The product wraps modulo 2^32, as the hash
        // requires.
        for (std::size_t at = 0; at < count; ++at)
          hash = (hash ^ static_cast<unsigned char>(block[at])) * 16777619U;
        size += count;
      }
    } catch (const FatalError&) {
      // A failure halfway through drops the partial hash as well, and showAsText then prints its
      // error line alone.
      return {};
    }
    std::array<char, 8> hex{};
    std::fill(hex.begin(), hex.end(), '0');
    const auto written = std::to_chars(hex.data(), hex.data() + hex.size(), hash, 16).ptr;
    // to_chars writes no leading zeros, so the digits stand at the left with the filler behind
    // them; the rotation swaps the two. Hash 0x1a2b gives "1a2b0000", then "00001a2b". Eight
    // places hold any 32-bit value.
    std::rotate(hex.begin(), hex.begin() + (written - hex.data()), hex.end());
    return std::to_string(size) + " bytes, hash " + std::string(hex.data(), hex.size()) + "\n";
  }

  // For git's textconv, which must never fail on a level: one that does not load shows as
  // the line of its error, so that a diff still shows every other file, and as its size and
  // hash, so that a change between two such levels still shows.
  int showAsText() {
    std::string text;
    try {
      text = plainPicture(loadedPicture(tablesFromFileOrder(load(command_.operands[0]))));
    } catch (const FatalError& failure) {
      text = "this level does not load: " + failureWhy(failure) + "\n";
      // Opens the file a second time, since the failed load leaves no bytes to hash.
      text += fingerprint(command_.operands[0]);
    }
    say(ports_.output, text);
    return kDone;
  }

  int show() {
    if (command_.has("--textconv")) return showAsText();
    const ScreenGrid picture = loadedPicture(tablesFromFileOrder(load(command_.operands[0])));
    const terminal::TerminalProfile terminal = profile();
    // Any one of the three is enough for plain text: the option, an output that is no terminal, or
    // a terminal that cannot place the cursor.
    const bool plain =
        command_.has("--plain") || !ports_.outputIsTerminal || !terminal.placesCursor;
    say(ports_.output, plain ? plainPicture(picture) : terminalPicture(picture, terminal));
    return kDone;
  }

  int check() {
    const bool quiet = command_.has("--quiet");
    int status = kDone;
    // A level that fails sets the status and the loop goes on, so every file gets its verdict.
    // Warnings leave the status alone.
    for (const std::string_view path : command_.operands) {
      const std::string name(path);
      std::string lines;
      try {
        const std::vector<std::string> warnings = levelWarnings(tablesFromFileOrder(load(path)));
        // Skips the write below for a level that loads; one that does not load has already left
        // for the handler, so --quiet still prints it.
        if (quiet) continue;
        lines = name + ": loads\n";
        for (const std::string& warning : warnings) {
          lines.append(name).append(": warning: ").append(warning).append("\n");
        }
      } catch (const FatalError& failure) {
        lines = name + ": does not load: " + failureWhy(failure) + "\n";
        status = kFailed;
      }
      // outside the try: a failed write to the output is not this level's failure
      ports_.output.write(lines);
    }
    ports_.output.flush();
    return status;
  }

  // Returns an exit status when the option is wrong, and nothing when `value` is good to use.
  std::optional<int> scale(int& value) {
    const std::string_view text = command_.value("--scale").value_or("1");
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so the end is compared too: "2x"
    // parses as 2 but is refused. "+2", " 2" and "" fail to parse, a number too large for int
    // gives an error code, and "0" and "17" fall to the range.
    if (parsed.ec != std::errc() || parsed.ptr != text.data() + text.size() || value < 1 ||
        value > kLargestScale) {
      return usage("--scale takes a whole number from 1 to 16");
    }
    return std::nullopt;
  }

  // Fails in two ways: nothing, with `problem` set, for content that is too large or is no font,
  // and a FatalError when the file cannot be read. The caller font() relies on the difference.
  std::optional<PsfFont> fontAt(std::string_view path, std::string& problem) {
    const std::optional<std::string> bytes = readAtMost(path, kLargestFontBytes);
    if (!bytes) {
      problem = "more than 16 MiB, larger than any console font";
      return std::nullopt;
    }
    return PsfFont::parse(*bytes, problem);
  }

  // The font chosen, else the first default one there is; `problem` says why the one named
  // by `fontName` is none.
  std::optional<PsfFont> font(std::string& fontName, std::string& problem) {
    // A font named by the user is the only one tried; when it is missing, the FatalError goes on
    // to the report instead of leading to a default.
    if (const std::optional<std::string_view> chosen = command_.value("--font")) {
      fontName = *chosen;
      return fontAt(*chosen, problem);
    }
    for (const std::string& path : ports_.fontPaths) {
      try {
        // Set before the attempt, so that a default font that exists but does not parse is named
        // with its problem. Such a font ends the search; the next path is not tried.
        fontName = path;
        return fontAt(path, problem);
      } catch (const FatalError& failure) {
        // Only a missing file or directory leads to the next path. Any other failure concerns a
        // font that may well be there, and is reported.
        if (failure.number() != error::fileNotFound && failure.number() != error::pathNotFound) {
          throw;
        }
      }
    }
    // The last path tried is still in it; render takes an empty name to mean that no default font
    // was found.
    fontName.clear();
    return std::nullopt;
  }

  int render() {
    // The options are checked before the level is loaded, so a wrong command line is told even
    // when the level is bad too.
    const std::optional<std::string_view> out = command_.value("-o");
    if (!out) return usage("it needs -o OUT.svg or -o OUT.png");
    const bool svg = endsWith(*out, ".svg");
    if (!svg && !endsWith(*out, ".png"))
      return usage("the picture's name must end in .svg or .png");
    int pixels = 1;
    if (const std::optional<int> status = scale(pixels)) return *status;

    const ScreenGrid picture = loadedPicture(tablesFromFileOrder(load(command_.operands[0])));
    if (svg) {
      writeFile(*out, svgPicture(picture, pixels));
      return kDone;
    }
    std::string fontName;
    std::string fontProblem;
    const std::optional<PsfFont> glyphs = font(fontName, fontProblem);
    const std::string drawing = "cannot draw " + std::string(*out);
    // Comes before the test of `glyphs`, which are absent in this case as well. The message takes
    // the first path, so `fontPaths` must not be empty.
    if (fontName.empty()) {
      return failed(drawing, "no console font for the PNG glyphs: " + ports_.fontPaths.front() +
                                 " comes with the Debian package console-setup-linux, and "
                                 "--font takes any PSF console font; an SVG needs no font");
    }
    if (!glyphs) return failed("cannot use " + fontName, fontProblem);
    const auto scale = static_cast<std::size_t>(pixels);
    // Each factor is widened before it is multiplied, so the product is not computed in int. A
    // glyph 8 pixels wide at scale 3 takes 24 pixels in each column.
    const std::size_t width = static_cast<std::size_t>(glyphs->width()) * scale * kScreenColumns;
    const std::size_t height = static_cast<std::size_t>(glyphs->height()) * scale * kScreenRows;
    // Tested before pngPicture is called, so a picture that is too large is refused before it is
    // drawn.
    if (width * height > kMostPicturePixels) {
      return failed(drawing, "a picture of " + std::to_string(width) + "x" +
                                 std::to_string(height) +
                                 " pixels is more than torvik-map draws (" +
                                 std::to_string(kMostPicturePixels) +
                                 " pixels at most); give a smaller --scale");
    }
    std::string error;
    const std::optional<std::string> png = pngPicture(picture, *glyphs, pixels, error);
    if (!png) return failed(drawing, "libpng: " + error);
    // The whole PNG is ready by now, so a drawing that fails leaves the output file untouched.
    writeFile(*out, *png);
    return kDone;
  }

  int diff() {
    const std::string_view before = command_.operands[0];
    const std::string_view after = command_.operands[1];
    // Both levels load before anything is printed; a failure of either leaves standard output
    // empty and gives status 2.
    const LevelTables old = tablesFromFileOrder(load(before));
    const LevelTables now = tablesFromFileOrder(load(after));
    const std::vector<std::string> lines = levelDifferences(old, now);
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    // Piped output gets the list alone. Equal levels print nothing at all.
    if (!lines.empty() && ports_.outputIsTerminal) {
      text += '\n';
      text += sideBySide(loadedPicture(old), loadedPicture(now), before, after, profile());
    }
    say(ports_.output, text);
    // kFailed here means that the levels differ, not that something went wrong.
    return lines.empty() ? kDone : kFailed;
  }

  int toJson() {
    // The text is complete before the output is opened, so a level that does not load leaves an
    // existing OUT as it was.
    const std::string json = levelJson(tablesFromFileOrder(load(command_.operands[0])));
    if (const std::optional<std::string_view> out = command_.value("-o")) {
      writeFile(*out, json);
    } else {
      say(ports_.output, json);
    }
    return kDone;
  }

  int fromJson() {
    const std::optional<std::string_view> out = command_.value("-o");
    // Told before the source is read, so a missing -o does not first wait for standard input.
    if (!out) return usage("it needs -o FILE");
    const std::string_view source = command_.operands[0];
    const std::string_view name = source == "-" ? "standard input" : source;
    const std::optional<std::string> text = readAtMost(source, kLargestLevelJson);
    const std::string reading = "cannot read " + std::string(name);
    // The size in the message repeats kLargestLevelJson by hand and has to follow it.
    if (!text) return failed(reading, "more than 1 MiB, larger than the JSON form of any level");
    std::string wrong;
    const std::optional<LevelValues> level = levelFromJson(*text, wrong);
    if (!level) return failed(reading, wrong);
    // Reached only with a level that parsed in full, so wrong JSON never touches FILE.
    // levelFromJson gives the values in the form that saveLevel takes, without a conversion.
    saveLevel(ports_.files, *level, *out);
    return kDone;
  }

  // Both are references, so the parsed command and the ports must outlive this object.
  const ParsedCommand& command_;
  MapperPorts& ports_;
};

// The parser accepts just the options listed here, so one that a handler asks for with has() or
// value() must be in its entry too, flags in the first set and options with a value in the second.
// The operand limit of check is -1 as a size_t, the largest there is, which means no upper limit.
// The table is filled during static initialisation, so no static object of another source file may
// rely on it.
const std::vector<CommandShape> Command::kTable = {
    {"show",
     "show [--plain | --textconv] FILE",
     "Draws the level as the editor shows it after loading it. On a terminal it draws\n"
     "over the screen in the editor's colours; with --plain, or when standard output\n"
     "is not a terminal, it prints the 25 rows as UTF-8 text.\n"
     "  --plain     text only, no escape sequences\n"
     "  --textconv  text only, and a file that does not load prints its error as the\n"
     "              text, with exit status 0: for git's diff textconv\n",
     1,
     1,
     {"--plain", "--textconv"},
     {},
     &Command::show,
     kFailed},
    {"check",
     "check [--quiet] FILE...",
     "Loads each file as the editor does and prints its verdict on standard output:\n"
     "\"loads\", or \"does not load\", why, and the editor's error number and message.\n"
     "For a level that loads it warns of objects that are never seen, objects sharing\n"
     "a cell, positions between cells and full tables. Exit status 0 when every file\n"
     "loads, 1 when one does not.\n"
     "  --quiet  print only the files that do not load\n",
     1,
     static_cast<std::size_t>(-1),
     {"--quiet"},
     {},
     &Command::check,
     kFailed},
    {"render",
     "render FILE -o OUT.svg|OUT.png [--scale N] [--font FONT]",
     "Draws the picture of the level, cell for cell in the editor's colours on black,\n"
     "as an SVG or PNG file. The PNG glyphs come from a console font (PSF), by\n"
     "default the VGA font of Debian's console-setup-linux.\n"
     "  -o OUT      the picture to write; its name ends in .svg or .png\n"
     "  --scale N   every font pixel as N by N pixels, 1 to 16 (default 1)\n"
     "  --font FONT a PSF console font for the PNG glyphs\n",
     1,
     1,
     {},
     {"-o", "--scale", "--font"},
     &Command::render,
     kFailed},
    {"diff",
     "diff A B",
     "Lists, per table, the slots whose objects appeared, disappeared or moved\n"
     "between levels A and B; on a terminal it then shows both pictures side by side\n"
     "with the changed cells in reverse video. Exit status 0 when the levels are\n"
     "equal, 1 when they differ, 2 when one does not load.\n",
     2,
     2,
     {},
     {},
     &Command::diff,
     kUsage},  // 1 says that the levels differ
    {"to-json",
     "to-json FILE [-o OUT.json]",
     "Writes the level as JSON (see docs/level.schema.json), to standard output or\n"
     "OUT.\n"
     "  -o OUT  the JSON file to write\n",
     1,
     1,
     {},
     {"-o"},
     &Command::toJson,
     kFailed},
    {"from-json",
     "from-json JSON -o FILE",
     "Reads a level in JSON (\"-\" for standard input) and writes FILE as the editor\n"
     "saves a level. Invalid JSON, a wrong shape or a wrong count of slots writes\n"
     "nothing.\n"
     "  -o FILE  the level file to write\n",
     1,
     1,
     {},
     {"-o"},
     &Command::fromJson,
     kFailed},
};

// A view of the table, not a copy; the shape pointers in a parsed command point into it.
std::span<const CommandShape> commandTable() {
  return Command::kTable;
}

// In order of preference: font() takes the first one that exists.
std::vector<std::string> defaultFontPaths() {
  return {"/usr/share/consolefonts/FullGreek-VGA16.psf.gz",
          "/usr/share/consolefonts/Uni2-VGA16.psf.gz"};
}

int runMapper(std::span<const std::string_view> arguments, MapperPorts& ports) {
  const std::span<const CommandShape> commands = commandTable();
  const CommandLine line = parseCommandLine(arguments, commands);
  // Must come before the test for a missing command, because `line.command` is empty for --help
  // and --version too.
  if (line.help || line.version) {
    ports.output.write(line.help ? programUsage(commands) : versionText());
    ports.output.flush();
    return kDone;
  }
  if (!line.command) return wrongUsage(ports.errors, line.shape, line.error);
  if (line.command->help) {
    ports.output.write(commandUsage(*line.command->shape));
    ports.output.flush();
    return kDone;
  }
  // Built outside the try so that the handler below can still report through it.
  Command command(*line.command, ports);
  try {
    return command.run();
  } catch (const FatalError& failure) {
    return command.failed(failure);
  }
}

}  // namespace torvik::mapper
