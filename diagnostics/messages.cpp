/*
 * Builds the words of every finding, from a broken table to a script too long for its room, out of
 * facts its callers have already measured: places, offsets, counts and enum reasons. Most
 * functions name a catalogue row and hand Say a log argument, a file, a cause key and callables
 * for the place and the text; Say returns an index into report.diagnostics, or kLogged when no
 * diagnostic was kept. State shared between calls lives in the Reporter: a broken table's index
 * turns later conversion failures into counts, and files marked unreadable silence the messages
 * that would follow from them. PrintCheckResult comes last in a check, since it adds those counts
 * before it prints. The patch and dump functions use no Reporter and write straight to the
 * standard streams, while the command-line ones return their text.
 */
#include "diagnostics/messages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The catalogue's rows, each known by its index.
enum Message : std::size_t {
// The same list is expanded twice with two meanings of QV_MESSAGE. Here each row gives only its
// enumerator, so a message's value is its position in the list. The macro is undefined right
// after, since the table below defines it anew with other parameters.
#define QV_MESSAGE(name, ...) k##name,
#include "diagnostics/message_list.def"
#undef QV_MESSAGE
  // Standing after the last row, it equals the number of rows and so sizes the array below; the
  // list needs no count kept by hand.
  kMessageCount
};

// The second expansion of the list, in the same order as the enum, so that kMessages[kName] is the
// row of that name. LOG and CHECK_ONLY each expand to two initialisers, the log form and the flag
// after it, which is why the log argument of QV_MESSAGE fills two members of MessageKind. The
// parameters argument of a row is not used here. The array is constexpr, so a reference to a row
// stays valid for the whole run.
constexpr std::array<MessageKind, kMessageCount> kMessages = {{
#define LOG(before, file, after) LogForm{before, SourceFile::file, after}, false
#define CHECK_ONLY LogForm{}, true
#define QV_MESSAGE(name, stableName, severity, log, located, parameters) \
  MessageKind{#name, stableName, log, Severity::severity, located},
#include "diagnostics/message_list.def"
#undef QV_MESSAGE
#undef CHECK_ONLY
#undef LOG
}};

// The functions below say their message through its entry; the texts are each message's own.
template <typename WherePlace, typename Text, typename Notes>
std::size_t Say(Reporter& report, Message message, std::string_view logArgument, SourceFile file,
                std::string_view causeKey, WherePlace&& where, Text&& text, Notes&& notes) {
  // This does not call itself: the second argument is now a MessageKind, not a Message, so the
  // overload that works on catalogue rows is chosen. Its result is passed on because the table
  // messages keep it.
  return Say(report, kMessages[message], logArgument, file, causeKey, where, text, notes);
}
template <typename WherePlace, typename Text>
std::size_t Say(Reporter& report, Message message, std::string_view logArgument, SourceFile file,
                std::string_view causeKey, WherePlace&& where, Text&& text) {
  // A message without notes gives a callable that returns an empty string, so both forms end in
  // the same call.
  return Say(report, kMessages[message], logArgument, file, causeKey, where, text, [] { return std::string(); });
}

// Gives upper-case hex without the 0x, which callers put before it. The digits value is a minimum
// width, not a limit: Hex(0x1F, 6) is 00001F, and Hex(0x2000000, 6) is 2000000 with all its seven
// digits. Offsets in messages use 6, byte values 2, and sizes 1, which means no padding.
std::string Hex(std::uint64_t value, int digits) {
  // A 64-bit value takes 16 digits and the closing zero, so 24 bytes hold any value; a width above
  // 23 would be cut by snprintf.
  char text[24];
  // The cast matches the ll in the format, since std::uint64_t is unsigned long on some platforms
  // and unsigned long long on others. The star takes its width from an int argument, which is why
  // digits is an int.
  std::snprintf(text, sizeof text, "%0*llX", digits, static_cast<unsigned long long>(value));
  return text;
}

// The character a valid UTF-8 sequence stands for.
std::uint32_t CodePoint(std::string_view sequence) {
  // The bytes are taken as unsigned, since a plain char may be signed and a byte from 80 up would
  // spread its sign into the higher bits. The sequence must not be empty, and its length must be
  // the one its lead byte announces, 2 to 4 bytes; nothing here checks that.
  const auto lead = static_cast<unsigned char>(sequence[0]);
  // The lead byte of a longer sequence carries fewer bits of the character: 5 bits for two bytes,
  // 4 for three and 3 for four.
  std::uint32_t value = sequence.size() == 2 ? lead & 0x1Fu : sequence.size() == 3 ? lead & 0x0Fu : lead & 0x07u;
  // Each byte after the lead adds six bits. For E2 82 AC the lead gives 2, then 82 makes it 0x82,
  // and AC makes it 0x20AC, the euro sign.
  for (std::size_t i = 1; i < sequence.size(); ++i)
    value = (value << 6) | (static_cast<unsigned char>(sequence[i]) & 0x3Fu);
  return value;
}

// Bytes as two hex digits each, separated by spaces.
std::string HexBytes(std::string_view bytes) {
  std::string text;
  // Without the cast to unsigned char a byte such as E9 could be negative and be printed as
  // sixteen digits, FFFFFFFFFFFFFFE9. An empty input gives an empty text, and no space stands
  // before the first byte or after the last.
  for (char b : bytes) text += (text.empty() ? "" : " ") + Hex(static_cast<unsigned char>(b), 2);
  return text;
}

// The character a byte of 80-FF stands for in Windows-1252, as UTF-8 (none for its five holes).
std::string_view Windows1252(unsigned char byte) {
  // One row for each byte from 80 to 9F, where Windows-1252 differs from Latin-1. The empty rows
  // are the holes 81, 8D, 8F, 90 and 9D.
  static constexpr std::array<std::string_view, 32> kHigh = {
      "\u20AC", "",       "\u201A", "\u0192", "\u201E", "\u2026", "\u2020", "\u2021",
      "\u02C6", "\u2030", "\u0160", "\u2039", "\u0152", "",       "\u017D", "",
      "",       "\u2018", "\u2019", "\u201C", "\u201D", "\u2022", "\u2013", "\u2014",
      "\u02DC", "\u2122", "\u0161", "\u203A", "\u0153", "",       "\u017E", "\u0178"};
  // An empty answer has two meanings: a hole, or a byte outside 80-9F. Bytes from A0 up are not in
  // the table because their Unicode number equals the byte, so callers have to treat them on their
  // own, as ByteName does, or test the range first, as UnconvertibleCharacter does.
  if (byte >= 0x80 && byte < 0xA0) return kHigh[byte - 0x80];
  return {};
}

// What a byte of a text is called where the table has no code for it.
std::string ByteName(unsigned char byte) {
  // Printable ASCII is shown with its value, such as 'A' (41), so that a space or a quote is still
  // recognisable by its number.
  if (byte >= 0x20 && byte < 0x7F) return "'" + std::string(1, static_cast<char>(byte)) + "' (" + Hex(byte, 2) + ")";
  // These bytes get a name of their own because they would be invisible in a message. The other
  // control bytes, and those from 80 up, go on to the rules below the switch.
  switch (byte) {
    case 0x00:
      return "a NUL byte (00)";
    case 0x09:
      return "a tab (09)";
    case 0x0D:
      return "a carriage return (0D) without its line feed";
    case 0x1A:
      return "Ctrl-Z (1A)";
    case 0x1B:
      return "an escape (1B)";
    case 0x7F:
      return "a delete character (7F)";
    default:
      break;
  }
  // Control bytes are named by the key that types them, which is the character 0x40 above: 03 plus
  // '@' (40) is 43, so it is called Ctrl-C (03).
  if (byte < 0x20) {
    return "the control character Ctrl-" + std::string(1, static_cast<char>('@' + byte)) + " (" + Hex(byte, 2) + ")";
  }
  // From here on the byte is 80-FF, and its Windows-1252 character is built as UTF-8 for the
  // message.
  std::string character;
  if (byte >= 0xA0) {
    // U+00A0-U+00FF: C2 or C3, then the low six bits.
    character += static_cast<char>(byte < 0xC0 ? 0xC2 : 0xC3);
    // For E9 the first byte is C3, and the second is 80 with the low bits 29, so A9: C3 A9 is the
    // UTF-8 of the accented e. For A9 the first byte is C2 and the second A9 again.
    character += static_cast<char>(0x80 | (byte & 0x3F));
  } else {
    character = std::string(Windows1252(byte));
  }
  // A byte that Windows-1252 leaves without a character is named by its number alone, such as byte
  // 81. The caller adds that it is no character, after it has said which entry it is in.
  if (character.empty()) return "byte " + Hex(byte, 2);
  return "'" + character + "' (" + Hex(byte, 2) + " in Windows-1252)";
}

// "1 line", "2 lines".
std::string Counted(std::uint64_t count, std::string_view thing) {
  // The thing is given in the singular and must not be empty, since its last letter is looked at.
  // Only the end of the phrase changes, so "more line" becomes "more lines".
  std::string word(thing);
  // Any count but 1 takes the plural, 0 included: 0 entries, 1 entry, 2 entries. Every final y
  // turns into ies, so a word such as "key", with a vowel before the y, cannot be passed.
  if (count != 1) word = word.back() == 'y' ? word.substr(0, word.size() - 1) + "ies" : word + "s";
  return std::to_string(count) + " " + word;
}

std::string Quoted(std::string_view text) { return "\"" + Shown(text) + "\""; }

// What an entry's messages call it: as the log names it, and by its label.
std::string EntryName(const Subject& entry) {
  // Script entries and enemy names are told by number and label, because the number follows the
  // order in the file while the label is what the translator sees; the two can differ when lines
  // are missing or doubled. A menu slot is told by its block's header line instead. The numbers
  // are decimal here, unlike the offsets.
  switch (entry.kind) {
    case EntryKind::kScript:
      return "entry " + std::to_string(entry.index) + " (label " + Quoted(entry.label) + ")";
    case EntryKind::kEnemy:
      return "enemy name " + std::to_string(entry.index) + " (label " + Quoted(entry.label) + ")";
    case EntryKind::kMenu:
      return "menu slot " + std::to_string(entry.index) + " of the block at line " + std::to_string(entry.blockLine);
    case EntryKind::kNone:
      break;
  }
  // Reached for kNone, where a text belongs to no entry; In leaves such a subject out of the
  // message altogether.
  return "the text";
}

// The entry a message is about, after the message.
std::string In(const Subject& entry) {
  // The leading space belongs to the result, so callers put it straight after a word, and a
  // subject of kind kNone leaves no double space behind.
  return entry.kind == EntryKind::kNone ? std::string() : " in " + EntryName(entry);
}

// Names one write of the run by what it writes and the entry it belongs to, for messages in which
// two writes meet or one lands in a bad place. The kind and the subject have to agree: for a menu
// slot the subject's own name is already complete, so nothing is put before it.
std::string ThingName(const WriteThing& thing) {
  switch (thing.kind) {
    case ThingKind::kEntryText:
      return "the text of " + EntryName(thing.subject);
    case ThingKind::kPointerSlot:
      return "the pointer slot at 0x" + Hex(thing.offset, 6) + " of " + EntryName(thing.subject);
    case ThingKind::kEnemyField:
      return "the name field of " + EntryName(thing.subject);
    case ThingKind::kMenuSlot:
      return EntryName(thing.subject);
  }
  // Every kind returns above; this line only gives the function a result for a value outside the
  // enum.
  return "";
}

// Where a written thing stands: its text's first byte, or a slot's number in the list.
Place ThingPlace(const WriteThing& thing) { return PlaceAt(thing.subject, thing.subject.workColumn); }

// Both ends are included in the range. Callers that hold an end one past the last byte must
// subtract 1 first, as WriteIntoHeader does: an end of 0xC0 is passed as 0xBF. A single byte is
// said in the singular.
std::string Range(std::uint64_t first, std::uint64_t last) {
  return first == last ? "byte 0x" + Hex(first, 6) : "bytes 0x" + Hex(first, 6) + "-0x" + Hex(last, 6);
}

// The place of a finding that belongs to a whole file: line and column keep the values that a new
// Place has.
Place FileOnly(SourceFile file) {
  Place place;
  place.file = file;
  return place;
}

// A file of the run that cannot be opened: said of the file as a whole.
void CantOpen(Reporter& report, Message message, SourceFile file, const char* text) {
  // The text is a plain string, which Say takes as well as a callable. The result of Say is
  // dropped here, so a message whose index is needed later, such as a table that cannot be opened,
  // calls Say itself.
  Say(
      report, message, {}, file, {}, [file] { return FileOnly(file); }, text);
}

// The place of a line's end, where what is missing from it would stand.
Place LineEnd(const Subject& subject) { return PlaceAt(subject, subject.line.textColumn + subject.line.text.size()); }

}  // namespace

// --- The character table -------------------------------------------------------------------

void CantOpenTable(Reporter& report) {
  // The index is kept so that characters and names which fail because of the missing table are
  // counted against this one diagnostic instead of each being a finding of its own. When Say gives
  // kLogged, no diagnostic was kept and later failures are said one by one.
  report.brokenTable = Say(
      report, kCantOpenTable, {}, SourceFile::kTable, {}, [] { return FileOnly(SourceFile::kTable); },
      "cannot open the character table: every character converts to 00 and every name to 00 00");
}

void TableEmpty(Reporter& report) {
  // An empty table is as broken as one that cannot be opened: all conversions fail for one cause,
  // so its index is kept in the same way.
  report.brokenTable = Say(
      report, kTableEmpty, {}, SourceFile::kTable, {}, [] { return FileOnly(SourceFile::kTable); },
      "the character table is empty: it holds no pair, so every character converts to 00 and every name to 00 00; "
      "put the pairs in it (was an empty file saved over it?)");
}

void TooManyTableEntries(Reporter& report, const Place& place) {
  // The 500 is part of the text and not a parameter, so it has to be changed by hand whenever the
  // table reader's limit changes. The same holds for the 499 bytes of the next message.
  Say(
      report, kTooManyTableEntries, {}, SourceFile::kTable, {}, [&] { return place; },
      "more than 500 pairs: this pair and all after it are not read");
}

void TableTextTooLong(Reporter& report, const Place& place) {
  Say(
      report, kTableTextTooLong, {}, SourceFile::kTable, {}, [&] { return place; },
      "this text is longer than 499 bytes and is cut to 499");
}

void TableWithoutByteOrderMark(Reporter& report, const Place& place, std::string_view lost, bool wholePair) {
  // The first three bytes are skipped whether or not they are a byte-order mark, so a table
  // without one loses real text. The place and the lost text are the caller's findings.
  Say(
      report, kTableWithoutByteOrderMark, {}, SourceFile::kTable, {}, [&] { return place; },
      [&] {
        // How bad the loss is depends on whether it takes a whole pair. If it does, all later
        // pairs move down by one: the pair written as the 241st is counted as the 240th, and its
        // code is then written for every space. If it does not, only the quoted text is missing.
        const std::string what = wholePair ? "the pair " + Quoted(lost) +
                                                 " is lost, and every pair after it counts one place earlier (the "
                                                 "space's code is the 240th pair's)"
                                           : Quoted(lost) + " is lost";
        return "the file has no byte-order mark, but its first 3 bytes are skipped as one: " + what +
               "; save the table as UTF-8 with a byte-order mark (or begin it with 3 spare bytes)";
      });
}

