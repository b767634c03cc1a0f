/*
 * Holds the wording of what the tool tells its user and decides where each message goes. While a
 * run inserts text, a message takes one of two paths: a real run prints a short log line at once,
 * and a check hands Report a severity, a key, a place and a longer explanation, to be printed at
 * the end by PrintCheckResult. Some findings exist in a check alone. A broken character table is
 * remembered in report.brokenTable, after which failed characters and names are counted instead of
 * reported. The command line and the patch mode use no Reporter: their texts are returned as
 * strings or written straight to stdout or stderr.
 */
#include "encoding/messages.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "encoding/table.h"

namespace {

// digits is a minimum width, not a limit: Hex(0x1A, 3) is "01A", and Hex(0x1234567, 6) keeps its
// seven digits. A 64-bit value needs at most 16 digits, so the buffer has room as long as digits
// stays below 24; a larger width would be cut by snprintf.
std::string Hex(std::uint64_t value, int digits) {
  char text[24];
  std::snprintf(text, sizeof text, "%0*llX", digits, static_cast<unsigned long long>(value));
  return text;
}

// The character a valid UTF-8 sequence stands for.
std::uint32_t CodePoint(std::string_view sequence) {
  const auto lead = static_cast<unsigned char>(sequence[0]);
  // The lead byte keeps 5, 4 or 3 bits of the value for a sequence of 2, 3 or 4 bytes, and each
  // later byte adds 6. For C3 A9 that is 3, then (3 << 6) | 0x29 = 0xE9. A one-byte sequence would
  // take the last mask and come out wrong, so it must not be passed.
  std::uint32_t value = sequence.size() == 2 ? lead & 0x1Fu : sequence.size() == 3 ? lead & 0x0Fu : lead & 0x07u;
  for (std::size_t i = 1; i < sequence.size(); ++i)
    value = (value << 6) | (static_cast<unsigned char>(sequence[i]) & 0x3Fu);
  return value;
}

// "1 line", "2 lines".
std::string Counted(std::uint64_t count, std::string_view thing) {
  std::string word(thing);
  // Zero takes the plural too: "0 lines". A final y becomes ies whatever letter stands before it,
  // which suits "entry" but not a word like "day". thing must not be empty, since back() needs a
  // last character.
  if (count != 1) word = word.back() == 'y' ? word.substr(0, word.size() - 1) + "ies" : word + "s";
  return std::to_string(count) + " " + word;
}

std::string Quoted(std::string_view text) { return "\"" + Shown(text) + "\""; }

// What an entry's messages call it: as the log names it, and by its label.
std::string EntryName(const EntryContext& entry) {
  switch (entry.kind) {
    case EntryKind::kScript:
      return "entry line " + Hex(entry.index, 3) + " (label " + Quoted(entry.label) + ")";
    case EntryKind::kEnemy:
      return "enemy name " + std::to_string(entry.index) + " (label " + Quoted(entry.label) + ")";
    case EntryKind::kMenu:
      return "menu slot " + std::to_string(entry.index) + " of the block at line " + std::to_string(entry.blockLine);
    case EntryKind::kNone:
      break;
  }
  return "the text";
}

// The entry a message is about, after the message.
std::string In(const EntryContext& entry) {
  // Brings its own leading space and is empty when there is no entry, so callers can append it to
  // a sentence without a test.
  return entry.kind == EntryKind::kNone ? std::string() : " in " + EntryName(entry);
}

std::string ThingName(const WriteThing& thing) {
  // A menu slot needs no words in front, because the name of its entry already says which slot it
  // is.
  switch (thing.kind) {
    case ThingKind::kEntryText:
      return "the text of " + EntryName(thing.entry);
    case ThingKind::kPointerSlot:
      return "the pointer slot at 0x" + Hex(thing.offset, 6) + " of " + EntryName(thing.entry);
    case ThingKind::kEnemyField:
      return "the name field of " + EntryName(thing.entry);
    case ThingKind::kMenuSlot:
      return EntryName(thing.entry);
  }
  return "";
}

std::string Range(std::uint64_t first, std::uint64_t last) {
  // Both ends are inclusive: last is the last byte touched, not the one after it. A single byte
  // gives "byte 0x000010" and two give "bytes 0x000010-0x000011".
  return first == last ? "byte 0x" + Hex(first, 6) : "bytes 0x" + Hex(first, 6) + "-0x" + Hex(last, 6);
}

// Returns a copy, so a caller can move the column of its place without changing the reporter's
// current line.
Place Here(const Reporter& report) { return report.line; }

Place FileOnly(SourceFile file) {
  // Line, column and text keep their defaults, for a problem that belongs to the file as a whole.
  Place place;
  place.file = file;
  return place;
}

// A line of a real run's log.
#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
void LogLine(const char* format, ...) {
  // Adds no line end of its own, so the format strings carry their "\n".
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
}

}  // namespace