void TablePairsShifted(Reporter& report, const Place& place, std::string_view code, std::string_view text,
                       std::uint64_t lastLine, bool afterSkip) {
  Say(
      report, kTablePairsShifted, {}, SourceFile::kTable, {}, [&] { return place; },
      [&] {
        // This middle part is the same for both causes. The table is read as words in turn, a code
        // and then its text, so one missing word makes the next line's code the text of this pair,
        // and the roles stay exchanged up to lastLine.
        const std::string shifted = Quoted(text) +
                                    " on the next line is taken as its text, and the pairs after it are shifted: each "
                                    "line's first word is read as the text of the pair before, up to line " +
                                    std::to_string(lastLine);
        // The cause decides the remedy. When the skipped bytes swallowed the first code, the
        // user's line is complete and adding a text to it would be wrong; the file only has to be
        // saved with its byte-order mark. Otherwise the line really lacks its text.
        if (afterSkip) {
          return "the first 3 bytes are skipped as a byte-order mark, so " + Quoted(code) +
                 " is read as a code without its text: " + shifted + "; save the table with a byte-order mark";
        }
        return "the code " + Quoted(code) + " has no text on its line, so " + shifted + "; give the code its text";
      });
}

void TableWithoutSpace(Reporter& report, std::uint64_t pairs, bool pairLost) {
  // There is no line to point to, since the 240th pair does not exist, so the message is about the
  // file as a whole.
  Say(
      report, kTableWithoutSpace, {}, SourceFile::kTable, {}, [] { return FileOnly(SourceFile::kTable); },
      [&] {
        // The count is the one after any loss, so a file of exactly 240 pairs whose first is lost
        // to the skipped bytes is reported with 239 pairs and pairLost set. The added words then
        // explain why the user counts one more than the tool does.
        return "only " + std::to_string(pairs) + " pairs are counted" +
               (pairLost ? ", one fewer than the file holds, as its first 3 bytes are skipped as a byte-order mark"
                         : "") +
               ": the space is the 240th pair's, so every space converts to 00";
      });
}

void TableLastPairLost(Reporter& report, const Place& place, std::string_view text) {
  Say(
      report, kTableLastPairLost, {}, SourceFile::kTable, {}, [&] { return place; },
      [&] {
        return "the file ends right after " + Quoted(text) + " with no line end, so this last pair is not counted";
      });
}

void TableNameNeverMatches(Reporter& report, std::string_view file, std::uint64_t offset, std::string_view name) {
  // The offset is counted in the whole table file, and PlaceInText turns it into a line and column
  // of that text.
  Say(
      report, kTableNameNeverMatches, {}, SourceFile::kTable, {},
      [&] { return PlaceInText(SourceFile::kTable, file, offset); },
      [&] {
        std::string upper(name);
        for (char& c : upper) {
          // Only the ASCII letters a-z are raised, whatever the locale, so the bytes of a UTF-8
          // character in the name stay as they are. The result is the spelling the look-up would
          // find: Star is suggested as STAR.
          if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        return "the name " + Quoted(name) +
               " can never be used: bracket groups are upper-cased before they are looked up; write " + Quoted(upper);
      });
}

void TableTextUnreachable(Reporter& report, std::string_view file, std::uint64_t offset, std::string_view text) {
  Say(
      report, kTableTextUnreachable, {}, SourceFile::kTable, {},
      [&] { return PlaceInText(SourceFile::kTable, file, offset); },
      [&] {
        // True when the first UTF-8 character fills the whole text, so the user sees one character
        // where the tool sees several bytes. This explains the most puzzling case and is left out
        // for ordinary words.
        const bool utf8 = Utf8Length(text, 0) == text.size();
        // A text of one byte is a plain character and a longer one can be reached only as a
        // group's name, so there are two ways to be out of reach. An accented e in UTF-8 is C3 A9,
        // two bytes, so the group around it is taken as raw hex. A three-byte sign fails on the
        // other rule, since it does not start with a letter.
        const std::string why = text.size() == 2 ? "[" + Shown(text) + "] is read as a raw hex byte"
                                                 : "a group's name must start with a letter";
        return "the text " + Quoted(text) + " can never be used: it is " + std::to_string(text.size()) + " bytes" +
               (utf8 ? " (one UTF-8 character; the files are read byte by byte)" : "") +
               ", so no plain character, and " + why +
               ": give it a name that starts with a letter and is not 2 characters long";
      });
}

void SpacePairMoved(Reporter& report, const Place& place, std::string_view text, const Place& laterPlace,
                    std::string_view later, SpaceEvidence evidence, std::uint64_t addedLine) {
  Say(
      report, kSpacePairMoved, {}, SourceFile::kTable, {}, [&] { return place; },
      [&] {
        // Every variant of the message begins with the consequence and names the pair that now
        // stands in the space's place. The words after it depend on how sure the caller is about
        // what moved.
        const std::string start = "this is the 240th pair, the space's: its code is written for every space and its text " +
                                  Quoted(text) + " is never read, while ";
        const std::string advice = "put new pairs after the 240th";
        // The place after the 240th pair to which the space's own pair seems to have gone, with
        // its line and text; the two stronger kinds of evidence quote it.
        const std::string later241 = "the pair at line " + std::to_string(laterPlace.line) + ", " + Quoted(later);
        // The evidence sets how much is claimed. A later pair that names the space proves where
        // its pair went. A run of codes that rises by one but for a single line points to that
        // line as the added one, and addedLine has a meaning only there. The placeholder leaves
        // the switch and gets the more careful text below it.
        switch (evidence) {
          case SpaceEvidence::kSpaceName:
            return start + later241 + ", names the space: pairs added before the 240th moved the space's pair, so " +
                   "every space is written as the code meant for " + Quoted(text) + "; " + advice;
          case SpaceEvidence::kCodeOrder:
            return start + "the codes around it rise one by one but for the pair at line " +
                   std::to_string(addedLine) + ": that pair, added before the 240th, moved the space's pair to " +
                   later241 + ", so every space is written as the code meant for " + Quoted(text) + "; " + advice;
          case SpaceEvidence::kPlaceholder:
            break;
        }
        // With only a placeholder to go by, the message says that the later text cannot be used
        // and names the cause, but it does not claim that each space is written as another
        // character's code.
        return start + "the text " + Quoted(later) + " at line " + std::to_string(laterPlace.line) +
               " can never be used: pairs added before the 240th moved the space's pair; " + advice;
      });
}

void SpacePairTextUsed(Reporter& report, const Place& place, std::string_view text) {
  Say(
      report, kSpacePairTextUsed, {}, SourceFile::kTable, {}, [&] { return place; },
      [&] {
        // Here no later pair gives the move away; the only sign is that the project uses a text
        // whose pair stands in the space's place. The cause is therefore put as a condition, and
        // the remedy covers both cases: new pairs go after the 240th, and the text gets a pair of
        // its own.
        return "this is the 240th pair, the space's: its code is written for every space and its text " +
               Quoted(text) + " is never read, so " + Quoted(text) +
               ", which the project uses, has no code: if pairs were added before the 240th, they moved the " +
               "space's pair; put new pairs after the 240th, and give " + Quoted(text) + " a pair of its own";
      });
}

void TableCodeNotHex(Reporter& report, const Place& place, std::string_view code, std::uint32_t value,
                     std::string_view text, std::string_view other, std::uint64_t otherLine) {
  Say(
      report, kTableCodeNotHex, {}, SourceFile::kTable, code, [&] { return place; },
      [&] {
        // A plain character is written as the code's low byte; a name as that byte and 00.
        const auto shownText = [](std::string_view t) {
          // The space is spelled out, since a quoted blank is easy to miss; one byte is shown in
          // quotes as a character, and longer texts in brackets, the way a script would write
          // them.
          return t == " " ? std::string("the space") : t.size() == 1 ? Quoted(t) : "[" + Shown(t) + "]";
        };
        // Shows the bytes that really reach the image. With the code 1O, read as 0x10, a plain
        // character is written as 10 and a name as 10 00. Only the low byte of a larger value is
        // used.
        const std::string written = Hex(value & 0xFF, 2) + (text.size() == 1 ? "" : " 00");
        std::string message = "the code " + Quoted(code) +
                              " is no hex number: a character that is not 0-9 or A-F counts as the digit 0, so it "
                              "reads as 0x" +
                              Hex(value, 1) + ", and " + shownText(text) + " is written as " + written;
        // A misread code often lands on the code of another pair, so that two texts come out the
        // same. An empty other means that no such pair was found, and then otherLine is not used.
        if (!other.empty()) message += ", as " + shownText(other) + " at line " + std::to_string(otherLine) + " is too";
        message += "; write the code in hex";
        // Letters written for the digits they look like: O for 0, I and l for 1.
        std::string digits(code);
        // The guess is made on a copy, so the message still quotes the code as the user wrote it.
        // For example, l4 becomes 14 and 1O becomes 10.
        for (char& c : digits) c = c == 'O' || c == 'o' ? '0' : c == 'I' || c == 'l' ? '1' : c;
        constexpr std::string_view kHexDigits = "0123456789ABCDEFabcdef";
        // The guess is offered only if the exchanged letters leave nothing but hex digits. For G1
        // the G remains, so no suggestion is made.
        bool hex = true;
        for (const char c : digits) hex = hex && kHexDigits.find(c) != std::string_view::npos;
        if (hex) message += ": did you mean " + digits + "?";
        return message;
      });
}

void TableLetterGivenTwice(Reporter& report, const Place& place, char letter, char otherCase,
                           std::uint64_t otherLine, bool otherFirst) {
  Say(
      report, kTableLetterGivenTwice, {}, SourceFile::kTable, {}, [&] { return place; },
      [&] {
        // The single characters are wrapped as views of length 1, since they have no closing zero;
        // Quoted makes strings of them at once.
        const std::string given = Quoted(std::string_view(&letter, 1));
        const std::string other = Quoted(std::string_view(&otherCase, 1));
        // The letter that is missing tells where this pair stands: small letters come after
        // capitals in ASCII, so an otherCase of 'a' or above means that a capital was typed among
        // small letters. Of the two pairs the one named as effective is the earlier, which is
        // otherLine when otherFirst is set and this line if not.
        return given + " is given twice, here and at line " + std::to_string(otherLine) + ", while " + other +
               " has no pair: this pair stands among " + (otherCase >= 'a' ? "small letters" : "capitals") + ", every " + other +
               " converts to 00, and " + given + " is written as the code of line " +
               std::to_string(otherFirst ? otherLine : place.line) + "; did you mean " + other + "?";
      });
}

void TableCodeGivenTwice(Reporter& report, const Place& place, std::uint32_t code, std::string_view text,
                         std::string_view other, std::uint64_t otherLine, std::uint32_t missing) {
  Say(
      report, kTableCodeGivenTwice, {}, SourceFile::kTable, {}, [&] { return place; },
      [&] {
        // Both codes are shown with one width so that they can be compared. If either is above FF,
        // both take four digits: FF beside 100 becomes 00FF beside 0100.
        const int width = code > 0xFF || missing > 0xFF ? 4 : 2;
        return "the code " + Hex(code, width) + " is given to " + Quoted(text) + " here and to " + Quoted(other) +
               " at line " + std::to_string(otherLine) + ", while " + Hex(missing, width) +
               ", between the codes around them, has no pair: every " + Quoted(text) + " is written as " +
               Quoted(other) + "'s code; did you mean " + Hex(missing, width) + "?";
      });
}

void TablePairRepeated(Reporter& report, const Place& place, std::uint64_t otherLine) {
  Say(
      report, kTablePairRepeated, {}, SourceFile::kTable, {}, [&] { return place; },
      [&] {
        return "this line repeats the pair of line " + std::to_string(otherLine) +
               ": every pair after it is read one place later, so the 240th pair, the space's, is another; "
               "remove this line";
      });
}

void TableFailures(Reporter& report) {
  // Without a kept diagnostic there is nothing to add to; the failures have then been said one by
  // one.
  if (report.brokenTable == kLogged) return;
  // The place is kept as an index and not as a pointer, so it stays right while later messages are
  // added to the list.
  Diagnostic& d = report.diagnostics[report.brokenTable];
  // This can only be done once all texts have been converted, since the two counts grow until
  // then, and it must happen before the diagnostics are printed. The note is joined to the
  // finished text of the table's diagnostic, so it brings its own file name, severity word and
  // line end. A second call would add the note again.
  d.text += DisplayName(report, SourceFile::kTable) +
            ": note: because of it, these could not be converted: " + Counted(report.charsFailed, "character") + ", " +
            Counted(report.namesFailed, "name") + "\n";
}

// --- The text encoder ----------------------------------------------------------------------

void UnconvertibleCharacter(Reporter& report, const Subject& subject, std::size_t at, const UnconvertibleByte& byte) {
  const char c = byte.c;
  // The value is unsigned so that the shift and the mask below give digits from 0 to F for bytes
  // of 80 and above too.
  const auto value = static_cast<unsigned char>(c);
  // The log's "%c %02X": the byte itself, a space and its value in two upper-case hex digits.
  constexpr char kDigits[] = "0123456789ABCDEF";
  const char logged[4] = {c, ' ', kDigits[value >> 4], kDigits[value & 0xF]};
  // The four characters have no closing zero, so the view is given its length. A byte E9 is logged
  // as the byte itself, a space and E9.
  const std::string_view shownInLog(logged, sizeof logged);
  // With a broken table each failing byte is only counted. This test comes before the one for
  // repeats, so a UTF-8 character whose two bytes both fail adds 2 to the count.
  if (report.brokenTable != kLogged) {
    ++report.charsFailed;
    return;
  }
  // A UTF-8 character is one diagnostic, at its first byte that fails; the log has every byte.
  if (byte.repeat) return Log(report, kMessages[kUnconvertibleCharacter], shownInLog);
  // Empty when the byte is not part of a UTF-8 character; then the message speaks of the single
  // byte.
  const std::string_view sequence = byte.sequence;
  // A character that the prefix cut is a cause of its own.
  const std::string cutKey = byte.cut > 0 ? "cut:" + std::string(sequence) : std::string();
  // The cause key brings repeats of the same trouble together. It is the whole UTF-8 character, or
  // the single byte if there is none, so that the same character in many entries has one cause. A
  // character cut by the line's prefix gets a key of its own, because its remedy lies in the label
  // and not in the table.
  Say(
      report, kUnconvertibleCharacter, shownInLog, subject.line.file,
      byte.cut > 0 ? std::string_view(cutKey) : sequence.empty() ? std::string_view(&c, 1) : sequence,
      [&] { return WorkPlace(subject, at); },
      [&] {
        if (!sequence.empty()) {
          const std::string all = HexBytes(sequence);
          std::string what = "the bytes " + all + " are the UTF-8 encoding of " + Quoted(sequence) + " (U+" +
                             Hex(CodePoint(sequence), 4) + ")" + In(subject) + "; the files are read byte by byte";
          std::string converted;
          // Bytes taken by the prefix are passed over, and those not found among the failing ones
          // are the bytes the table could convert. They are worth telling apart, because a
          // single-byte table may know one half of a character. For C3 A9 with only A9 failing, C3
          // is said to convert, and A9 to become 00.
          for (std::size_t k = byte.cut; k < sequence.size(); ++k) {
            if (byte.failing.find(sequence[k]) == std::string::npos) converted += sequence[k];
          }
          if (byte.cut > 0) what += ", the line's prefix takes " + HexBytes(sequence.substr(0, byte.cut));
          if (!converted.empty()) what += ", " + HexBytes(converted) + " converts to the table's code";
          // If every byte of the character failed, the text says "them", as the bytes have just
          // been listed; if not, the failing ones are listed again by themselves. The singular or
          // plural follows their number.
          what += byte.failing.size() == sequence.size()
                      ? " and the table has no code for them, so each becomes 00"
                      : " and the table has no code for " + HexBytes(byte.failing) +
                            (byte.failing.size() == 1 ? ", so it becomes 00" : ", so each becomes 00");
          return what +
                 ": save the text in the table's single-byte encoding, or write the table's name for it in brackets";
        }
        // A byte in one of Windows-1252's holes is said to be one after the entry it is in.
        const bool hole = value >= 0x80 && value < 0xA0 && Windows1252(value).empty();
        // The name of the byte and the entry come first, and the remark about Windows-1252 follows
        // the entry. The range test that goes with it is needed because Windows1252 also gives
        // nothing for bytes below 80 and from A0 up, which are no holes.
        std::string text = "the table has no code for " + ByteName(value) + In(subject) +
                           (hole ? ", which is no character in Windows-1252" : "") + "; 00 is written in its place";
        // A space can fail for a reason of its own: its code is taken from a position in the
        // table, not from a pair that shows a blank. The number of pairs shows how far the table
        // is from reaching it.
        if (byte.spaceWithoutPair) {
          text += ": the space's code is the 240th pair's, and the table counts only " + Counted(byte.pairs, "pair");
        }
        // A byte of 80-FF in a script whose table is UTF-8: the two files were saved differently.
        if (value >= 0x80 && !byte.utf8Text.empty()) {
          // The sample text from the table is the evidence that the table was saved as UTF-8 while
          // this file was not. Bytes below 80 are the same in both encodings and so say nothing
          // about it.
          text += "; the table's texts are UTF-8 (such as " + Quoted(byte.utf8Text) +
                  "), this byte is not: save " + DisplayName(report, subject.line.file) + " and the table in the same encoding";
        }
        return text;
      });
}

namespace {

// The end of a message about a group that names nothing known: the name it is nearest to.
std::string DidYouMean(std::string_view nearest) {
  // The result begins with its own semicolon and ends the sentence, so it has to be the last part
  // of a message; with no near name it adds nothing.
  return nearest.empty() ? std::string() : "; did you mean [" + std::string(nearest) + "]?";
}

}  // namespace

void UnknownName(Reporter& report, const Subject& subject, std::size_t at, std::string_view word,
                 std::string_view nearest) {
  // As for characters, a broken table makes every name fail, so names are counted for the table's
  // note in place of being reported.
  if (report.brokenTable != kLogged) {
    ++report.namesFailed;
    return;
  }
  Say(
      report, kUnknownName, word, subject.line.file, word, [&] { return WorkPlace(subject, at); },
      [&] {
        return "[" + Shown(word) + "]" + In(subject) +
               " is no control code and names no table entry; 00 00 is written in its place" + DidYouMean(nearest);
      });
}

void UnknownControlCode(Reporter& report, const Subject& subject, std::size_t at, std::string_view word,
                        std::string_view nearest) {
  // Not held back by a broken table, unlike an unknown name: the note at the table counts only
  // characters and names, so this group would otherwise go unmentioned.
  Say(
      report, kUnknownControlCode, word, subject.line.file, word, [&] { return WorkPlace(subject, at); },
      [&] {
        return "unknown control code " + Quoted(word) + In(subject) +
               ": it adds nothing (a group is a keyword, raw bytes with a first word of 2 characters, or a table name)" +
               DidYouMean(nearest);
      });
}

void MissingPauseValue(Reporter& report, const Subject& subject, std::size_t at) {
  Say(
      report, kMissingPauseValue, {}, subject.line.file, {}, [&] { return WorkPlace(subject, at); },
      [&] { return "[PAUSE] without its value" + In(subject) + ": 00 is used; write it as [PAUSE 3C]"; });
}

void GroupInsideGroup(Reporter& report, const Subject& subject, std::size_t at, std::size_t inner) {
  // The place is the inner bracket, where the user most likely has to act, while the text gives
  // the column at which the outer group began.
  Say(
      report, kGroupInsideGroup, {}, subject.line.file, {}, [&] { return WorkPlace(subject, inner); },
      [&] {
        // The offset within the converted text is turned into a column by WorkPlace, so both
        // brackets are counted in the same way.
        return "a \"[\" inside the group that starts at column " + std::to_string(WorkPlace(subject, at).column) +
               In(subject) + ": that group runs to the next \"]\" and swallows this one; close the first group";
      });
}

void TwoLetterGroupIsHex(Reporter& report, const Subject& subject, std::size_t at, std::string_view word) {
  Say(
      report, kTwoLetterGroupIsHex, {}, subject.line.file, word, [&] { return WorkPlace(subject, at); },
      [&] {
        // The length rule comes before the table: a group whose first word has two characters is
        // taken as hex even when the table has that very name. Such a name needs another length
        // before it can be used.
        return "[" + Shown(word) + "]" + In(subject) + " is read as a raw hex byte, not as the table's name " +
               Quoted(word) + ": a group whose first word has 2 characters is always hex";
      });
}

void NotAHexNumber(Reporter& report, const Subject& subject, std::size_t at, std::string_view word,
                   std::uint32_t value) {
  Say(
      report, kNotAHexNumber, {}, subject.line.file, word, [&] { return WorkPlace(subject, at); },
      [&] {
        // Two values are shown because they can differ: the number the word was read as, and the
        // byte that is written. For 1G the G counts as 0, so it is read as 0x10 and 10 is written.
        return Quoted(word) + In(subject) + " is no hex number: a character that is not 0-9 or A-F counts as the " +
               "digit 0, so it is read as 0x" + Hex(value, 1) + " and " + Hex(value & 0xFF, 2) +
               " is written; write the byte in hex, such as 1E";
      });
}

void ByteValueTooLarge(Reporter& report, const Subject& subject, std::size_t at, std::string_view word,
                       std::uint32_t value) {
  Say(
      report, kByteValueTooLarge, {}, subject.line.file, word, [&] { return WorkPlace(subject, at); },
      [&] {
        // Nothing is rejected here; the higher digits are just dropped. The word 123 is read as
        // 0x123 and written as 23.
        return Quoted(word) + In(subject) + " is too large for one byte: it reads as 0x" + Hex(value, 1) +
               ", and only its low byte, " + Hex(value & 0xFF, 2) + ", is written; a byte holds 00-FF";
      });
}

void GroupWordsIgnored(Reporter& report, const Subject& subject, std::size_t at, std::string_view ignored,
                       std::string_view first, bool name, std::span<const std::uint8_t> written) {
  Say(
      report, kGroupWordsIgnored, {}, subject.line.file, ignored, [&] { return WorkPlace(subject, at); },
      [&] {
        // The bytes that the group does write are shown, so that the user can see that the words
        // after the first added nothing to them.
        std::string code;
        for (const std::uint8_t byte : written) code += (code.empty() ? "" : " ") + Hex(byte, 2);
        std::string message = Quoted(ignored) + " after [" + std::string(first) + In(subject) + " is never read: [" +
                              std::string(first) + "] " + (name ? "names a table entry" : "takes no value") +
                              ", and only " + std::string(code) + " is written; remove the words after " +
                              std::string(first);
        // A name of one character, followed by more words, may well be meant as raw bytes with a
        // leading zero left out. It takes a first word of two characters to make a group raw,
        // hence the advice to write each byte with both digits.
        if (name && first.size() == 1) message += ", or, if the group is raw bytes, write each byte in two hex digits";
        return message;
      });
}

void PauseWordsIgnored(Reporter& report, const Subject& subject, std::size_t at, std::string_view ignored,
                       std::string_view value, std::uint8_t written) {
  Say(
      report, kPauseWordsIgnored, {}, subject.line.file, ignored, [&] { return WorkPlace(subject, at); },
      [&] {
        const std::string what = Quoted(ignored) + " after the PAUSE value" + In(subject) + " is ignored: ";
        // Two spaces after PAUSE give this case. [PAUSE  3C] is split into PAUSE, an empty word
        // and 3C; the empty word is the value, so 00 is written, and the 3C is left over. Telling
        // the user to remove it would lose the value that was meant, so the advice is about the
        // space.
        if (value.empty()) {
          return what +
                 "the group's words are split at every space, so its value is the empty word between the two spaces, "
                 "00 is written, and nothing for the words after it; write one space before the value";
        }
        return what + "[PAUSE] writes one value byte, " + Hex(written, 2) +
               ", and nothing for the words after its value; remove them";
      });
}

// --- The files of the run ------------------------------------------------------------------

void CantOpenImage(Reporter& report, OpenFailure failure, int error) {
  Say(
      report, kCantOpenImage, {}, SourceFile::kImage, {}, [] { return FileOnly(SourceFile::kImage); },
      [&] {
        // With kNone there is no cause to give, and the brackets are left out. This test is needed
        // because OpenFailureReason would describe the error number even then.
        const std::string why =
            failure == OpenFailure::kNone ? std::string() : " (" + OpenFailureReason(failure, error) + ")";
        return "cannot open the image for update" + why + ": a real run stops here and writes nothing";
      });
}

// Goes to the log alone: no place, cause key or longer text is made for it, so it adds no
// diagnostic to the report.
void CantWriteImage(Reporter& report) { Log(report, kMessages[kCantWriteImage], {}); }

void CantOpenScript(Reporter& report) {
  // Without the script there is nothing to insert, so the run ends. The pointer list, the enemy
  // names and the menus, whose messages follow, are each said to cost only their own part of the
  // work.
  CantOpen(report, kCantOpenScript, SourceFile::kScript,
           "cannot open the script: a real run stops here and writes nothing");
}

void CantOpenPointerList(Reporter& report) {
  CantOpen(report, kCantOpenPointerList, SourceFile::kPointers,
           "cannot open the pointer list: the texts are written, but no pointer is set");
}

void CantOpenEnemies(Reporter& report) {
  CantOpen(report, kCantOpenEnemies, SourceFile::kEnemies, "no enemy names: none is written");
}

void CantOpenMenus(Reporter& report) {
  CantOpen(report, kCantOpenMenus, SourceFile::kMenus, "no menus: none is written");
}

void CantReadFile(Reporter& report, SourceFile file) {
  Say(
      report, kCantReadFile, FileName(file), file, {}, [file] { return FileOnly(file); },
      "a read of the file failed partway: a real run stops here and writes nothing");
}

void CantOpenProjectFile(Reporter& report, std::string_view reason) {
  Say(
      report, kCantOpenProjectFile, {}, SourceFile::kProject, {}, [] { return FileOnly(SourceFile::kProject); },
      [&] {
        // The text starts with a verb because the file's name, which is printed before the
        // message, serves as its subject. Several messages about whole files are built this way
        // and would not read well on their own.
        return "is in the folder but cannot be opened (" + std::string(reason) +
               "): a real run stops here and writes nothing, rather than go on without the project's settings";
      });
}

// Takes no Reporter and builds no string of its own, since memory may be used up when it is
// called. The words come from the constant catalogue row.
void OutOfMemory() { PrintLogLine(kMessages[kOutOfMemory].log, {}); }

void ImageLocked(Reporter& report, SourceFile image) {
  // The two images have different weight. The one that is written must be free, so the run stops;
  // the clean one is only read to measure the script's room, and test.gba can take its place with
  // less certainty.
  const char* const text =
      image == SourceFile::kImage
          ? "is locked by another program (an emulator that has it open, a qv_insert run writing it?): a real run "
            "stops here and writes nothing; try again once that program has finished"
          : "is locked by another program: it is not read, and the script's room is read from test.gba instead; "
            "try again once that program has finished";
  CantOpen(report, kImageLocked, image, text);
}

void ImagesAreOneFile(Reporter& report) {
  CantOpen(report, kImagesAreOneFile, SourceFile::kImage,
           "is the same file as clean.gba (a link to it): a real run stops here and writes nothing, as it would "
           "write into the clean copy; make test.gba a copy of clean.gba, not a link");
}

void ImageTooLarge(Reporter& report, SourceFile image, std::uint64_t size, std::uint64_t limit) {
  Say(
      report, kImageTooLarge, {}, image, {}, [image] { return FileOnly(image); },
      [&] {
        // Both sizes are shown without padding, as they are lengths and not offsets. The advice
        // depends on the image: test.gba may have grown through an offset of the project and can
        // be restored, while a clean copy of that size is not the right file at all.
        return "the image is 0x" + Hex(size, 1) + " bytes, larger than the largest cartridge (0x" + Hex(limit, 1) +
               " bytes): " +
               (image == SourceFile::kImage
                    ? std::string("the game sees nothing past its end, and --patch refuses it; an earlier run may "
                                  "have grown it with an offset past the cartridge's end (this check shows any such "
                                  "offset as an error): restore test.gba from clean.gba")
                    : std::string("it is no game image, and the script's room is read from test.gba instead; put a "
                                  "clean copy of the game there"));
      });
}

std::string OpenFailureReason(OpenFailure failure, int error) {
  // The kinds named here are found by the program's own tests, so an error number would say
  // nothing useful about them. The error argument is read only for kSystem and kNone.
  switch (failure) {
    case OpenFailure::kFolder:
      return "it is a folder, not a file";
    case OpenFailure::kNotAFile:
      return "it is not a file but a device or a pipe";
    case OpenFailure::kLocked:
      return "another program holds a lock on it";
    case OpenFailure::kUnmeasured:
      return "its size cannot be measured";
    case OpenFailure::kSystem:
    case OpenFailure::kNone:
      break;
  }
  // The text that strerror gives may sit in a buffer that its next call overwrites; returning a
  // std::string copies it at once.
  return std::strerror(error);
}

void CleanImageUnreadable(Reporter& report, OpenFailure failure, int error) {
  Say(
      report, kCleanImageUnreadable, {}, SourceFile::kCleanImage, {},
      [] { return FileOnly(SourceFile::kCleanImage); },
      [&] {
        return "cannot be read (" + OpenFailureReason(failure, error) +
               "): the script's room is read from test.gba instead, which may hold what an earlier run wrote; "
               "make clean.gba your readable clean copy of the game";
      });
}

void OutputNotWritten(Output what, std::string_view reason) {
  // Each mode has its own name for what it prints. A value that matches none of the four tests
  // ends up as "its output".
  const char* const output = what == Output::kLog     ? "the log"
                             : what == Output::kCheck ? "the check's report"
                             : what == Output::kPatch ? "the patch's report"
                             : what == Output::kDump  ? "the dump's report"
                                                      : "its output";
  // Written to stderr, because standard output is the stream that has just failed, and without a
  // Reporter for the same reason.
  std::string text = "qv_insert: " + std::string(output) + " could not be written to standard output";
  if (!reason.empty()) text += " (" + std::string(reason) + ")";
  // Only an insertion has changed a file by the time its log fails. The added words tell the user
  // that the missing log does not mean that nothing was written.
  text += what == Output::kLog ? "; test.gba holds what the run wrote\n" : "\n";
  std::fputs(text.c_str(), stderr);
}

void WideTextFile(Reporter& report, SourceFile file, std::string_view encoding) {
  const std::size_t index = Say(
      report, kWideTextFile, {}, file, {}, [file] { return FileOnly(file); },
      [&] {
        // The table's first three bytes are skipped as the byte-order mark of UTF-8; the other
        // files are read as the table's single-byte characters.
        const std::string saveAs =
            file == SourceFile::kTable
                ? "save it as UTF-8 with a byte-order mark (\"UTF-8 with BOM\")"
            : file == SourceFile::kPointers
                ? "save it as ANSI or UTF-8"
                : "save it in the single-byte encoding of the table's characters (\"ANSI\", Windows-1252)";
        // A wide encoding stores a character in two bytes or more, so read byte by byte no line or
        // word has the form the tool looks for. The advice on how to save the file differs by
        // file, since each is read in its own way.
        return "the file is saved as " + std::string(encoding) +
               ": the tool reads one byte per character, so nothing of it is read as the text it shows; " + saveAs;
      });
  // No diagnostic was kept, so there is no later report whose follow-up messages would have to be
  // held back.
  if (index == kLogged) return;
  // Marks the file so that its emptiness is not reported as a second error: NoPointerLine,
  // ListLongerThanScript and ScriptWithoutEntries look at these marks before they speak. Those
  // messages must therefore come after this one.
  report.unreadable[static_cast<std::size_t>(file)] = true;
  // The characters and names that fail because of an unreadable table are counted there.
  if (file == SourceFile::kTable) report.brokenTable = index;
}

void MisnamedInputFile(Reporter& report, SourceFile file, std::string_view found) {
  Say(
      report, kMisnamedInputFile, {}, file, {}, [file] { return FileOnly(file); },
      [&] {
        // The three guesses go from the most to the least specific. With qv_project.txt as the
        // right name, qv_project.txt.txt has more after it, QV_Project.txt differs in letter case,
        // and anything else is called a few letters off.
        const std::string name = FileName(file);
        const bool added = found.size() > name.size() && found.substr(0, name.size()) == name;
        // Folds only A-Z, so the comparison does not depend on the locale. std::equal is given
        // both ends of both names, so names of different length do not count as equal.
        const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        const bool inCase = std::equal(found.begin(), found.end(), name.begin(), name.end(),
                                       [&](char x, char y) { return fold(x) == fold(y); });
        return "there is no " + name + ", but the folder holds " + Quoted(found) + ": " +
               (added    ? std::string("its name has more after \"") + name +
                            "\" (Windows hides known extensions, such as .txt, unless told to show them)"
                : inCase ? std::string("its name differs in letter case, which this system tells apart")
                         : std::string("its name is a few letters off")) +
               "; rename it to " + name + ", or the tool reads none";
      });
}

// --- Entries and slots ---------------------------------------------------------------------

void MarkerNotAtPrefix(Reporter& report, const Subject& subject, std::size_t markerEnd, std::size_t prefix) {
  // The mark is looked for only in the first line and only if its text starts at column 1, since
  // elsewhere the same three bytes are not the start of the file.
  const std::string_view text = subject.line.text;
  const bool bom = subject.line.line == 1 && subject.line.textColumn == 1 && text.substr(0, 3) == "\xEF\xBB\xBF";
  // The mark is tested first, because its three bytes push the marker to the right and would pass
  // for a label that is too long: 000-E: ends at column 6, and at column 9 behind a mark. The key
  // keeps the three causes apart, as each has its own remedy.
  const std::string_view key = bom ? "bom" : markerEnd < prefix ? "short" : "long";
  Say(
      report, kMarkerNotAtPrefix, {}, subject.line.file, key, [&] { return WorkPlace(subject, 0); },
      [&] {
        // The subtraction is made only where markerEnd is the smaller, so it cannot wrap around.
        // With a prefix of 6, the marker of 00-E: ends at 5 and one character of the text is lost
        // to the prefix.
        const std::string why =
            bom ? "the file starts with a byte-order mark (3 bytes): save it without one"
            : markerEnd < prefix
                ? "the label is too short, so the prefix takes " + Counted(prefix - markerEnd, "more character") +
                      " of the text"
                : "a comment that holds \"-E:\" is an entry too and shifts every later entry; a label of the wrong "
                  "width puts its extra characters into the text";
        return "this line is " + EntryName(subject) + ", but its \"-E:\" ends at column " + std::to_string(markerEnd) +
               ", not at column " + std::to_string(prefix) + ", so its text starts here: " + why;
      });
}

void LastLineDropped(Reporter& report, const Place& line, std::string_view what) {
  Say(
      report, kLastLineDropped, {}, line.file, {}, [&] { return line; },
      [&] {
        // CR alone ends no line here: a file saved with such line ends reads as one line.
        if (line.line == 1 && line.text.find('\r') != std::string_view::npos) {
          return "the file's line ends are CR alone (an old Mac format), which end no line, so the whole file is "
                 "its one last line, with no line end, and this " +
                 std::string(what) + " is not read: save the file with LF or CR LF line ends";
        }
        return "the file's last line has no line end, so this " + std::string(what) +
               " is not read: end the file with a line end";
      });
}

void LabelOutOfSequence(Reporter& report, const Subject& subject, std::string_view expected, LabelBreak kind) {
  Say(
      report, kLabelOutOfSequence, {}, subject.line.file, {}, [&] { return subject.line; },
      [&] {
        // What an entry takes by its position depends on the file: an enemy name takes a field in
        // the image, and any other entry here takes a line of the pointer list.
        const std::string where = subject.kind == EntryKind::kEnemy ? "name field" : "pointer-list line";
        const std::string label = Quoted(subject.label);
        const std::string counted = " The tool counts entries by their order, not by their labels, so ";
        // The direction of the shift follows from the break. A line too many (001, 001, 002)
        // pushes the later entries one place on, so each takes what belongs to the label after its
        // own. A line too few (000, 002) pulls them back to the label before. Two exchanged lines
        // harm only each other, as the count is right again after them.
        switch (kind) {
          case LabelBreak::kRepeated:
            return "the label " + label + " repeats the one before, where the labels' sequence expects " +
                   Quoted(expected) + ": is this line a duplicate?" + counted + "this is " + EntryName(subject) +
                   ", and from here on each entry takes the " + where + " of the label after its own";
          case LabelBreak::kSkipped:
            return "the labels' sequence expects " + Quoted(expected) + " here, but this line's label is " + label +
                   ": was a line deleted?" + counted + "this is " + EntryName(subject) +
                   ", and from here on each entry takes the " + where + " of the label before its own";
          case LabelBreak::kSwapped:
            return "the labels' sequence expects " + Quoted(expected) + " here, but this line's label is " + label +
                   ", and the next line has " + Quoted(expected) + ": were the two lines swapped?" + counted +
                   "each of them takes the other's " + where;
          case LabelBreak::kOther:
            break;
        }
        // When no pattern fits, the text states what was expected and found and makes no claim
        // about the entries after it.
        return "the labels' sequence expects " + Quoted(expected) + " here, but this line's label is " + label + "." +
               counted + "this is " + EntryName(subject) + " whatever its label says";
      });
}

void MarkerInsideEntry(Reporter& report, const Subject& subject, std::size_t at, std::string_view marker) {
  Say(
      report, kMarkerInsideEntry, {}, subject.line.file, {}, [&] { return WorkPlace(subject, at); },
      [&] {
        // Two joined lines leave one entry fewer, so the effect is that of a deleted line: each
        // later entry moves back by one place. The joined text is not lost, but is written as part
        // of this entry.
        return "the text of " + EntryName(subject) + " holds " + Quoted(marker) +
               ", the next entry's marker: were two lines joined? It is written as part of this text, and from here "
               "on each entry takes the " +
               std::string(subject.kind == EntryKind::kEnemy ? "name field" : "pointer-list line") +
               " of the label before its own; put the marker back at the start of a line of its own";
      });
}

void LineSplit(Reporter& report, const Subject& subject) {
  Say(
      report, kLineSplit, {}, subject.line.file, {}, [&] { return LineEnd(subject); },
      [&] {
        // The 4999 is fixed in the text and has to follow the line reader's limit. The column
        // given is the first one that was not read into this line: a text that starts at column 1
        // and is 4999 long goes on at 5000.
        return std::string("this line is longer than 4999 characters: the rest, from column " +
                           std::to_string(subject.line.textColumn + subject.line.text.size()) +
                           " on, is read as a line of its own" + In(subject));
      });
}

void ZeroByteInLine(Reporter& report, const Place& at, bool hidesMarker) {
  // The key separates a zero byte that hides a marker from one that only cuts a text short. The
  // first shifts all later entries, so it must not be folded into repeats of the second.
  Say(
      report, kZeroByteInLine, {}, at.file, hidesMarker ? "marker" : "", [&] { return at; },
      [&] {
        return std::string("this line holds a zero byte (00) here, which ends the line for the tool: the rest of "
                            "the line is not read") +
               (hidesMarker ? ", nor the \"-E:\" in it, so this line is no entry and every later entry moves up "
                              "one place"
                            : "") +
               "; remove the byte (a text editor that shows it may show it as NUL)";
      });
}

void MarkerMistyped(Reporter& report, const Place& at, std::string_view written) {
  Say(
      report, kMarkerMistyped, {}, at.file, {}, [&] { return at; },
      [&] {
        return "this line holds " + Quoted(written) +
               " where an entry's marker \"-E:\" stands, so it is read as a comment, no entry, and every later "
               "entry moves up one place; write -E:";
      });
}

void EntryWithoutEnd(Reporter& report, const Subject& subject) {
  // The place is one column past the last character, where the missing code would be typed. The
  // check matters beyond this entry, since without the end code the game goes on into the text
  // stored next.
  Say(
      report, kEntryWithoutEnd, {}, subject.line.file, {}, [&] { return LineEnd(subject); },
      [&] { return EntryName(subject) + " does not end with [END] (FF 00): the game reads on into the next text"; });
}

void EndCodeNotLast(Reporter& report, const Subject& subject, std::uint64_t after) {
  Say(
      report, kEndCodeNotLast, {}, subject.line.file, {}, [&] { return LineEnd(subject); },
      [&] {
        // The bytes after the end code do no harm on screen, but they do take up room and move the
        // start of the text that follows. A few blanks at the end of a line are enough to cause
        // it.
        return EntryName(subject) + " has " + Counted(after, "byte") +
               " after its [END] (FF 00): they are written after the end code, where the game does not read them, "
               "and the next text starts after them; remove what follows [END] (spaces, say)";
      });
}

void EnemyNameTooLong(Reporter& report, const Subject& subject, std::string_view line, std::uint64_t count) {
  // The whole line is handed over as the log argument, while the diagnostic names the entry and
  // its length. The 8 in the text is the field's fixed size; a menu slot's width comes from its
  // block and is passed in.
  Say(
      report, kEnemyNameTooLong, line, subject.line.file, {}, [&] { return WorkPlace(subject, 0); },
      [&] {
        return EntryName(subject) + " converts to " + std::to_string(count) +
               " bytes; its field holds 8, so it is cut after the 8th byte";
      });
}

void MenuTextTooLong(Reporter& report, const Subject& subject, std::string_view line, std::uint64_t count,
                     std::uint64_t width) {
  Say(
      report, kMenuTextTooLong, line, subject.line.file, {}, [&] { return WorkPlace(subject, 0); },
      [&] {
        return EntryName(subject) + " converts to " + std::to_string(count) + " bytes; its slot holds " +
               std::to_string(width) + ", so it is cut there";
      });
}

void BadBlockHeader(Reporter& report, const Place& header, std::string_view line) {
  Say(
      report, kBadBlockHeader, line, header.file, {}, [&] { return header; },
      "this header lacks its three hex numbers (offset, slot width, slot count): the block declares no slots");
}

void HeaderInsideBlock(Reporter& report, const Subject& subject) {
  Say(
      report, kHeaderInsideBlock, {}, subject.line.file, {},
      [&] {
        // The column is the line's first text column plus the offset of the word. If the word is
        // not in the text held by the subject, the message falls back to the line's start.
        const std::size_t at = subject.line.text.find("BLOCKSTART");
        return PlaceAt(subject, subject.line.textColumn + (at == std::string_view::npos ? 0 : at));
      },
      [&] {
        return "this line holds BLOCKSTART but is read as " + EntryName(subject) +
               ": the block's slot count runs past its lines";
      });
}

void MenuDelimiterMoved(Reporter& report, const Place& line, std::uint64_t slot, std::uint64_t headerLine,
                        std::uint64_t own, std::uint64_t expected, std::string_view prefix) {
  Say(
      report, kMenuDelimiterMoved, {}, SourceFile::kMenus, {}, [&] { return line; },
      [&] {
        // What the tool takes as the slot's text, which is everything after the fixed prefix. The
        // smaller of the two lengths is used because substr throws when its start lies past the
        // end, as it would for a line shorter than the prefix.
        const std::string_view text = std::string_view(line.text).substr(std::min(line.text.size(), prefix.size()));
        // The own column is counted from 1, hence the minus 1 to reach the character. If the other
        // lines read 01:POTION and this one 1:POTION, with a prefix of 3, the colon stands at 2
        // and not at 3, the prefix is 1:P, and the slot's text starts with OTION.
        return "menu slot " + std::to_string(slot) + " of the block at line " + std::to_string(headerLine) + " has its " +
               Quoted(std::string_view(line.text).substr(own - 1, 1)) + " at column " + std::to_string(own) +
               ", where the block's other slot lines have it at column " + std::to_string(expected) + ": the " +
               std::to_string(prefix.size()) + "-character prefix " + Quoted(prefix) +
               " is not text, so the slot's text starts with " + Quoted(text.substr(0, 8)) +
               "; write its label as the other lines do";
      });
}

void MenuSlotOutOfShape(Reporter& report, const Place& line, std::uint64_t slot, std::uint64_t headerLine,
                        std::uint64_t declared, std::uint64_t suggested, std::string_view example) {
  Say(
      report, kMenuSlotOutOfShape, {}, SourceFile::kMenus, {}, [&] { return line; },
      [&] {
        // Two readings are possible. If the block's lines suggest the very count that the header
        // declares, the line is probably a slot with a badly written label. If they suggest
        // another count, the header is probably too high and has taken in a line that is no slot.
        return "this line is read as menu slot " + std::to_string(slot) + " of the block at line " +
               std::to_string(headerLine) + ", but it does not look like the block's slot lines (such as " +
               Quoted(example) + "): the header declares " + Counted(declared, "slot") +
               (suggested == declared ? std::string("; it is written as a slot: if it is one, write its label as the other "
                                                              "lines do")
                                      : ", and the lines suggest " + std::to_string(suggested) +
                                            "; if this line is no slot, lower the count, since it is written as one");
      });
}

void MenuLineOutsideBlocks(Reporter& report, const Place& line, std::uint64_t headerLine, std::uint64_t declared,
                           std::uint64_t suggested) {
  Say(
      report, kMenuLineOutsideBlocks, {}, SourceFile::kMenus, {}, [&] { return line; },
      [&] {
        // A header line of 0 means that no block comes before this line, so only a lost header can
        // explain it. A suggested count of 0 means that the block's lines give no number to offer,
        // and the advice then leaves the number out.
        const std::string why =
            headerLine == 0
                ? "put back the BLOCKSTART header of its block"
            : suggested == 0
                ? "the block at line " + std::to_string(headerLine) + " declares " + Counted(declared, "slot") +
                      ": raise its count to take in this line, or put back the BLOCKSTART header of this line's own "
                      "block"
                : "the block at line " + std::to_string(headerLine) + " declares " + Counted(declared, "slot") +
                      ", and its lines suggest " + std::to_string(suggested) +
                      ": raise its count, or put back the BLOCKSTART header of this line's own block";
        return "this line looks like a menu slot line, but stands outside every block, so it is not written; " + why;
      });
}

void MenuWidthDisagrees(Reporter& report, const Place& place, std::string_view word, std::uint32_t width,
                        std::uint64_t spacing) {
  Say(
      report, kMenuWidthDisagrees, {}, SourceFile::kMenus, {}, [&] { return place; },
      [&] {
        // Shows the width in both bases, because the usual mistake is a decimal number in a field
        // read as hex: 16 is read as 0x16, which is 22 bytes.
        const std::string read = "the slot width " + Quoted(word) + " is hex, as every number of a header is: the slots "
                                 "are written 0x" + Hex(width, 1) + " = " + std::to_string(width) + " bytes apart";
        // A spacing measured in the clean image settles the matter, and the right value is given
        // in the form the header needs. Texts that start every 16 bytes lead to the advice to
        // write 10. The first slot is right in any case, since it stands at the block's offset.
        if (spacing != 0) {
          return read + ", but clean.gba's original texts of this block start every 0x" + Hex(spacing, 1) + " = " +
                 std::to_string(spacing) + " bytes, so every slot but the first is written where the game does not "
                 "read it; write " + Hex(spacing, 1);
        }
        // With nothing to measure, the same digits are read once more as decimal, and the result
        // is offered as a condition. The word 16 becomes 16 and is shown as 10 in hex. This needs
        // a word made up of 0-9 alone; a letter would give a meaningless sum.
        std::uint64_t decimal = 0;
        for (const char c : word) decimal = decimal * 10 + static_cast<std::uint64_t>(c - '0');
        return read + " (clean.gba holds no texts there to show the game's spacing); if the slots are " +
               std::to_string(decimal) + " bytes wide, write " + Hex(decimal, 1);
      });
}

// --- The pointer list ----------------------------------------------------------------------

void NoPointerLine(Reporter& report, const Subject& subject, std::uint64_t lines) {
  // A list that cannot be read has been reported as such.
  if (report.unreadable[static_cast<std::size_t>(SourceFile::kPointers)]) return;
  Say(
      report, kNoPointerLine, {}, subject.line.file, {}, [&] { return subject.line; },
      [&] {
        // The number of lines is given so that the user can tell a list that is just too short
        // from one that is nearly empty.
        return EntryName(subject) + " has no line in the pointer list (it has " + Counted(lines, "line") +
               "), so nothing points to its text";
      });
}

void NotAPointer(Reporter& report, const Subject& subject, const Place& place, std::string_view token,
                 std::string_view readAs, std::uint32_t slot) {
  // A byte-order mark can be taken for a bad word only at the very start of the file, so the place
  // is tested as well as the bytes.
  const bool mark = place.line == 1 && place.column == 1 && token.substr(0, 3) == "\xEF\xBB\xBF";
  // The three cases have different effects and so different keys: a mark loses the whole first
  // list, a bad word ends a list, and a word that starts with hex digits also gives one slot that
  // was not meant.
  Say(
      report, kNotAPointer, {}, SourceFile::kPointers, mark ? "mark" : readAs.empty() ? "" : "cut",
      [&] { return place; },
      [&] {
        if (mark) {
          return "the file starts with a byte-order mark (EF BB BF), which is not a hex number: the list of " +
                 EntryName(subject) +
                 " ends here, before its FFFFFFFF, and none of its slots is set; save the file without a byte-order "
                 "mark";
        }
        // The two pieces are put together again to show the word as it stands in the file. In 1F2G
        // the reader takes 1F2 as a slot and stops at G, so a pointer is written at 0x0001F2
        // before the list ends.
        const std::string word = std::string(readAs) + std::string(token);
        if (!readAs.empty()) {
          return Quoted(word) + " is not a hex number: its " + Quoted(readAs) + " is read as the slot at 0x" +
                 Hex(slot, 6) + ", which is written, and the list of " + EntryName(subject) + " ends at " +
                 Quoted(token) + ", before its FFFFFFFF, so its later slots are not set";
        }
        return Quoted(token) + " is not a hex number: the list of " + EntryName(subject) +
               " ends here, before its FFFFFFFF, and its later slots are not set";
      });
}

void ListRunsOn(Reporter& report, const Subject& subject, const Place& place) {
  Say(
      report, kListRunsOn, {}, SourceFile::kPointers, {}, [&] { return place; },
      [&] {
        return "the list of " + EntryName(subject) +
               " has no FFFFFFFF on its line and runs on into the next: end every list with FFFFFFFF";
      });
}

void ListWithoutSlots(Reporter& report, const Subject& subject, const Place& place, std::string_view word) {
  // Setting the bit 0x20 turns F into f and leaves f alone, so either case of the end mark passes.
  // Any other word was only read as the same value, and it is then quoted, since the user may have
  // meant it as a slot.
  const bool plain = word.size() == 8 && std::all_of(word.begin(), word.end(), [](char c) { return (c | 0x20) == 'f'; });
  Say(
      report, kListWithoutSlots, {}, SourceFile::kPointers, plain ? "" : "read", [&] { return place; },
      [&] {
        const std::string mark =
            plain ? std::string("its end mark FFFFFFFF") : Quoted(word) + ", which is read as FFFFFFFF, the end mark";
        // Such a list is well formed, which makes it easy to miss. The text still uses room in the
        // image, but the game keeps its old pointers and does not show it.
        return "the list of " + EntryName(subject) + " begins with " + mark +
               ", so it sets no slot: the text is written, but nothing points to it and the game never shows it; "
               "list the entry's slots before FFFFFFFF, or leave the entry empty if the game has no text for it";
      });
}

void ListLongerThanScript(Reporter& report, const Place& place, std::uint64_t entries, std::uint64_t extra) {
  // A script that cannot be read has no entries to count.
  if (report.unreadable[static_cast<std::size_t>(SourceFile::kScript)]) return;
  Say(
      report, kListLongerThanScript, {}, SourceFile::kPointers, {}, [&] { return place; },
      [&] {
        // The extra count includes this line, so with 3 the text speaks of this line and 2 more
        // lines. It must be at least 1, as 0 would wrap around in the subtraction.
        const std::string lines =
            extra == 1 ? "this line holds slots" : "this line and " + Counted(extra - 1, "more line") + " after it hold slots";
        return lines + ", but the script has " + Counted(entries, "entry") +
               ", and line k of the list goes with entry k: if a line was added or repeated, every entry after it " +
               "takes the next entry's slots; if the script lost entries, their slots are not set";
      });
}

void ScriptWithoutEntries(Reporter& report, std::uint64_t lines) {
  if (report.unreadable[static_cast<std::size_t>(SourceFile::kScript)]) return;
  Say(
      report, kScriptWithoutEntries, {}, SourceFile::kScript, {}, [] { return FileOnly(SourceFile::kScript); },
      [&] {
        // One message stands for the whole list here, in place of one for each line without an
        // entry. The verb follows the number of lines.
        return "the script has no entry (no line begins with a label and the marker -E:, as \"000-E:\" does), "
               "while " +
               Counted(lines, "line") + " of the pointer list " + (lines == 1 ? "holds" : "hold") +
               " slots: no text is written, and those slots keep the game's pointers; was the script emptied, or saved "
               "without its entries?";
      });
}

void PointerLineRepeated(Reporter& report, const Place& place, std::uint64_t before) {
  Say(
      report, kPointerLineRepeated, {}, SourceFile::kPointers, {}, [&] { return place; },
      [&] {
        // A copied line pushes the later lines down, so each later entry gets the line of the
        // entry before it. It is the mirror image of a deleted line, which PointerLineOutOfOrder
        // describes.
        return "this line lists the same slots as line " + std::to_string(before) +
               ": is it a copy? Line k of the list goes with entry k, so from here on each entry takes the line "
               "meant for the entry before its own; remove this line";
      });
}

void PointerLineOutOfOrder(Reporter& report, const Place& place, ListOrderBreak kind, std::uint64_t target,
                           std::uint64_t before, std::uint64_t after, std::uint64_t nextLine) {
  // Each kind of break is shown on its own, with its own repeats.
  const char key = static_cast<char>('0' + static_cast<int>(kind));
  Say(
      report, kPointerLineOutOfOrder, {}, SourceFile::kPointers, std::string_view(&key, 1), [&] { return place; },
      [&] {
        const std::string counted = " Line k of the list goes with entry k, so ";
        // The arguments change their meaning with the kind. For swapped lines, nextLine and after
        // describe the second line and its target, and before is not used. For a moved line,
        // before and after are the targets of its neighbours. For a deleted line, before is the
        // text that no line lists, and nextLine is 0 unless the text's neighbour stands further
        // up.
        switch (kind) {
          case ListOrderBreak::kSwapped:
            return "the slots of this line point to the game's text at 0x" + Hex(target, 6) + " and those of line " +
                   std::to_string(nextLine) + " to the one at 0x" + Hex(after, 6) +
                   ", the other way round from the order of the game's texts that the lines around them follow: "
                   "were the two lines swapped?" +
                   counted + "each of their entries takes the other's slots";
          case ListOrderBreak::kMoved:
            return "the slots of this line point to the game's text at 0x" + Hex(target, 6) +
                   ", out of the order of the game's texts that the lines around it follow (0x" + Hex(before, 6) +
                   " before it, 0x" + Hex(after, 6) + " after it): was this line moved here?" + counted +
                   "the entry of this line has its text shown where the game shows the text at 0x" + Hex(target, 6);
          case ListOrderBreak::kDeleted:
            break;
        }
        // A nonzero nextLine names the line whose text comes right before the missing one, and not
        // the line that follows. The target of the current line is of no use then, so the message
        // locates the gap by that neighbour.
        if (nextLine != 0) {
          // Lines whose texts the game keeps elsewhere stand between: the lost line stood right
          // after the line whose text comes before the one without a line.
          return "the game's text at 0x" + Hex(before, 6) + ", right after the text of line " +
                 std::to_string(nextLine) +
                 ", is on no line, while the lines around follow the order of the game's texts one by one and the "
                 "list has fewer lines than the script has entries: was its line, which stood here, deleted?" +
                 counted + "from here on each entry takes the slots of the entry after it";
        }
        // The simple form of a deleted line: the text just before this line's own is on no line.
        // The shorter list is named as part of the evidence, since a gap in the order alone could
        // be a text that the game does not use.
        return "the slots of this line point to the game's text at 0x" + Hex(target, 6) +
               ", but the game's text just before it, at 0x" + Hex(before, 6) +
               ", is on no line, while the lines around follow the order of the game's texts one by one and the list "
               "has fewer lines than the script has entries: was that text's line deleted?" +
               counted + "from here on each entry takes the slots of the entry after it";
      });
}

// --- Writes into the image -----------------------------------------------------------------

void Collision(Reporter& report, const WriteThing& later, const WriteThing& earlier, std::uint64_t first,
               std::uint64_t last) {
  // The key is two digits, the kind of the later write and that of the earlier one, so that texts
  // over slots are not counted together with, say, menu slots over names. The casts make digits of
  // the enum values, and this works for values up to 9.
  const char kinds[2] = {static_cast<char>('0' + static_cast<int>(later.kind)),
                         static_cast<char>('0' + static_cast<int>(earlier.kind))};
  Say(
      report, kCollision, {}, later.subject.line.file, std::string_view(kinds, 2), [&] { return ThingPlace(later); },
      [&] {
        // The later write is the one that wins in the image, so the message is placed there and
        // lists the bytes that were lost. Both ends of the range are included. The note leads to
        // the earlier write, as the mistake may lie at either place.
        return ThingName(later) + " overwrites " + Range(first, last) + ", which " + ThingName(earlier) + " wrote";
      },
      [&] { return FormatNote(report, ThingPlace(earlier), ThingName(earlier) + " was written here"); });
}

void SlotListedTwice(Reporter& report, const WriteThing& later, const WriteThing& earlier) {
  // Differs from a collision in that both writes put the same address into the slot, so nothing in
  // the image is wrong and the second mention is merely needless.
  Say(
      report, kSlotListedTwice, {}, later.subject.line.file, {}, [&] { return ThingPlace(later); },
      [&] { return ThingName(later) + " is listed twice in its list; it gets the same address both times"; },
      [&] { return FormatNote(report, ThingPlace(earlier), ThingName(earlier) + " was written here"); });
}

void PastImageEnd(Reporter& report, const WriteThing& thing, std::uint64_t end, std::uint64_t imageSize) {
  Say(
      report, kPastImageEnd, {}, thing.subject.line.file, {}, [&] { return ThingPlace(thing); },
      [&] {
        // The end is the first offset after the write, so it is also the size that the image will
        // have. A write that ends at 0x1000010 makes an image of that many bytes.
        return ThingName(thing) + " is written past the image's end (0x" + Hex(imageSize, 6) +
               "): the image grows to 0x" + Hex(end, 6) + " bytes";
      });
}

void ImageTooSmallForScript(Reporter& report, std::uint64_t imageSize, std::uint64_t scriptStart) {
  Say(
      report, kImageTooSmallForScript, {}, SourceFile::kImage, {}, [] { return FileOnly(SourceFile::kImage); },
      [&] {
        return "the image, of 0x" + Hex(imageSize, 6) + " bytes, is smaller than the script's start at 0x" +
               Hex(scriptStart, 6) +
               ", so every text of the script is written past its end: is it this game's image?";
      });
}

void PastCartridge(Reporter& report, const WriteThing& thing, std::uint64_t end, std::uint64_t limit) {
  Say(
      report, kPastCartridge, {}, thing.subject.line.file, {}, [&] { return ThingPlace(thing); },
      [&] {
        return ThingName(thing) + " is written up to 0x" + Hex(end, 6) + ", past 0x" + Hex(limit, 1) +
               ": no cartridge is larger, and the game cannot see it";
      });
}

void WriteIntoHeader(Reporter& report, const WriteThing& thing, std::uint64_t end, std::uint64_t headerEnd) {
  const char kind = static_cast<char>('0' + static_cast<int>(thing.kind));
  Say(
      report, kWriteIntoHeader, {}, thing.subject.line.file, std::string_view(&kind, 1),
      [&] { return ThingPlace(thing); },
      [&] {
        // Only the part inside the header is shown. Four bytes written at 0xBE end at 0xC2; the
        // smaller end is 0xC0, so the range is 0xBE-0xBF. The write has to start before headerEnd
        // for this to give a proper range.
        return ThingName(thing) + " writes " + Range(thing.offset, std::min(end, headerEnd) - 1) +
               ", inside the cartridge header (0x000000-0x" + Hex(headerEnd - 1, 6) +
               "), which the console reads to start the game: the game will not start; check the offset";
      });
}

// --- The script's room in the game --------------------------------------------------------

namespace {

// What stands at the room's end.
// Why the room could not be read.
std::string UnknownRoomReason(const RoomTally& room) {
  // Each reason comes with the numbers that support it, where there are any. kNoImage shares the
  // last line of the function with kNone, for which callers have no reason to ask.
  switch (room.unknown) {
    case RoomUnknown::kNone:
    case RoomUnknown::kNoImage:
      break;
    case RoomUnknown::kNoScript:
      return "the script writes no text";
    case RoomUnknown::kNoPointers:
      return "there is no pointer list to find the original texts by";
    case RoomUnknown::kNoArea:
      return "no original text of the script's entries is found at 0x" + Hex(room.start, 6) +
             " (a blank stand-in image?)";
    case RoomUnknown::kTooFew:
      // Some entries were found, but too few to trust the area they point to: needed is the number
      // of entries written, and found is how many of them led to an original text.
      return "only " + std::to_string(room.found) + " of the " + Counted(room.needed, "entry") +
             " written point to an original text in the script area";
    case RoomUnknown::kOtherGame:
      return "test.gba and clean.gba seem to be different games";
  }
  return "the image could not be read";
}

std::string RoomEndName(const RoomTally& room) {
  // The first two kinds are natural ends, after the original script or the filler behind it. All
  // the others cut the room short at something that must be kept, and RoomLine relies on this
  // division. The index holds an entry's number for kEmptyEntry, but a line of the pointer list
  // for kExtraLine.
  switch (room.endsAt) {
    case RoomEnd::kArea:
      return "where the original script ends and other data begins";
    case RoomEnd::kFiller:
      return "where the filler after the original script ends";
    case RoomEnd::kPointerSlot:
      return "where the run writes a pointer slot";
    case RoomEnd::kEnemyField:
      return "where the run writes an enemy name field";
    case RoomEnd::kMenuSlot:
      return "where the run writes a menu slot";
    case RoomEnd::kEmptyEntry:
      return "where the original text of entry " + std::to_string(room.endsAtIndex) +
             " begins: the entry is empty, so the game still points to that text";
    case RoomEnd::kExtraLine:
      return "where an original text begins that the game still points to: line " +
             std::to_string(room.endsAtIndex) + " of the pointer list, past the script's entries, lists it";
  }
  return "";
}

// What to do about a script longer than its room: where the room ends early at a text the game
// still points to, the first thing is that text's entry or slots.
// The free areas that the check suggests for a script over its room: the lines to add.
std::string AreaLines(const AreaAdvice& advice) {
  // The lines are quoted in the form that the project file takes, so that they can be copied as
  // they are. The result is empty if there is no filler and the image already has its largest
  // size, and RoomAdvice then leaves the suggestion out.
  std::string lines;
  for (const FillerRun& run : advice.filler) {
    // The end is the first byte after the run, so the difference is its length: 0x1F00000 to
    // 0x2000000 gives 1048576 bytes. The value of the filler is shown because 00 is less certain
    // to be unused than FF.
    lines += (lines.empty() ? "" : ", ") + std::string("\"free 0x") + Hex(run.start, 6) + " 0x" + Hex(run.end, 6) +
             "\" (" + Counted(run.end - run.start, "byte") + " of " + Hex(run.value, 2) + " filler)";
  }
  // Space past the end of the image can be used as well, up to the size of the largest cartridge.
  // It is offered last, since it makes the image grow.
  if (advice.imageSize < advice.largest) {
    lines += (lines.empty() ? "" : ", or ") + std::string("\"free 0x") + Hex(advice.imageSize, 6) + " 0x" +
             Hex(advice.largest, 6) + "\" (the image grown to the largest cartridge, " +
             Counted(advice.largest - advice.imageSize, "byte") + ")";
  }
  return lines;
}

std::string RoomAdvice(const RoomTally& room, const AreaAdvice& advice) {
  // Areas are offered only if the caller asks for it and there are some. Otherwise the advice is
  // limited to shortening the texts or moving them by other means.
  const std::string lines = advice.suggest ? AreaLines(advice) : std::string();
  const std::string shorten =
      lines.empty() ? std::string("shorten the texts, use control codes and names for repeated words, or move texts "
                                  "elsewhere in the image (the tool cannot)")
                    : "shorten the texts, use control codes and names for repeated words, or let the texts over the "
                      "room continue in free space: add a line to qv_project.txt for each area to use, such as " +
                          lines;
  // If the room ends early at a text that the game still points to, clearing that text from the
  // way may win more room than shortening would, so this is named first. The general advice is
  // still added, since the gain may not be enough.
  if (room.endsAt == RoomEnd::kEmptyEntry) {
    return "give entry " + std::to_string(room.endsAtIndex) +
           " its text, or take its slots out of the list, and the room goes on past that text; or " + shorten;
  }
  if (room.endsAt == RoomEnd::kExtraLine) {
    return "take line " + std::to_string(room.endsAtIndex) +
           " out of the pointer list if it does not belong there, and the room goes on past that text; or " + shorten;
  }
  return shorten;
}

std::string FillerName(const RoomTally& room) {
  return Counted(room.filler, "byte") + " of " + Hex(room.fillerByte, 2) + " filler";
}

// 00 bytes are filler or data: the room's end after them is less sure.
std::string FillerDoubt(const RoomTally& room) {
  return room.fillerByte == 0 ? ", which may also be data the game uses" : "";
}

}  // namespace

void ScriptOverRoom(Reporter& report, const Subject& entry, std::uint64_t column, const RoomTally& room,
                    std::uint64_t scriptEnd, const AreaAdvice& advice) {
  Say(
      report, kScriptOverRoom, {}, SourceFile::kScript, {}, [&] { return PlaceAt(entry, column); },
      [&] {
        // The script's end must lie past the room's end, or the difference would wrap around. The
        // place is the exact point in the entry where the room runs out, not the entry's start, so
        // the user can see how much of the text is still inside.
        return "the script ends at 0x" + Hex(scriptEnd, 6) + ", " + Counted(scriptEnd - room.end, "byte") +
               " past the end of its room at 0x" + Hex(room.end, 6) + " (" + RoomEndName(room) + "): the text of " +
               EntryName(entry) + " is the first to cross it, here; " + RoomAdvice(room, advice);
      });
}

void ScriptInFiller(Reporter& report, const RoomTally& room, std::uint64_t scriptEnd) {
  Say(
      report, kScriptInFiller, {}, SourceFile::kScript, {}, [] { return FileOnly(SourceFile::kScript); },
      [&] {
        // This is for a script that fits, but only by using bytes after the original texts: its
        // end lies between areaEnd and the room's end. It is worth saying because the filler is
        // judged by its looks; for 00 bytes the doubt is added.
        return "the script ends at 0x" + Hex(scriptEnd, 6) + ", inside the filler after the original script: " +
               FillerName(room) + " from 0x" + Hex(room.areaEnd, 6) + FillerDoubt(room) + "; " +
               Counted(room.end - scriptEnd, "byte") + " of the room are left";
      });
}

void OriginalTextMoves(Reporter& report, const Subject& entry, std::uint64_t written, std::uint64_t original,
                       std::uint64_t moved, std::uint64_t unchanged) {
  Say(
      report, kOriginalTextMoves, {}, entry.line.file, {}, [&] { return WorkPlace(entry, 0); },
      [&] {
        // The two directions have different causes, and the order of each subtraction keeps it
        // from wrapping around. If a text goes to 0x1000 and the game has it at 0x1010, 16 bytes
        // before it belong to no entry. The other way round, the texts before it have grown,
        // although none was changed, since one was written twice or the order differs.
        const std::string why =
            written < original
                ? "the game has " + Counted(original - written, "byte") +
                      " before it that no entry writes (a text that no slot points to, or bytes between texts)"
                : "the texts before it take " + Counted(written - original, "byte") +
                      " more than the game's do (the pointer list has them in another order, or two of its lines "
                      "point to one text)";
        // One entry is shown as the first sign, and the counts tell how far the shift reaches
        // among the unchanged texts. This matters to a user who expects an untranslated script to
        // give back the game's own image.
        return EntryName(entry) + " is the game's own text, unchanged, but is not written where the game has it: at 0x" +
               Hex(written, 6) + ", not 0x" + Hex(original, 6) + ", since " + why + "; of the " +
               Counted(unchanged, "unchanged text") + " at the script's start, " + std::to_string(moved) +
               (moved == 1 ? " moves" : " move") + ", so the image does not come out as the game's";
      });
}

namespace {

// "A", "A and B", "A, B and C".
template <typename Item, typename Name>
std::string Listed(std::span<const Item> items, Name&& name) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += i + 1 == items.size() ? " and " : ", ";
    text += name(items[i]);
  }
  return text;
}

}  // namespace