// --- The character table -------------------------------------------------------------------

void CantOpenTable(Reporter& report) {
  // LogLine returns void, so this one statement prints the log line and leaves the function. The
  // other messages with a log line mostly use the same form.
  if (!report.Checking()) return LogLine("Can't open qv_table_eng.txt!\n");
  // The value kept is an index into report.diagnostics, where TableFailures later finds this
  // message again; SIZE_MAX stands for no broken table.
  report.brokenTable = Report(
      report, Severity::kError, SourceFile::kTable, "open", [] { return FileOnly(SourceFile::kTable); },
      "cannot open the character table: every character converts to 00 and every name to 00 00");
}

void TooManyTableEntries(Reporter& report, const Place& place) {
  if (!report.Checking()) return LogLine("Too many entries in qv_table_eng.txt!\n");
  // The callables here and below capture by reference, so Report has to run them before it
  // returns; kept any longer they would refer to arguments that are gone.
  Report(
      report, Severity::kError, SourceFile::kTable, "too-many", [&] { return place; },
      "more than 500 pairs: this pair and all after it are not read");
}

void TableTextTooLong(Reporter& report, const Place& place) {
  if (!report.Checking()) return LogLine("Table text too long, cut to 499 bytes!\n");
  Report(
      report, Severity::kError, SourceFile::kTable, "long-text", [&] { return place; },
      "this text is longer than 499 bytes and is cut to 499");
}

void TableWithoutByteOrderMark(Reporter& report, const Place& place, std::string_view lost) {
  if (!report.Checking()) return;
  Report(
      report, Severity::kWarning, SourceFile::kTable, "no-bom", [&] { return place; },
      [&] {
        return "the file has no byte-order mark, but its first 3 bytes are skipped as one: " + Quoted(lost) +
               " is lost; save the table as UTF-8 with a byte-order mark (or begin it with 3 spare bytes)";
      });
}

void TablePairsShifted(Reporter& report, const Place& place, std::string_view code, std::string_view text) {
  // The first shift explains all that follow.
  if (!report.Checking() || report.brokenTable != SIZE_MAX) return;
  // Setting the index also silences the encoder: from here on UnconvertibleCharacter and
  // UnknownName just count, since a shifted table makes them fail for a cause already told.
  report.brokenTable = Report(
      report, Severity::kError, SourceFile::kTable, "shifted", [&] { return place; },
      [&] {
        return "the code " + Quoted(code) + " has no text on its line, so " + Quoted(text) +
               " on the next line is taken as its text and every later pair is shifted";
      });
}

void TableWithoutSpace(Reporter& report, std::uint64_t pairs) {
  if (!report.Checking()) return;
  Report(
      report, Severity::kWarning, SourceFile::kTable, "no-space", [] { return FileOnly(SourceFile::kTable); },
      [&] {
        return "only " + std::to_string(pairs) +
               " pairs are counted: the space is the 240th pair's, so every space converts to 00";
      });
}

void TableLastPairLost(Reporter& report, const Place& place, std::string_view text) {
  if (!report.Checking()) return;
  Report(
      report, Severity::kWarning, SourceFile::kTable, "last-pair", [&] { return place; },
      [&] {
        return "the file ends right after " + Quoted(text) + " with no line end, so this last pair is not counted";
      });
}

void TableNameNeverMatches(Reporter& report, std::string_view file, std::uint64_t offset, std::string_view name) {
  if (!report.Checking()) return;
  // Builds the spelling to suggest. Just a to z change, so bytes from 0x80 up stay as they are
  // whatever the locale.
  std::string upper(name);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  Report(
      report, Severity::kWarning, SourceFile::kTable, "lower",
      [&] { return PlaceInText(SourceFile::kTable, file, offset); },
      [&] {
        return "the name " + Quoted(name) +
               " can never be used: bracket groups are upper-cased before they are looked up; write " + Quoted(upper);
      });
}

void TableTextUnreachable(Reporter& report, std::string_view file, std::uint64_t offset, std::string_view text) {
  if (!report.Checking()) return;
  Report(
      report, Severity::kWarning, SourceFile::kTable, "unreachable",
      [&] { return PlaceInText(SourceFile::kTable, file, offset); },
      [&] {
        // True when the whole text is a single UTF-8 sequence. Such a text looks like one
        // character in an editor but has several bytes here: C3 A9 is reported as 2 bytes, with
        // the remark that explains why.
        const bool utf8 = Utf8Length(text, 0) == text.size();
        // Two bytes in brackets are taken as raw hex before any name is looked up, so the first
        // letter does not matter there; at other lengths the first letter is the reason given.
        const std::string why = text.size() == 2 ? "[" + Shown(text) + "] is read as a raw hex byte"
                                                 : "a group's name must start with a letter";
        return "the text " + Quoted(text) + " can never be used: it is " + std::to_string(text.size()) + " bytes" +
               (utf8 ? " (one UTF-8 character; the files are read byte by byte)" : "") +
               ", so no plain character, and " + why +
               ": give it a name that starts with a letter and is not 2 characters long";
      });
}