void OriginalTextOverwritten(Reporter& report, const Place& place, const Subject* emptyEntry,
                             std::span<const TextRange> texts, std::span<const Subject> writers) {
  Say(
      report, kOriginalTextOverwritten, {}, place.file, {}, [&] { return place; },
      [&] {
        // The wording follows the number of texts that are hit, and that of the writers further
        // down, independently of each other.
        const bool several = texts.size() > 1;
        const std::string theirs = several ? "their original texts" : "their original text";
        // There are two ways for a slot to keep the game's pointer: the entry is empty, or its
        // line is past the script's last entry. A null emptyEntry means the second, and only the
        // place tells which line it is.
        const std::string who =
            emptyEntry != nullptr
                ? EntryName(*emptyEntry) + " is empty, so its slots keep the game's pointers to its original text" +
                      (several ? "s" : "")
                : "this line of the pointer list goes with no entry of the script, so its slots keep the game's "
                  "pointers to " + theirs;
        // The start of the old text is quoted where it could be decoded, as it helps to find the
        // line in the game; otherwise the offsets have to do. The last byte is included in the
        // range.
        const std::string ranges = Listed(texts, [](const TextRange& text) {
          return Range(text.first, text.last) + (text.reads.empty() ? "" : ", beginning " + Quoted(text.reads));
        });
        const std::string by = Listed(writers, [](const Subject& writer) { return EntryName(writer); });
        return who + " (" + ranges + "), which the game still points to, but the " +
               (writers.size() > 1 ? "texts of " + by + " overwrite " : "text of " + by + " overwrites ") +
               (several ? "them: those lines of the game show the wrong text"
                        : "it: that line of the game shows the wrong text") +
               "; give the entry its text (the original's, if it stays), or take its slots out of the list";
      });
}

void SlotWithoutTarget(Reporter& report, const Place& place, std::uint32_t slot, std::uint32_t value) {
  Say(
      report, kSlotWithoutTarget, {}, SourceFile::kPointers, {}, [&] { return place; },
      [&] {
        // A single bad value proves little by itself, since the list may belong to another image.
        // It is called a likely typo because most of the other slots do lead to texts, and the
        // message says so. The value is shown as all eight digits of a pointer.
        return "the slot at 0x" + Hex(slot, 6) + " holds 0x" + Hex(value, 8) +
               ", which points nowhere in the image, while most slots of the list point to texts: is the offset a "
               "typo?";
      });
}

void SlotTargetNoText(Reporter& report, const Place& place, std::uint32_t slot, std::uint64_t target, bool inside,
                      std::uint64_t textStart, std::uint64_t textEnd) {
  Say(
      report, kSlotTargetNoText, {}, SourceFile::kPointers, {}, [&] { return place; },
      [&] {
        // The end passed in is one past the text, hence the minus 1. The two reasons exclude each
        // other: either the target lies in the middle of a known text, or the search found no end
        // code within its limit, which is spelled out in the text.
        const std::string why = inside ? "it lies inside the original text at " + Range(textStart, textEnd - 1)
                                       : "no end code (FF 00) follows it within 64 KiB";
        return "the slot at 0x" + Hex(slot, 6) + " points to 0x" + Hex(target, 6) + ", which starts no text: " +
               why + "; is the offset a typo?";
      });
}