void TableFailures(Reporter& report) {
  // Call this once, after the last text is converted and before the diagnostics are printed:
  // earlier the counts would be incomplete, and a second call would append the note again.
  if (!report.Checking() || report.brokenTable == SIZE_MAX) return;
  Diagnostic& d = report.diagnostics[report.brokenTable];
  // The note is added to the stored message instead of being a diagnostic of its own, so it is
  // printed right under the table error that caused the failures.
  d.text += DisplayName(report, SourceFile::kTable) +
            ": note: because of it, these could not be converted: " + Counted(report.charsFailed, "character") + ", " +
            Counted(report.namesFailed, "name") + "\n";
}

// --- The text encoder ----------------------------------------------------------------------

void UnconvertibleCharacter(Reporter& report, std::size_t at, char c) {
  // char may be signed. Without the cast, byte E9 would be logged as FFFFFFE9, and the comparisons
  // with 0x80 and 0x20 below would go wrong.
  const auto byte = static_cast<unsigned char>(c);
  if (!report.Checking()) {
    return LogLine("UNABLE TO CONVERT CHARACTER: %c %02X\n", c, static_cast<unsigned>(byte));
  }
  // With a broken table nearly every character can fail, and one message for each would bury the
  // cause. The count goes into the note that TableFailures writes.
  if (report.brokenTable != SIZE_MAX) {
    ++report.charsFailed;
    return;
  }
  const Place place = WorkPlace(report, at);
  // The bytes of a UTF-8 character are looked up one by one; the character is reported once,
  // at its first byte that fails.
  const std::string_view line = report.line.text;
  // Turns the column back into an index into the line: with the text at column 9, column 12 is
  // index 3. A place before the text gives line.size(), which fails the test below, so the byte is
  // then reported by itself.
  const std::size_t index =
      place.column >= place.textColumn ? static_cast<std::size_t>(place.column - place.textColumn) : line.size();
  std::string_view sequence;
  // Every byte of a multi-byte UTF-8 character is 0x80 or above, so a plain ASCII byte skips the
  // search.
  if (index < line.size() && byte >= 0x80) {
    // Steps back over continuation bytes (binary 10xxxxxx) to the lead byte, by three at most
    // because a sequence has no more than four bytes. With E2 80 99 at indexes 5 to 7 and the
    // failure at 7, start goes to 6 and then stops at 5.
    std::size_t start = index;
    while (start > 0 && index - start < 3 && (static_cast<unsigned char>(line[start]) & 0xC0) == 0x80) --start;
    const std::size_t length = Utf8Length(line, start);
    // The sequence found must also cover the failing byte. In C3 A9 A9 with the failure at index
    // 2, start reaches 0 but the sequence ends before 2, so the last A9 is a stray byte and is
    // reported as one.
    if (length > 0 && start + length > index) {
      sequence = line.substr(start, length);
      for (std::size_t k = start; k < index; ++k) {
        // An earlier byte of the same character with no code has failed already and brought the
        // report. If E2 has a code but 80 and 99 have none, 80 reports the character and 99
        // returns here.
        if (charCodes[static_cast<unsigned char>(line[k])] == 0) return;
      }
    }
  }
  // The key holds the whole character when one was recognised and otherwise the single byte, so
  // different characters get different keys.
  const std::string key = "char:" + (sequence.empty() ? std::string(1, c) : std::string(sequence));
  Report(
      report, Severity::kError, report.line.file, key, [&] { return place; },
      [&] {
        if (!sequence.empty()) {
          std::string bytes;
          // Lists the bytes with spaces between them, so that é gives "C3 A9" here and U+00E9
          // below.
          for (char b : sequence) bytes += (bytes.empty() ? "" : " ") + Hex(static_cast<unsigned char>(b), 2);
          return "the bytes " + bytes + " are the UTF-8 encoding of " + Quoted(sequence) + " (U+" +
                 Hex(CodePoint(sequence), 4) + ")" + In(report.entry) +
                 "; the files are read byte by byte and the table has no code for them, so each becomes 00: save the "
                 "text in the table's single-byte encoding, or write the table's name for it in brackets";
        }
        // Just printable ASCII is shown as itself, as in '~' (7E). A control byte or one from 0x7F
        // up could upset the terminal or the output's encoding, so it appears as its hex value
        // alone.
        const std::string shown =
            byte >= 0x20 && byte < 0x7F ? "'" + std::string(1, c) + "' (" + Hex(byte, 2) + ")" : "byte " + Hex(byte, 2);
        return "the table has no code for " + shown + In(report.entry) + "; 00 is written in its place";
      });
}

void UnknownName(Reporter& report, std::size_t at, std::string_view word) {
  if (!report.Checking()) {
    // A string_view need not end in a zero byte, so the precision of %.*s bounds what is printed;
    // that precision must be an int, hence the cast.
    return LogLine("Couldn't convert control code: %.*s\n", static_cast<int>(word.size()), word.data());
  }
  // Same rule as for characters, with a count of its own, because the names come from the same
  // table.
  if (report.brokenTable != SIZE_MAX) {
    ++report.namesFailed;
    return;
  }
  Report(
      report, Severity::kError, report.line.file, "name:" + std::string(word), [&] { return WorkPlace(report, at); },
      [&] {
        return "[" + Shown(word) + "]" + In(report.entry) +
               " is no control code and names no table entry; 00 00 is written in its place";
      });
}

void UnknownControlCode(Reporter& report, std::size_t at, std::string_view word) {
  if (!report.Checking()) {
    return LogLine("UNKNOWN CONTROL CODE: %.*s\n", static_cast<int>(word.size()), word.data());
  }
  // Reported even when the table is broken, unlike an unknown name: the message is about the form
  // of the group, so the table's failure does not explain it.
  Report(
      report, Severity::kError, report.line.file, "unknown:" + std::string(word), [&] { return WorkPlace(report, at); },
      [&] {
        return "unknown control code " + Quoted(word) + In(report.entry) +
               ": it adds nothing (a group is a keyword, raw bytes with a first word of 2 characters, or a table name)";
      });
}

void MissingPauseValue(Reporter& report, std::size_t at) {
  if (!report.Checking()) return LogLine("Missing value for PAUSE!\n");
  Report(
      report, Severity::kError, report.line.file, "pause", [&] { return WorkPlace(report, at); },
      [&] { return "[PAUSE] without its value" + In(report.entry) + ": 00 is used; write it as [PAUSE 3C]"; });
}

void GroupInsideGroup(Reporter& report, std::size_t at, std::size_t inner) {
  if (!report.Checking()) return;
  // Points at the inner bracket, while the text gives the column of the outer one. The user needs
  // both: the outer group is the one that lacks its "]".
  Report(
      report, Severity::kWarning, report.line.file, "nested", [&] { return WorkPlace(report, inner); },
      [&] {
        return "a \"[\" inside the group that starts at column " + std::to_string(WorkPlace(report, at).column) +
               In(report.entry) + ": that group runs to the next \"]\" and swallows this one; close the first group";
      });
}

void TwoLetterGroupIsHex(Reporter& report, std::size_t at, std::string_view word) {
  if (!report.Checking()) return;
  // The prefix keeps this key apart from the "name:" key that UnknownName builds from the same
  // word.
  Report(
      report, Severity::kWarning, report.line.file, "hex-name:" + std::string(word),
      [&] { return WorkPlace(report, at); },
      [&] {
        return "[" + Shown(word) + "]" + In(report.entry) + " is read as a raw hex byte, not as the table's name " +
               Quoted(word) + ": a group whose first word has 2 characters is always hex";
      });
}

// --- The files of the run ------------------------------------------------------------------

void CantOpenImage(Reporter& report) {
  if (!report.Checking()) return LogLine("Couldn't open test.gba!\n");
  Report(
      report, Severity::kError, SourceFile::kImage, "open", [] { return FileOnly(SourceFile::kImage); },
      "cannot open the image for update: a real run stops here and writes nothing");
}

void CantWriteImage(Reporter& report) {
  // The test is reversed here: a check leaves the image unchanged, so it has nothing to say about
  // a failed write.
  if (!report.Checking()) LogLine("Couldn't write test.gba!\n");
}

void CantOpenScript(Reporter& report) {
  if (!report.Checking()) return LogLine("Couldn't open qv_script_eng.txt!\n");
  Report(
      report, Severity::kError, SourceFile::kScript, "open", [] { return FileOnly(SourceFile::kScript); },
      "cannot open the script: a real run stops here and writes nothing");
}

void CantOpenPointerList(Reporter& report, std::string_view path) {
  // path is used by the log alone; in a check the file is identified by its SourceFile.
  if (!report.Checking()) return LogLine("Couldn't open %.*s!\n", static_cast<int>(path.size()), path.data());
  Report(
      report, Severity::kError, SourceFile::kPointers, "open", [] { return FileOnly(SourceFile::kPointers); },
      "cannot open the pointer list: the texts are written, but no pointer is set");
}

void CantOpenEnemies(Reporter& report) {
  if (!report.Checking()) return LogLine("Couldn't open qv_enemies_eng.txt!\n");
  // A note, not a warning: a project without enemy names is allowed. PrintCheckResult has counters
  // for errors and warnings and none for notes.
  Report(
      report, Severity::kNote, SourceFile::kEnemies, "open", [] { return FileOnly(SourceFile::kEnemies); },
      "no enemy names: none is written");
}