namespace {

// What a slot shows after the run, for entry-slots-disagree.
std::string Shows(const Subject* setBy) {
  // A null pointer means that the run sets the slot for no entry, so the game's pointer stays in
  // it.
  return setBy != nullptr ? "shows the text of " + EntryName(*setBy) : "still shows its original text";
}

}  // namespace

void EntrySlotsDisagree(Reporter& report, const Place& place, std::uint32_t slot, std::uint64_t target,
                        std::uint32_t otherSlot, std::uint64_t otherTarget, const SlotsAfterRun& after) {
  Say(
      report, kEntrySlotsDisagree, {}, SourceFile::kPointers, {}, [&] { return place; },
      [&] {
        // The usual case: the entry of this line is written, and it puts its own address into both
        // slots, however different their old texts were.
        std::string shown = "after the run both show this entry's text";
        // If the line writes nothing, each slot has to be looked at separately, because another
        // line may list it too. With one slot set by entry 5 and the other by none, the first
        // shows the text of entry 5 and the second its original.
        if (!after.lineWritten) {
          shown = std::string(after.lineEmpty ? "this entry is empty" : "this line goes with no entry of the script") +
                  ", so after the run ";
          shown += after.firstSetBy == nullptr && after.otherSetBy == nullptr
                       ? std::string("both still show their original texts")
                       : "the slot at 0x" + Hex(slot, 6) + " " + Shows(after.firstSetBy) + " and the slot at 0x" +
                             Hex(otherSlot, 6) + " " + Shows(after.otherSetBy);
        }
        return "the slots of this line point to different original texts with different bytes: the slot at 0x" +
               Hex(slot, 6) + " to 0x" + Hex(target, 6) + ", the slot at 0x" + Hex(otherSlot, 6) + " to 0x" +
               Hex(otherTarget, 6) + "; " + shown + ": are they two entries' slots?";
      });
}

void ImageAlreadyInserted(Reporter& report, std::uint64_t matched, std::uint64_t entries) {
  Say(
      report, kImageAlreadyInserted, {}, SourceFile::kImage, {}, [] { return FileOnly(SourceFile::kImage); },
      [&] {
        // Entries whose slots already hold the right values in the clean image are left out of the
        // count, since they would match without any earlier run. For the others the address and
        // the bytes both have to agree, which makes chance very unlikely.
        return "the slots of " + std::to_string(matched) + " of the " + Counted(entries, "entry") +
               " written that clean.gba does not already hold as this run writes them hold the addresses this run "
               "gives them, and the very bytes this run writes stand there: the image was not restored from the "
               "clean copy, so the room is read from clean.gba, and whatever an earlier run wrote past this run's "
               "writes stays in the image; copy clean.gba to test.gba first";
      });
}

void ImagesOfOtherGames(Reporter& report, std::string_view image, std::string_view clean, unsigned imageVersion,
                        unsigned cleanVersion) {
  Say(
      report, kImagesOfOtherGames, {}, SourceFile::kImage, {}, [] { return FileOnly(SourceFile::kImage); },
      [&] {
        return "test.gba and clean.gba seem to be different games: their cartridge headers differ (title and code " +
               Quoted(image) + " and " + Quoted(clean) + ", version " + std::to_string(imageVersion) + " and " +
               std::to_string(cleanVersion) +
               "), so the script's room cannot be trusted and is not measured; copy clean.gba to test.gba, or put "
               "the clean copy of this game beside it";
      });
}