void CantOpenMenus(Reporter& report) {
  if (!report.Checking()) return LogLine("Couldn't open qv_menus_eng.txt!\n");
  Report(
      report, Severity::kNote, SourceFile::kMenus, "open", [] { return FileOnly(SourceFile::kMenus); },
      "no menus: none is written");
}

// Takes no reporter, so it prints in either kind of run, and it builds no string, which could
// itself fail when memory has run out.
void OutOfMemory() { LogLine("Out of memory!\n"); }

// --- Entries and slots ---------------------------------------------------------------------

void MarkerNotAtPrefix(Reporter& report, std::size_t markerEnd, std::size_t prefix) {
  if (!report.Checking()) return;
  const std::string_view text = report.line.text;
  // A byte-order mark stands at the very start of a file, so both line and column must be 1.
  // substr(0, 3) on a shorter text simply gives fewer characters and the comparison fails.
  const bool bom = report.line.line == 1 && report.line.textColumn == 1 && text.substr(0, 3) == "\xEF\xBB\xBF";
  std::string why;
  const char* key = "marker-long";
  // Tested before the label's width: the mark moves everything on the line by 3 bytes, and blaming
  // the label would send the user to the wrong place.
  if (bom) {
    key = "marker-bom";
    why = "the file starts with a byte-order mark (3 bytes): save it without one";
  } else if (markerEnd < prefix) {
    key = "marker-short";
    // With markerEnd 9 and prefix 11 this says that the prefix takes "2 more characters" of the
    // text.
    why =
        "the label is too short, so the prefix takes " + Counted(prefix - markerEnd, "more character") + " of the text";
  } else {
    // Taken whenever markerEnd is not below prefix, equality included, so the caller must call
    // this function just when the two differ.
    why =
        "a comment that holds \"-E:\" is an entry too and shifts every later entry; a label of the wrong width puts "
        "its extra characters into the text";
  }
  Report(
      report, Severity::kWarning, report.line.file, key, [&] { return WorkPlace(report, 0); },
      [&] {
        return "this line is " + EntryName(report.entry) + ", but its \"-E:\" ends at column " +
               std::to_string(markerEnd) + ", not at column " + std::to_string(prefix) +
               ", so its text starts here: " + why;
      });
}

void LastLineDropped(Reporter& report, std::string_view what) {
  if (!report.Checking()) return;
  Report(
      report, Severity::kWarning, report.line.file, "last-line", [&] { return Here(report); },
      [&] {
        // what is a noun that has to read well after "this".
        return "the file's last line has no line end, so this " + std::string(what) +
               " is not read: end the file with a line end";
      });
}

void LineSplit(Reporter& report) {
  if (!report.Checking()) return;
  Report(
      report, Severity::kWarning, report.line.file, "split",
      [&] {
        Place place = Here(report);
        // The column just past the last character read, where the split happened: a text at column
        // 1 with 4999 characters gives column 5000.
        place.column = place.textColumn + place.text.size();
        return place;
      },
      [&] {
        return std::string("this line is longer than 4999 characters: the rest, from column " +
                           std::to_string(report.line.textColumn + report.line.text.size()) +
                           " on, is read as a line of its own" + In(report.entry));
      });
}

void EntryWithoutEnd(Reporter& report) {
  if (!report.Checking()) return;
  Report(
      report, Severity::kWarning, report.line.file, "no-end",
      [&] {
        Place place = Here(report);
        // Points just behind the line's last character, the spot where [END] would be added.
        place.column = place.textColumn + place.text.size();
        return place;
      },
      [&] {
        return EntryName(report.entry) + " does not end with [END] (FF 00): the game reads on into the next text";
      });
}

void EnemyNameTooLong(Reporter& report, std::string_view line, std::uint64_t count) {
  // The log repeats the source line, while the check names the entry and gives its converted size.
  // The size counts bytes after conversion, so a short name with bracket groups can be too long
  // and a long-looking one can fit.
  if (!report.Checking()) return LogLine("Enemy name too long: %.*s\n", static_cast<int>(line.size()), line.data());
  Report(
      report, Severity::kWarning, report.line.file, "long", [&] { return WorkPlace(report, 0); },
      [&] {
        return EntryName(report.entry) + " converts to " + std::to_string(count) +
               " bytes; its field holds 8, so it is cut after the 8th byte";
      });
}

void MenuTextTooLong(Reporter& report, std::string_view line, std::uint64_t count, std::uint64_t width) {
  if (!report.Checking()) return LogLine("too long: %.*s\n", static_cast<int>(line.size()), line.data());
  Report(
      report, Severity::kWarning, report.line.file, "long", [&] { return WorkPlace(report, 0); },
      [&] {
        // Unlike the 8 bytes of an enemy name, the limit comes in as width, because each menu
        // block's header declares its own.
        return EntryName(report.entry) + " converts to " + std::to_string(count) + " bytes; its slot holds " +
               std::to_string(width) + ", so it is cut there";
      });
}

void BadBlockHeader(Reporter& report, std::string_view line) {
  if (!report.Checking()) return LogLine("Bad BLOCKSTART line: %.*s\n", static_cast<int>(line.size()), line.data());
  Report(
      report, Severity::kError, report.line.file, "header", [&] { return Here(report); },
      "this header lacks its three hex numbers (offset, slot width, slot count): the block declares no slots");
}

void HeaderInsideBlock(Reporter& report) {
  if (!report.Checking()) return;
  // strstr reads on to a zero byte and knows nothing of the view's length, so report.line.text
  // must point into a zero-terminated buffer.
  const char* found = std::strstr(report.line.text.data(), "BLOCKSTART");
  // When the word is not found, the message falls back to the start of the line. Found at index 4
  // of a text at column 1, it is shown at column 5.
  const std::size_t at = found != nullptr ? static_cast<std::size_t>(found - report.line.text.data()) : 0;
  Report(
      report, Severity::kWarning, report.line.file, "header-in-block",
      [&] {
        Place place = Here(report);
        place.column = place.textColumn + at;
        return place;
      },
      [&] {
        return "this line holds BLOCKSTART but is read as " + EntryName(report.entry) +
               ": the block's slot count runs past its lines";
      });
}

// --- The pointer list ----------------------------------------------------------------------

void NoPointerLine(Reporter& report, std::uint64_t lines) {
  if (!report.Checking()) return;
  // Placed at the entry's own line, since the pointer list has no line for it that could be shown.
  Report(
      report, Severity::kWarning, report.line.file, "no-pointers", [&] { return Here(report); },
      [&] {
        return EntryName(report.entry) + " has no line in the pointer list (it has " + Counted(lines, "line") +
               "), so nothing points to its text";
      });
}

void NotAPointer(Reporter& report, const Place& place, std::string_view token) {
  if (!report.Checking()) return;
  // The place is in the pointer list, but the name in the text comes from report.entry, so the
  // entry whose list is being read must still be the current one.
  Report(
      report, Severity::kWarning, SourceFile::kPointers, "token", [&] { return place; },
      [&] {
        return Quoted(token) + " is not a hex number: the list of " + EntryName(report.entry) +
               " ends here, before its FFFFFFFF, and its later slots are not set";
      });
}

void ListRunsOn(Reporter& report, const Place& place) {
  if (!report.Checking()) return;
  Report(
      report, Severity::kWarning, SourceFile::kPointers, "runs-on", [&] { return place; },
      [&] {
        return "the list of " + EntryName(report.entry) +
               " has no FFFFFFFF on its line and runs on into the next: end every list with FFFFFFFF";
      });
}

// --- Writes into the image -----------------------------------------------------------------

void Collision(Reporter& report, const WriteThing& later, const WriteThing& earlier, std::uint64_t first,
               std::uint64_t last) {
  if (!report.Checking()) return;
  // The key joins the numbers of the two kinds, so the same pair in the other order has a
  // different key. They stand without a separator, which stays unambiguous while the kinds have
  // one-digit numbers.
  const std::string key =
      "collision:" + std::to_string(static_cast<int>(later.kind)) + std::to_string(static_cast<int>(earlier.kind));
  // The later write takes the blame, as it destroys what was there; the earlier one is shown in
  // the note that the last callable builds.
  Report(
      report, Severity::kError, later.place.file, key,
      [&] {
        Place place = later.place;
        // The source text is attached just when the reporter still stands on the line of the later
        // write. Otherwise the message would quote a line that has nothing to do with it.
        if (report.line.file == place.file && report.line.line == place.line) place.text = report.line.text;
        return place;
      },
      [&] {
        return ThingName(later) + " overwrites " + Range(first, last) + ", which " + ThingName(earlier) + " wrote";
      },
      [&] { return FormatNote(report, earlier.place, ThingName(earlier) + " was written here"); });
}

void PastImageEnd(Reporter& report, const WriteThing& thing, std::uint64_t end, std::uint64_t imageSize) {
  if (!report.Checking()) return;
  Report(
      report, Severity::kWarning, thing.place.file, "past-end",
      [&] {
        Place place = thing.place;
        // Takes the current line's text without comparing lines as Collision does, so thing must
        // come from the line being read.
        place.text = report.line.text;
        return place;
      },
      [&] {
        // end is one past the last byte written and therefore the new size. Eight bytes at
        // 0x7FFFFC of an image of 0x800000 bytes give 0x800004.
        return ThingName(thing) + " is written past the image's end (0x" + Hex(imageSize, 6) +
               "): the image grows to 0x" + Hex(end, 6) + " bytes";
      });
}