void ImageNotRestored(Reporter& report, std::uint64_t moved, std::uint64_t entries) {
  Say(
      report, kImageNotRestored, {}, SourceFile::kImage, {}, [] { return FileOnly(SourceFile::kImage); },
      [&] {
        // This is weaker evidence than that of ImageAlreadyInserted: the slots differ from the
        // clean image, but not in a way that shows this very script was written. The text
        // therefore leaves open whether an earlier run or another game is behind it.
        return "the slots of " + std::to_string(moved) + " of the " + Counted(entries, "entry") +
               " written hold other values than in clean.gba: the image was not restored from the clean copy (an "
               "earlier run wrote it, or the two are not the same game), so whatever was written there past this "
               "run's writes stays in the image; the room is read from clean.gba; copy clean.gba to test.gba first";
      });
}

void CleanImageAlreadyInserted(Reporter& report, std::uint64_t matched, std::uint64_t entries, std::uint64_t other) {
  Say(
      report, kCleanImageAlreadyInserted, {}, SourceFile::kCleanImage, {},
      [] { return FileOnly(SourceFile::kCleanImage); },
      [&] {
        // Here the roles of the images are reversed: the clean one agrees with this run, and
        // test.gba does not. The other count shows that difference, without which the two files
        // would simply be alike. The consequences are named because both the patch and the room
        // are based on this image.
        return "the slots of " + std::to_string(matched) + " of the " + Counted(entries, "entry") +
               " written, the script's last among them, already hold in clean.gba the addresses this run gives "
               "them, with the very bytes this run writes there, while test.gba holds other values or bytes for " +
               std::to_string(other) +
               " of them: clean.gba is no clean copy but an image that a run of this script wrote, so a patch made "
               "from it releases nothing, and the room read from it is that run's; put the game's clean image in "
               "clean.gba (from your backup of the game)";
      });
}

// --- The project file ---------------------------------------------------------------------

namespace {

// A project file's error: a real run logs it as "qv_project.txt:LINE:COLUMN: error: message",
// since it stops there; a check reports it located, as any other. Each line's error is a
// diagnostic of its own.
template <typename Text>
void SayProjectError(Reporter& report, Message message, const Place& place, Text&& text) {
  // The text is built here, whatever Say does with it later, since the log line needs it in full.
  // The callable is handed on as well and may run again, so it must give the same words each time
  // and change nothing.
  const std::string logged = std::to_string(place.line) + ":" + std::to_string(place.column) + ": error: " + text();
  const std::string key = std::to_string(place.line) + ":" + std::to_string(place.column);
  Say(
      report, message, logged, SourceFile::kProject, key, [&] { return place; }, text);
}

std::string_view ValueName(ProjectValue value) {
  // The phrases have to fit two sentences of ProjectBadValue: they follow "is not" for a malformed
  // value and stand before "is missing here" for an absent one. That is why they have an article
  // and no full stop.
  switch (value) {
    case ProjectValue::kDecimal:
      return "a decimal number";
    case ProjectValue::kPositive:
      return "a decimal number above 0";
    case ProjectValue::kCode:
      return "a code in hex (one byte, such as 41, or two, such as FEF8)";
    case ProjectValue::kCodeOrRange:
      return "a code in hex or a range of codes, such as 41 or 41-5A";
    case ProjectValue::kControlCode:
      return "a control code in hex, FF and its second byte, such as FF40";
    case ProjectValue::kStableName:
      return "a message's name, as a check shows it in brackets (room-overflow, say)";
    case ProjectValue::kFileLine:
      return "a file of the project and a line in it, FILE:LINE, as a warning names its place";
    case ProjectValue::kOffset:
      return "an offset in hex, with or without 0x, such as 1F00000 or 0x1F00000, up to 0x2000000 (no cartridge is "
             "larger)";
  }
  return "";
}

}  // namespace

void ProjectUnknownSetting(Reporter& report, const Place& place, std::string_view word,
                           std::span<const std::string_view> known, std::string_view nearest) {
  // All settings are listed, even if a near one is suggested, because the guess may be wrong. The
  // hint about # is for users who wrote a remark without it.
  SayProjectError(report, kProjectUnknownSetting, place, [&] {
    std::string names;
    for (std::size_t i = 0; i < known.size(); ++i) {
      names += i == 0 ? "" : i + 1 == known.size() ? " and " : ", ";
      names += known[i];
    }
    const std::string guess = nearest.empty() ? std::string() : "; did you mean " + std::string(nearest) + "?";
    return Quoted(word) + " is no setting of the project file" + guess + " (the settings are " + names +
           "); a line starting with # is a comment";
  });
}

void ProjectBadValue(Reporter& report, const Place& place, std::string_view usage, std::string_view value,
                     ProjectValue expected, ValueProblem problem) {
  SayProjectError(report, kProjectBadValue, place, [&] {
    std::string what;
    // Which arguments count depends on the problem: a malformed value needs both the value and
    // what was expected, a missing one has only the expectation, and an extra one only the value.
    // The usage of the setting ends all three.
    switch (problem) {
      case ValueProblem::kMalformed:
        what = Quoted(value) + " is not " + std::string(ValueName(expected));
        break;
      case ValueProblem::kMissing:
        what = std::string(ValueName(expected)) + " is missing here";
        break;
      case ValueProblem::kExtra:
        what = Quoted(value) + " is one value too many";
        break;
    }
    return what + ": the setting is " + std::string(usage);
  });
}

void ProjectSettingTwice(Reporter& report, const Place& place, std::string_view keyword, std::uint64_t firstLine) {
  SayProjectError(report, kProjectSettingTwice, place, [&] {
    return std::string(keyword) + " can be given once, and line " + std::to_string(firstLine) +
           " gives it already: remove one of the two";
  });
}

void ProjectSettingUnusable(Reporter& report, const Place& place, Unusable why, std::string_view first,
                            std::string_view last) {
  SayProjectError(report, kProjectSettingUnusable, place, [&] {
    // The two strings change their meaning with the reason. They are the ends of a range of codes
    // for kNoCodeInRange and the start and end of an area for kEmptyArea; the messages about a
    // single code read only the first, and kNoBox reads neither.
    switch (why) {
      case Unusable::kNoSuchCode:
        return "the character table has no code " + Shown(first) +
               ", so this width cannot be applied: is the code a typo?";
      case Unusable::kNoCodeInRange:
        return "the character table has no code from " + Shown(first) + " to " + Shown(last) +
               ", so this width cannot be applied: is the range a typo?";
      case Unusable::kControlCodeWidth:
        return Shown(first) +
               " is a control code (FF and a byte), and control codes have no width, so this width cannot be "
               "applied; a player name's width is given with name UNITS";
      case Unusable::kEmptyArea:
        return "the area would end at " + Shown(last) + ", not past its start " + Shown(first) +
               " (END is the first byte after the area), so it cannot be applied: is one of the two a typo?";
      case Unusable::kNoBox:
        break;
    }
    // The explicit std::string is needed: the returns above give strings, and a lambda without a
    // declared result type must return the same type everywhere.
    return std::string("wrapping needs the box's width, so wrap cannot be applied without a line box WIDTH LINES");
  });
}

// --- The free areas ------------------------------------------------------------------------

namespace {

std::string AreaName(const AreaConflict& c) {
  // The end is shown as the project file has it, the first byte after the area, while the overlaps
  // named after it include their last byte.
  return "this free area (0x" + Hex(c.start, 6) + " to 0x" + Hex(c.end, 6) + ")";
}

// Names a kind of write without its entry, since an area's conflict keeps only the kind. The
// article is part of the phrase, which follows "which the run writes as".
std::string ThingName(ThingKind kind) {
  switch (kind) {
    case ThingKind::kEntryText:
      return "a text";
    case ThingKind::kPointerSlot:
      return "a pointer slot";
    case ThingKind::kEnemyField:
      return "an enemy name field";
    case ThingKind::kMenuSlot:
      return "a menu slot";
  }
  return "";
}

std::string AreaConflictText(const AreaConflict& c) {
  const std::string area = AreaName(c);
  // The members of the conflict are used differently by kind. The line is one of the project file
  // for another area, but one of the pointer list for an original text. The first and last bytes
  // give the overlap, except for kNotFiller, where first alone counts and is the byte that breaks
  // the filler.
  switch (c.problem) {
    case AreaProblem::kHeader:
      return area + " overlaps the cartridge header (bytes 0x000000-0x0000BF), which the console reads to start "
                    "the game: start it past the header";
    case AreaProblem::kRoom:
      return area + " overlaps the script's room (" + Range(c.first, c.last) +
             "), where the script is placed first: name only space outside it";
    case AreaProblem::kOtherArea:
      return area + " overlaps the free area of line " + std::to_string(c.line) + " (" + Range(c.first, c.last) +
             "): name each byte once";
    case AreaProblem::kWritten:
      return area + " holds " + Range(c.first, c.last) + ", which the run writes as " + ThingName(c.written) +
             ": the texts would overwrite it, or it them; leave it out of the area";
    case AreaProblem::kOriginalText:
      return area + " holds the original text at " + Range(c.first, c.last) +
             ", which the game still points to (line " + std::to_string(c.line) +
             " of the pointer list lists it, and the run does not set that slot): leave it out of the area";
    // The test is for a run of one value, so 00 after FF breaks it as much as any other byte. An
    // area from 0x100000 whose byte at 0x100010 is 3C is said to hold 3C after FF; if the very
    // first byte is neither FF nor 00, no filler has been seen yet and the text says just that.
    case AreaProblem::kNotFiller: {
      const std::string where = "byte 0x" + Hex(c.first, 6) + " holds " + Hex(c.value, 2) + " in " +
                                (c.clean ? "clean.gba" : "test.gba");
      return area + " is not filler: " + where +
             (c.first == c.start ? ", neither FF nor 00" : ", after " + Hex(c.filler, 2) + " from the area's start") +
             ": it is data the game may use; name only a run of FF or of 00";
    }
  }
  return area;
}

}  // namespace

void FreeAreaUnusable(Reporter& report, const Place& place, const AreaConflict& conflict) {
  SayProjectError(report, kFreeAreaUnusable, place, [&] { return AreaConflictText(conflict); });
}

void ScriptOverAreas(Reporter& report, const Subject& entry, std::uint64_t length, std::uint64_t missing) {
  // The text is kept in a named callable because it is used twice, in the log line and in the
  // diagnostic. It gives the length of the first text that finds no place, and the total for all
  // such texts, which is what a new area has to supply.
  const auto text = [&] {
    return "the script does not fit the room and the free areas: the text of " + EntryName(entry) + ", " +
           Counted(length, "byte") + ", is the first that fits nowhere, and the texts that fit nowhere need " +
           Counted(missing, "byte") +
           " more: add a free area of that size to qv_project.txt, or make a named one larger; nothing is written";
  };
  const Place place = PlaceAt(entry, entry.workColumn);
  // The same form as that of a project file's error, since this too stops the run. It is not
  // passed to SayProjectError because the place lies in the script, and it has no cause key.
  const std::string logged = std::to_string(place.line) + ":" + std::to_string(place.column) + ": error: " + text();
  Say(
      report, kScriptOverAreas, logged, SourceFile::kScript, {}, [&] { return place; }, text);
}

void FreeAreasWithoutRoom(Reporter& report, const Place& place, const RoomTally& room) {
  SayProjectError(report, kFreeAreasWithoutRoom, place, [&] {
    const std::string because = UnknownRoomReason(room);
    // An unknown room is only a line in the summary as long as no area is named. With free areas
    // it becomes an error, because what goes into them is decided by what the room cannot hold.
    return "the script's room cannot be read: " + because +
           "; so the texts cannot be placed in the free areas, which take what the room does not hold, and nothing "
           "is written: put a clean copy of the game beside the image as clean.gba, or restore test.gba from one";
  });
}

void LogFreeAreaUsed(const Reporter& report, const AreaTally& area) {
  char text[160];
  // Addresses and entry numbers are hex in this log line, while the check's summary gives the
  // entries in decimal. The bytes left are the length less the used ones, so used must not be
  // larger than the area. With every number at its longest the text has 148 characters, so it fits
  // the buffer.
  std::snprintf(text, sizeof text, "\nfree %08llX-%08llX: %llu bytes, line %03llX to line %03llX, %llu bytes left",
                static_cast<unsigned long long>(area.start), static_cast<unsigned long long>(area.end),
                static_cast<unsigned long long>(area.used), static_cast<unsigned long long>(area.first),
                static_cast<unsigned long long>(area.last),
                static_cast<unsigned long long>(area.end - area.start - area.used));
  PrintLogText(report, text);
}

// --- The text box --------------------------------------------------------------------------

void LineTooWide(Reporter& report, const Subject& subject, std::size_t at, std::uint64_t width, std::uint64_t limit,
                 ShownIn in) {
  Say(
      report, kLineTooWide, {}, subject.line.file, {}, [&] { return WorkPlace(subject, at); },
      [&] {
        // The limit has another name for each kind of text, and only a text box can take a second
        // line. The advice to break or wrap is therefore left out for enemy names and menu slots.
        const std::string_view holder = in == ShownIn::kTextBox    ? "the box holds "
                                        : in == ShownIn::kEnemyField ? "the name field shows "
                                                                     : "the menu slot shows ";
        return "this line is " + std::to_string(width) + " wide; " + std::string(holder) + std::to_string(limit) +
               In(subject) + ": from here on it runs off the edge; shorten it" +
               (in == ShownIn::kTextBox ? ", or break it with [BREAK] (or wrap in qv_project.txt)" : "");
      });
}

void WordTooWide(Reporter& report, const Subject& subject, std::size_t at, std::uint64_t width, std::uint64_t limit) {
  Say(
      report, kWordTooWide, {}, subject.line.file, {}, [&] { return WorkPlace(subject, at); },
      [&] {
        // Wrapping breaks lines between words, so a single word wider than the box is the one case
        // it cannot solve. The user has to split or shorten it by hand.
        return "this word is " + std::to_string(width) + " wide; the box holds " + std::to_string(limit) +
               In(subject) + ", so wrapping cannot make it fit: from here on it runs off the edge; shorten it, or "
               "split it with [BREAK]";
      });
}

void WindowTooTall(Reporter& report, const Subject& subject, std::size_t at, std::uint64_t lines,
                   std::uint64_t limit) {
  Say(
      report, kWindowTooTall, {}, subject.line.file, {}, [&] { return WorkPlace(subject, at); },
      [&] {
        // The place is the first line past the limit and not the window's start, as that is where
        // a new window has to begin.
        return "this window has " + Counted(lines, "line") + "; the box holds " + std::to_string(limit) +
               In(subject) + ": the line that starts here is the first that does not fit; start a new window " +
               "before it with [NEWWIN] or [WAIT]";
      });
}

// --- The command line ----------------------------------------------------------------------

std::string UnknownOption(std::string_view option) { return "unknown option '" + Shown(option) + "'"; }

std::string SecondFolder(std::string_view first, std::string_view second) {
  return "only one folder can be given, not both '" + Shown(first) + "' and '" + Shown(second) + "'";
}

std::string CannotEnterFolder(std::string_view folder, std::string_view reason) {
  return "cannot enter the folder '" + Shown(folder) + "': " + std::string(reason);
}

// --- The check's summary -------------------------------------------------------------------