void PastCartridge(Reporter& report, const WriteThing& thing, std::uint64_t end) {
  if (!report.Checking()) return;
  // An error where PastImageEnd gives a warning: an image may grow, but 0x2000000 is 32 MiB, all
  // that the Game Boy Advance can address of a cartridge, so bytes beyond it cannot be read.
  Report(
      report, Severity::kError, thing.place.file, "past-cartridge",
      [&] {
        Place place = thing.place;
        place.text = report.line.text;
        return place;
      },
      [&] {
        return ThingName(thing) + " is written up to 0x" + Hex(end, 6) +
               ", past 0x2000000: no cartridge is larger, and the game cannot see it";
      });
}

// --- The command line ----------------------------------------------------------------------

#ifndef QV_VERSION
#define QV_VERSION "unknown"
#endif

std::string UsageText() {
  // Shared by the help and by PrintUsageError, so a new option has to be added here once for both,
  // and to the longer list in HelpText.
  return "usage: qv_insert [--check] [FOLDER]\n"
         "       qv_insert --patch[=FILE] [FOLDER]\n"
         "       qv_insert --help | --version\n";
}

std::string HelpText() {
  // The exit statuses in this text are a promise to scripts: the 0 and 1 given for --check are
  // what PrintCheckResult returns, and must change together with it.
  return UsageText() +
         "\n"
         "Inserts the translation in FOLDER (or the current folder) into its test.gba:\n"
         "the script from qv_script_eng.txt with the pointers of pointers1.dat, the enemy\n"
         "names from qv_enemies_eng.txt and the menus from qv_menus_eng.txt, converted\n"
         "through the character table qv_table_eng.txt. It prints a log of what it did.\n"
         "\n"
         "  --check     do the whole run without changing test.gba, and print every\n"
         "              problem as file:line:column: error|warning: message, then a\n"
         "              summary; exit status 0 when nothing was found, 1 otherwise\n"
         "  --patch[=FILE]\n"
         "              write FILE (translation.bps in the folder), the BPS patch that\n"
         "              turns clean.gba into test.gba: the file to release; exit status\n"
         "              0 when it is written, 1 when it is not (FILE is then unchanged)\n"
         "  --help, -h  show this help\n"
         "  --version   show the version\n"
         "\n"
         "Exit status of an insertion: 0 after a complete run, 255 when test.gba or the\n"
         "script cannot be opened or a write into test.gba failed. 2: a wrong command line.\n";
}

// QV_VERSION must be a quoted string when the build defines it. The std::string in front makes +
// join text, which two plain literals could not do.
std::string VersionText() { return std::string("qv_insert ") + QV_VERSION + "\n"; }

// Gives just the reason, without program name or line end, in the form that PrintUsageError takes.
std::string UnknownOption(std::string_view option) { return "unknown option '" + std::string(option) + "'"; }

std::string SecondFolder(std::string_view first, std::string_view second) {
  return "only one folder can be given, not both '" + std::string(first) + "' and '" + std::string(second) + "'";
}

std::string CannotEnterFolder(std::string_view folder, std::string_view reason) {
  return "cannot enter the folder '" + std::string(folder) + "': " + std::string(reason);
}

void PrintUsageError(std::string_view reason) {
  const std::string text = "qv_insert: " + std::string(reason) + "\n" + UsageText();
  // fputs and not fprintf: the text can hold words the user typed, and a % in them must not act as
  // a format.
  std::fputs(text.c_str(), stderr);
}

// --- The check's summary -------------------------------------------------------------------

int PrintCheckResult(Reporter& report) {
  // Has to come before PrintDiagnostics, because it adds to the text of a diagnostic that is
  // already stored.
  TableFailures(report);
  std::uint64_t errors = 0;
  std::uint64_t warnings = 0;
  PrintDiagnostics(report, errors, warnings);
  const RunTally& t = report.tally;
  std::string summary = "\nsummary:\n  script: " + Counted(t.entriesWritten, "entry") + " written, " +
                        std::to_string(t.entriesEmpty) + " empty";
  // Without a written entry and with an empty range the addresses would mean nothing, so they are
  // left out. scriptEnd is one past the last byte: 0x800000 to 0x800010 is 16 bytes. It must not
  // lie below scriptStart, or the unsigned byte count would wrap.
  if (t.entriesWritten > 0 || t.scriptEnd > t.scriptStart) {
    summary += ", from 0x" + Hex(t.scriptStart, 6) + " to 0x" + Hex(t.scriptEnd, 6) + " (" +
               Counted(t.scriptEnd - t.scriptStart, "byte") + ")";
  }
  summary += "\n  pointer slots: " + std::to_string(t.slots) + "\n  enemy names: " + std::to_string(t.enemyNames) +
             "\n  menus: " + Counted(t.menuBlocks, "block") + ", " + Counted(t.menuSlots, "slot") + "\n";
  // A width of 1 means no padding, so sizes print as plain hex numbers.
  summary += t.imageOpened
                 ? "  image: 0x" + Hex(t.imageBefore, 1) + " bytes, 0x" + Hex(t.imageAfter, 1) + " after the run\n"
                 : std::string("  image: not opened\n");
  summary += Counted(errors, "error") + ", " + Counted(warnings, "warning") + "\n";
  std::fputs(summary.c_str(), stdout);
  // A warning alone is enough for status 1, so a script can require a run without any finding.
  return errors + warnings == 0 ? 0 : 1;
}