namespace {

std::string RoomLine(const RunTally& t) {
  const RoomTally& room = t.room;
  // Without a known room there are no offsets to show, and the members read below would mean
  // nothing.
  if (room.unknown != RoomUnknown::kNone) return "  room: unknown: " + UnknownRoomReason(room) + "\n";
  // True when the room stops at something that the run or the game still needs. The original
  // script may then reach past the room's end, so the line gives both offsets and the reason.
  const bool cut = room.endsAt != RoomEnd::kArea && room.endsAt != RoomEnd::kFiller;
  std::string line = "  room: 0x" + Hex(room.start, 6) + " to 0x" + Hex(room.end, 6) + " (" +
                     Counted(room.end - room.start, "byte") + (cut ? "; the original script runs to 0x" : ": the original script to 0x") +
                     Hex(room.areaEnd, 6);
  if (room.filler > 0) line += ", then " + FillerName(room) + FillerDoubt(room);
  if (cut) line += ", but the room ends at 0x" + Hex(room.end, 6) + ", " + RoomEndName(room);
  const std::uint64_t used = t.scriptEnd - t.scriptStart;
  const std::uint64_t size = room.end - room.start;
  // The smaller number is taken from the larger in either case, since the values are unsigned. A
  // script of 5000 bytes in a room of 4000 is shown as 1000 over, and one of 3000 as 1000 left.
  line += "); the script uses " + std::to_string(used) + ", " +
          (used <= size ? std::to_string(size - used) + " left" : std::to_string(used - size) + " over") + "\n";
  return line;
}

}  // namespace

int PrintCheckResult(Reporter& report, const RunTally& tally) {
  // Has to come before the printing, as it adds the counts of failed characters and names to the
  // text of the table's diagnostic.
  TableFailures(report);
  std::uint64_t errors = 0;
  std::uint64_t warnings = 0;
  std::uint64_t accepted = 0;
  // The three counts are passed by reference and filled in here; the summary and the result below
  // depend on them.
  PrintDiagnostics(report, errors, warnings, accepted);
  const RunTally& t = tally;
  std::string summary = "\nsummary:\n  script: " + Counted(t.entriesWritten, "entry") + " written, " +
                        std::to_string(t.entriesEmpty) + " empty";
  // With no entry written and no length, the two offsets would be equal and tell nothing, so they
  // are left out.
  if (t.entriesWritten > 0 || t.scriptEnd > t.scriptStart) {
    summary += ", from 0x" + Hex(t.scriptStart, 6) + " to 0x" + Hex(t.scriptEnd, 6) + " (" +
               Counted(t.scriptEnd - t.scriptStart, "byte") + ")";
  }
  summary += "\n  pointer slots: " + std::to_string(t.slots) + "\n  enemy names: " + std::to_string(t.enemyNames) +
             "\n  menus: " + Counted(t.menuBlocks, "block") + ", " + Counted(t.menuSlots, "slot") + "\n";
  // Lines about the box, the room and the areas appear only if the project uses them or the room
  // was looked for, so a plain project gets a short summary.
  if (t.box.shown) {
    summary += "  box: " + std::to_string(t.box.width) + " wide, " + Counted(t.box.lines, "line") +
               (t.box.wrap ? "; " + Counted(t.box.wrapped, "line") + " wrapped\n" : std::string("\n"));
  }
  if (t.room.looked) summary += RoomLine(t);
  for (const AreaTally& area : t.areas) {
    const std::uint64_t size = area.end - area.start;
    summary += "  free area 0x" + Hex(area.start, 6) + " to 0x" + Hex(area.end, 6) + " (line " +
               std::to_string(area.line) + "): ";
    // An area without entries has no first and last number to show, so it is reported as unused
    // with its full size.
    summary += area.entries == 0 ? "unused, " + std::to_string(size) + " left\n"
                                 : "uses " + std::to_string(area.used) + " for " + Counted(area.entries, "entry") +
                                       " (" + std::to_string(area.first) + " to " + std::to_string(area.last) +
                                       "), " + std::to_string(size - area.used) + " left\n";
  }
  summary += t.imageOpened
                 ? "  image: 0x" + Hex(t.imageBefore, 1) + " bytes, 0x" + Hex(t.imageAfter, 1) + " after the run\n"
                 : std::string("  image: not opened\n");
  summary += Counted(errors, "error") + ", " + Counted(warnings, "warning");
  if (accepted > 0) summary += ", " + Counted(accepted, "warning") + " accepted";
  summary += "\n";
  std::fputs(summary.c_str(), stdout);
  // This is the result of a check: 0 only if there is neither an error nor a warning. Warnings
  // that the project accepts are counted apart and are not part of the sum, so accepting them can
  // turn a 1 into a 0.
  return errors + warnings == 0 ? 0 : 1;
}

// --- The catalogue -------------------------------------------------------------------------

std::span<const MessageKind> MessageCatalogue() { return kMessages; }

// --- The patch mode ------------------------------------------------------------------------

namespace {

void PatchDiagnostic(std::string_view file, std::string_view severity, std::string_view message) {
  // The patch and dump modes print each problem at once, without a Reporter, in the form file,
  // severity, message. It goes to stderr, so that standard output carries just the line that
  // reports success.
  const std::string text = std::string(file) + ": " + std::string(severity) + ": " + std::string(message) + "\n";
  std::fputs(text.c_str(), stderr);
}

// A file that cannot be read, why, and what it is needed for.
void Unreadable(std::string_view file, std::string_view reason, std::string_view advice) {
  PatchDiagnostic(file, "error", "cannot be read (" + std::string(reason) + "); " + std::string(advice));
}

std::string PatchImageFacts(const PatchImage& image) {
  // The size and the CRC32 let a player check that their own image is the right one before
  // patching. The CRC is padded to eight digits, so that it can be compared with what other tools
  // show.
  return std::string(image.name) + " (0x" + Hex(image.size, 1) + " bytes, CRC32 " + Hex(image.crc, 8) + ")";
}

}  // namespace

void PatchWritten(std::string_view patch, std::uint64_t patchSize, const PatchImage& clean, const PatchImage& test) {
  const std::string text = std::string(patch) + ": " + Counted(patchSize, "byte") + ", turns " +
                           PatchImageFacts(clean) + " into " + PatchImageFacts(test) + "\n";
  std::fputs(text.c_str(), stdout);
}

void PatchCleanImageUnreadable(std::string_view clean, std::string_view reason) {
  Unreadable(clean, reason,
             "the patch is made from your clean copy of the game image, named clean.gba, in the project folder");
}

void PatchTestImageUnreadable(std::string_view test, std::string_view reason) {
  Unreadable(test, reason, "insert the translation first, then make the patch");
}

void PatchImageTooLarge(std::string_view image, std::uint64_t size, std::uint64_t limit, bool isTest) {
  std::string message = "0x" + Hex(size, 1) + " bytes, larger than any cartridge (0x" + Hex(limit, 1) + "); ";
  // A test image that is too large has most likely grown through a wrong offset in the project, so
  // the advice leads back to the check. For the clean image no such cause exists.
  message += isTest ? "qv_insert --check says so too, with any offset past the cartridge's end that grew it: fix "
                      "that offset, restore test.gba from clean.gba and insert again"
                    : "it is no game image";
  PatchDiagnostic(image, "error", message);
}

void PatchNothingToRelease(std::string_view test, std::string_view clean) {
  // Only a warning, as the two images were read and compared without trouble. No patch is written,
  // so an older one is not replaced by an empty one.
  PatchDiagnostic(test, "warning",
                  "the same as " + std::string(clean) + ", byte for byte: nothing to release, no patch written");
}

void PatchNotWritten(std::string_view patch, std::string_view reason) {
  // The closing words are a promise that the caller has to keep: this must be called before any
  // existing file has been touched. The same holds for the other messages here that end in
  // "nothing was changed".
  PatchDiagnostic(patch, "error", "cannot be written (" + std::string(reason) + "); nothing was changed");
}

void PatchFailedItsTest(std::string_view patch) {
  PatchDiagnostic(patch, "error",
                  "the patch made does not turn clean.gba into test.gba (a fault of qv_insert); nothing was "
                  "changed");
}

void PatchNotReplaced(std::string_view patch, std::string_view reason) {
  PatchDiagnostic(patch, "error", "cannot be replaced (" + std::string(reason) + "); it was left as it was");
}

void PatchWouldReplaceImage(std::string_view patch, std::string_view image) {
  PatchDiagnostic(patch, "error", "is " + std::string(image) + ": give the patch a name of its own; nothing was changed");
}

void PatchImageLocked(std::string_view image) {
  PatchDiagnostic(image, "error",
                  "is locked by another program (an emulator that has it open, a qv_insert run writing it?); make the "
                  "patch once that has finished; nothing was changed");
}

void PatchImagesAreOneFile(std::string_view test, std::string_view clean) {
  PatchDiagnostic(test, "error",
                  "is the same file as " + std::string(clean) +
                      " (a link to it): there is nothing to compare, and a run through the link may have written into "
                      "the clean copy; if one did, restore clean.gba from the game; then copy it to test.gba (a copy, "
                      "not a link) and insert again; nothing was changed");
}

std::string PatchWithCheck() { return "--patch and --check cannot be given together: a check writes nothing"; }

std::string PatchGivenTwice() { return "--patch can be given only once"; }

std::string PatchWithoutFile() { return "--patch= needs a file name: --patch=FILE, or --patch for translation.bps"; }

// --- The dump mode -------------------------------------------------------------------------

void DumpWritten(std::string_view dump, std::uint64_t entries, std::uint64_t withText, std::string_view image,
                 std::string_view table) {
  std::string text = std::string(dump) + ": " + Counted(entries, "entry") + ", the original texts of " +
                     std::string(image) + " decoded with " + std::string(table);
  // The entries with text are part of all the entries, so the difference cannot go below zero if
  // the caller counts them that way.
  const std::uint64_t empty = entries - withText;
  if (empty > 0) {
    text += "; " + std::to_string(empty) + " left empty (the comment above " + (empty == 1 ? "it" : "each") +
            " says why)";
  }
  text += "\n";
  std::fputs(text.c_str(), stdout);
}

void DumpImageUnreadable(std::string_view image, std::string_view reason) {
  Unreadable(image, reason,
             "the dump reads the game's original texts from clean.gba, your clean copy of the game image, or from "
             "test.gba when the folder has no clean.gba");
}

void DumpTableUnreadable(std::string_view table, std::string_view reason) {
  Unreadable(table, reason, "the dump decodes the texts with it");
}

void DumpPointerListUnreadable(std::string_view list, std::string_view reason) {
  Unreadable(list, reason, "the dump has an entry for each of its lines");
}

void DumpWouldReplaceProjectFile(std::string_view dump, std::string_view file, std::string_view what) {
  PatchDiagnostic(dump, "error",
                  "is " + std::string(file) + ", " + std::string(what) +
                      ": give the dump a name of its own; nothing was changed");
}

void DumpFailedItsTest(std::string_view dump, std::string_view label) {
  // The decoded text is converted again and compared with the game's bytes. Without this, a dump
  // could look right and still give a different image when it is inserted.
  PatchDiagnostic(dump, "error",
                  "the text decoded for entry " + std::string(label) +
                      " does not convert back to the original's bytes (a fault of qv_insert); nothing was changed");
}

std::string DumpWithOtherMode(std::string_view option) {
  return "--dump and " + std::string(option) + " cannot be given together";
}

std::string DumpGivenTwice() { return "--dump can be given only once"; }

std::string DumpWithoutFile() {
  return "--dump= needs a file name: --dump=FILE, or --dump for original_script.txt";
}

std::string TableGivenTwice() { return "--table can be given only once"; }

std::string TableWithoutFile() { return "--table= needs a file name: --table=TABLE"; }

std::string AllWithoutCheck() { return "--all is for --check: it shows the warnings that the project accepts"; }

void AcceptMatchesNothing(Reporter& report, const Place& place, std::string_view name) {
  // The line number is the key, so two accept lines that match nothing are two findings, each to
  // be corrected at its own place.
  Say(
      report, kAcceptMatchesNothing, {}, SourceFile::kProject, std::to_string(place.line), [&] { return place; },
      [&] { return "'accept " + Shown(name) + "' matches no warning of this check"; });
}

void AcceptNotAWarning(Reporter& report, const Place& place, std::string_view name, Severity severity) {
  Say(
      report, kAcceptNotAWarning, {}, SourceFile::kProject, std::to_string(place.line), [&] { return place; },
      [&] {
        // Meant for messages that are not warnings, so whatever is not an error is called a note.
        // An error cannot be accepted, since it would otherwise vanish from the result.
        return Shown(name) + (severity == Severity::kError ? " is an error" : " is a note") +
               ", and only warnings can be accepted: the accept has no effect";
      });
}

void ProjectCodeTwoRoles(Reporter& report, const Place& place, std::string_view code, bool line,
                         std::uint64_t firstLine) {
  SayProjectError(report, kProjectCodeTwoRoles, place, [&] {
    // The flag tells what the current line wants the code to start; the earlier line then has the
    // other role. With line set, the text says that the first line names the code for a new
    // window, so it cannot also start a new line.
    return "line " + std::to_string(firstLine) + " names " + Shown(code) + " as a code that starts a new " +
           (line ? "window" : "line") + ", so it cannot also start a new " + (line ? "line" : "window") +
           ": keep one of the two";
  });
}

void ProjectCodeOfTheGame(Reporter& report, const Place& place, std::string_view code, std::string_view keyword,
                          GameCode what, bool line) {
  SayProjectError(report, kProjectCodeOfTheGame, place, [&] {
    // What each code does, in the order of GameCode.
    static constexpr std::string_view kDoes[] = {
        "ends the text",   "starts a new line", "ends the window", "pauses, and takes one byte more (its value)",
        "sets the size of the characters after it", "shows a player's name",
    };
    // The enum value is the index, so a new GameCode needs a phrase at the same position in the
    // list above; a value past its end would read outside the array.
    const std::string_view does = kDoes[static_cast<std::size_t>(what)];
    return Shown(code) + " is the game's own [" + std::string(keyword) + "], which " + std::string(does) +
           ", so it cannot be named as a code that starts a new " + (line ? "line" : "window") +
           ": remove it from this line";
  });
}

void ProjectNothingMeasured(Reporter& report, const Place& place, std::string_view keyword) {
  Say(
      report, kProjectNothingMeasured, {}, SourceFile::kProject, std::to_string(place.line), [&] { return place; },
      [&] {
        // The setting is valid but has nothing to act on, so this goes through Say as a finding
        // and not through SayProjectError, which is for errors that stop a run. The keyword is
        // named because several settings depend on a measured width.
        return "the project file has no box, enemy_width or menu_width, so nothing is measured and this setting (" +
               std::string(keyword) + ") changes nothing: add box WIDTH LINES for the text box, or remove the line";
      });
}

void ProjectFileWide(Reporter& report, const Place& place, std::string_view encoding) {
  SayProjectError(report, kProjectFileWide, place, [&] {
    return "the file is saved as " + std::string(encoding) +
           ": the tool reads it one byte per character, so none of its settings can be read; save it as ANSI or "
           "UTF-8";
  });
}

std::string TableWithoutDump() { return "--table is for --dump: an insertion and a check use the project's table"; }