// --- The patch mode ------------------------------------------------------------------------

namespace {

// Writes at once to stderr and counts nothing, so the exit status is up to the caller. The form
// follows the check's messages without line and column, since the patch mode speaks of whole
// files.
void PatchDiagnostic(std::string_view file, std::string_view severity, std::string_view message) {
  const std::string text = std::string(file) + ": " + std::string(severity) + ": " + std::string(message) + "\n";
  std::fputs(text.c_str(), stderr);
}

std::string PatchImageFacts(const PatchImage& image) {
  // The CRC is always given 8 digits, so its leading zeros are kept and it can be compared as text
  // with what other tools print.
  return std::string(image.name) + " (0x" + Hex(image.size, 1) + " bytes, CRC32 " + Hex(image.crc, 8) + ")";
}

}  // namespace

void PatchWritten(std::string_view patch, std::uint64_t patchSize, const PatchImage& clean, const PatchImage& test) {
  const std::string text = std::string(patch) + ": " + Counted(patchSize, "byte") + ", turns " +
                           PatchImageFacts(clean) + " into " + PatchImageFacts(test) + "\n";
  // Success goes to stdout, while the patch mode's errors and warnings go to stderr.
  std::fputs(text.c_str(), stdout);
}

void PatchCleanImageUnreadable(std::string_view clean, std::string_view reason) {
  PatchDiagnostic(clean, "error",
                  "cannot be read (" + std::string(reason) +
                      "); the patch is made from your clean copy of the game image, named clean.gba, in the "
                      "project folder");
}

void PatchTestImageUnreadable(std::string_view test, std::string_view reason) {
  PatchDiagnostic(test, "error",
                  "cannot be read (" + std::string(reason) + "); insert the translation first, then make the patch");
}

void PatchImageTooLarge(std::string_view image, std::uint64_t size, std::uint64_t limit, bool isTest) {
  std::string message = "0x" + Hex(size, 1) + " bytes, larger than any cartridge (0x" + Hex(limit, 1) + "); ";
  // The advice depends on the image: test.gba can have been grown by a write far past its end,
  // which a check locates, whereas a clean image of that size was the wrong file from the start.
  message += isTest ? "an offset with a typo grew it: run qv_insert --check, fix the offset it shows, and insert "
                      "again from clean.gba"
                    : "it is no game image";
  PatchDiagnostic(image, "error", message);
}

void PatchNothingToRelease(std::string_view test, std::string_view clean) {
  // A warning, not an error: both images could be read, but a patch between equal files would do
  // nothing.
  PatchDiagnostic(test, "warning",
                  "the same as " + std::string(clean) + ", byte for byte: nothing to release, no patch written");
}

void PatchNotWritten(std::string_view patch, std::string_view reason) {
  // The closing words promise an untouched target, so call this just while a patch file from an
  // earlier run is still as it was.
  PatchDiagnostic(patch, "error", "cannot be written (" + std::string(reason) + "); nothing was changed");
}

void PatchFailedItsTest(std::string_view patch) {
  PatchDiagnostic(patch, "error",
                  "the patch made does not turn clean.gba into test.gba (a fault of qv_insert); nothing was "
                  "changed");
}

void PatchNotReplaced(std::string_view patch, std::string_view reason) {
  // For a failure at the last step, when the new patch exists but cannot take the old one's place;
  // the old file must still be whole when this is printed.
  PatchDiagnostic(patch, "error", "cannot be replaced (" + std::string(reason) + "); it was left as it was");
}

void PatchWouldReplaceImage(std::string_view patch, std::string_view image) {
  // Guards against a FILE that names one of the images, where writing the patch would destroy its
  // own source.
  PatchDiagnostic(patch, "error", "is " + std::string(image) + ": give the patch a name of its own; nothing was changed");
}

std::string PatchWithCheck() { return "--patch and --check cannot be given together: a check writes nothing"; }

std::string PatchGivenTwice() { return "--patch can be given only once"; }

// Meant for an equals sign with nothing after it; --patch without the sign is valid and uses the
// default name.
std::string PatchWithoutFile() { return "--patch= needs a file name: --patch=FILE, or --patch for translation.bps"; }
