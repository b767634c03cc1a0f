#include "insertion/run.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <system_error>
#include <vector>

#include "diagnostics/messages.h"
#include "encoding/table.h"
#include "encoding/text_encoding.h"
#include "encoding/text_file.h"
#include "insertion/cartridge.h"
#include "insertion/enemy_pass.h"
#include "insertion/entry_walker.h"
#include "insertion/free_areas.h"
#include "insertion/image_writes.h"
#include "insertion/input_names.h"
#include "insertion/menu_pass.h"
#include "insertion/pointer_patching.h"
#include "insertion/project_file.h"
#include "insertion/rom_image.h"
#include "insertion/script_pass.h"
#include "insertion/script_room.h"
#include "insertion/text_placement.h"
#include "insertion/write_owners.h"

namespace {

const char* const kImageFile = FileName(SourceFile::kImage);

// Whether test.gba and clean.gba are one file under two names (a link): the same device and
// inode, or the same file index on Windows. A run would write into the clean copy.
bool ImageIsTheCleanCopy() {
  std::error_code error;
  return std::filesystem::equivalent(kImageFile, kCleanImageFile, error);
}

// A check reads the image only, and goes on as if it were empty when a real run could not
// open it for update.
bool OpenImageToCheck(RomImage& rom, Reporter& report, RunTally& tally) {
  const bool usable = OpenRomImageToRead(rom, kImageFile);
  // Locked: by a run that is writing it, or (on Windows) by a program that has it open.
  bool locked = rom.failure == OpenFailure::kLocked;
  int error = 0;
  if (!usable) {
    if (!locked) CantOpenImage(report, rom.failure, rom.openError);
  } else if (!RomImageIsWritable(kImageFile, &locked, &error) && !locked) {
    CantOpenImage(report, OpenFailure::kSystem, error);
  }
  if (locked) ImageLocked(report, SourceFile::kImage);
  if (usable && ImageIsTheCleanCopy()) ImagesAreOneFile(report);
  if (usable && rom.size > kLargestCartridge) ImageTooLarge(report, SourceFile::kImage, rom.size, kLargestCartridge);
  tally.imageOpened = usable;
  tally.imageBefore = usable ? rom.size : 0;
  return usable;
}

// clean.gba for the check's look at the room; false when the folder has none that can be used,
// which is an error when there is one all the same.
bool OpenCleanImage(RomImage& clean, Reporter& report) {
  std::error_code error;
  if (!std::filesystem::exists(std::filesystem::symlink_status(kCleanImageFile, error))) return false;
  if (!OpenRomImageToRead(clean, kCleanImageFile)) {
    if (clean.failure == OpenFailure::kLocked) {
      ImageLocked(report, SourceFile::kCleanImage);
    } else {
      CleanImageUnreadable(report, clean.failure, clean.openError);
    }
    return false;
  }
  if (clean.size > kLargestCartridge) {
    ImageTooLarge(report, SourceFile::kCleanImage, clean.size, kLargestCartridge);
    CloseRomImage(clean);
    return false;
  }
  return true;
}

// The image the original layout is read from: clean.gba when the folder has one, else test.gba
// (rom, when it is open); null when there is neither.
RomImage* OriginalImage(RomImage& clean, RomImage& rom, bool opened, bool& isClean, Reporter& report) {
  isClean = OpenCleanImage(clean, report);
  return isClean ? &clean : opened ? &rom : nullptr;
}

// A check's look at the script's room: the original layout is read from clean.gba when the
// folder has one, else from test.gba, before anything is written. areasNamed: the project names
// free areas. roomOnly: when given, the room alone is read (nothing that only reports), and the
// original texts it was read from are kept there.
RoomTally CheckRoom(RomImage& rom, bool opened, const PointerList& pointers, const ScriptRecord& script,
                    const WriteOwners& owners, const Table& table, const RunTally& tally, bool areasNamed,
                    Reporter& report, OriginalTexts* roomOnly = nullptr) {
  RomImage clean;
  ScriptRoomInput input;
  input.pointers = &pointers;
  bool isClean = false;
  input.original = OriginalImage(clean, rom, opened, isClean, report);
  input.image = opened ? &rom : nullptr;
  input.script = &script;
  input.owners = &owners;
  input.table = &table;
  input.scriptStart = tally.scriptStart;
  input.scriptEnd = tally.scriptEnd;
  input.areasNamed = areasNamed;
  input.roomOnly = roomOnly != nullptr;
  input.texts = roomOnly;
  if (script.spans.empty()) input.scriptStart = input.scriptEnd = kScriptStart;
  const RoomTally room = CheckScriptRoom(input, report);
  CloseRomImage(clean);
  return room;
}

// With one entry per line of the list, as a project has it, a check's records are made the size
// they will be, not copied as they grow. The script is opened a second time (through textFiles),
// to read again the lines that messages show.
void ReserveCheckRecords(const PointerList& pointers, const FileCalls& textFiles, ScriptRecord& script,
                         WriteOwners& owners) {
  const std::uint64_t lines = pointers.lineStarts.size();
  script.spans.reserve(static_cast<std::size_t>(std::min(lines, kMostExpected)));
  script.file = FilePtr(textFiles.open(FileName(SourceFile::kScript), "rb"), FileCloser{&textFiles});
  ExpectWrites(owners, lines + pointers.slots.size(), lines);
}

void CountScript(const ScriptTally& written, RunTally& tally) {
  tally.entriesWritten = written.entriesWritten;
  tally.entriesEmpty = written.entriesEmpty;
  tally.scriptStart = written.scriptStart;
  tally.scriptEnd = written.scriptEnd;
  tally.slots = written.slots;
  tally.box.wrapped = written.wrapped;
}

// What the passes work on, in a real run and a check.
struct Passes {
  const Table& table;
  SpacePairText& spacePair;
  const FileCalls& textFiles;
  const ProjectSettings* project;  // when the folder has a project file
  ImageWrites& writes;
  Reporter& report;
  bool checking;  // a check: records are kept, and the run goes on without a script
  PointerList& pointers;
  ScriptRecord& script;
  WriteOwners& owners;
  RunTally& tally;
  const TextPlaces* places;  // with free areas: where the texts go
  bool listLoaded = false;   // pointers is read already (by the plan of a script with free areas)
};

// What each free area received, for the summary and the log.
void CountAreas(const Placement& placement, const std::vector<FreeArea>& areas, RunTally& tally) {
  for (std::size_t a = 0; a < areas.size(); ++a) {
    const SpaceUse& use = placement.spaces[a + 1];
    tally.areas.push_back({areas[a].start, areas[a].end, areas[a].line, use.used, use.entries,
                           use.firstEntry == kNoEntry ? 0 : use.firstEntry,
                           use.lastEntry == kNoEntry ? 0 : use.lastEntry});
  }
}

// Whether a text fits nowhere: the run that placed it writes nothing.
bool AnyUnplaced(const TextPlaces* places) {
  return places != nullptr && places->placement->firstUnplaced != kNoEntry;
}

// After the script pass with free areas: what each area received (a real run: one line per area
// used, after the entries' lines), and where the script's texts in the room end.
void NoteAreas(const Passes& p) {
  if (p.places == nullptr || !p.places->write || AnyUnplaced(p.places)) return;
  CountAreas(*p.places->placement, p.project->free, p.tally);
  p.tally.scriptEnd = p.places->placement->spaces.front().next;
  if (p.checking) return;
  for (const AreaTally& area : p.tally.areas) {
    if (area.entries > 0) LogFreeAreaUsed(p.report, area);
  }
}

// The script with its pointers, the enemy names and the menus. False when a real run stops: it
// cannot open the script, a file could not be read to its end, or a text fits nowhere (reported,
// but for the last; the image, whose writes are held in memory until it is closed, is left as
// it was).
bool RunPasses(Passes& p) {
  RunTally& tally = p.tally;
  {
    TextFile scriptFile;
    if (OpenTextFile(scriptFile, FileName(SourceFile::kScript), p.textFiles)) {
      CheckTextEncoding(SourceFile::kScript, TextFileStart(scriptFile), p.report);
      if (!p.listLoaded) LoadPointerList(p.pointers, FileName(SourceFile::kPointers), p.checking, p.textFiles);
      p.listLoaded = true;
      if (p.pointers.readable) {
        CheckTextEncoding(SourceFile::kPointers, std::string_view(p.pointers.text.data(), p.pointers.text.size()),
                          p.report);
      }
      if (p.checking) ReserveCheckRecords(p.pointers, p.textFiles, p.script, p.owners);
      const ScriptTally written = InsertScript(scriptFile, p.table, p.spacePair, p.writes, p.pointers, p.report,
                                               p.checking ? &p.script : nullptr, p.project, p.places);
      CountScript(written, tally);
      if ((scriptFile.failed || AnyUnplaced(p.places)) && !p.checking) return false;
      NoteAreas(p);
    } else {
      CantOpenScript(p.report);
      // A check goes on, to find what else is wrong.
      if (!p.checking) return false;
    }
  }
  bool readFailed = false;
  tally.enemyNames = InsertEnemies(p.table, p.spacePair, p.writes, p.report, p.textFiles, readFailed, p.project);
  if (readFailed && !p.checking) return false;
  const MenuTally menus =
      InsertMenuStuff2(p.table, p.spacePair, p.writes, p.report, p.textFiles, readFailed, p.project);
  if (readFailed && !p.checking) return false;
  tally.menuBlocks = menus.blocks;
  tally.menuSlots = menus.slots;
  return true;
}

// Where the texts go when the project names free areas, found before anything is written.
struct ScriptPlan {
  bool errors = false;            // an area or the room is wrong: a real run writes nothing
  std::vector<TextSpace> spaces;  // the room, then the areas (none when the room is unknown)
  std::uint64_t farthest = 0;     // the farthest area's end
  // The pointer list as the plan read it (with places in a check), when it did: the run does not
  // read it again.
  PointerList pointers;
  bool listLoaded = false;
};

// The script's entries as far as the room and the areas need them, read without converting a
// text: one span each, empty or not (a written one with a length of 1), at its index.
void ReadEntryKinds(TextFile& scriptFile, ScriptRecord& entries) {
  ForEachEntryKind(scriptFile, kScriptPrefix, [&](std::uint64_t, bool empty) {
    EntrySpan span;
    span.length = empty ? 0 : 1;
    span.empty = empty;
    entries.spans.push_back(span);
  });
}

// Puts offsets (of the cartridge's range, or past it) in increasing order, each once: those in
// the range through a bitmap of it, as a list's slots come in any order and sorting them costs
// more than the rest of the plan's look at them.
void InIncreasingOrder(std::vector<std::uint64_t>& offsets) {
  // The bitmap spans the offsets in the range, from the lowest: a list's slots lie close together.
  std::uint64_t lowest = kLargestCartridge;
  std::uint64_t highest = 0;
  for (const std::uint64_t offset : offsets) {
    if (offset >= kLargestCartridge) continue;
    lowest = std::min(lowest, offset);
    highest = std::max(highest, offset);
  }
  const std::uint64_t base = lowest / 64 * 64;
  std::vector<std::uint64_t> past;
  std::vector<std::uint64_t> marks(lowest <= highest ? static_cast<std::size_t>((highest - base) / 64 + 1) : 0);
  for (const std::uint64_t offset : offsets) {
    if (offset >= kLargestCartridge) {
      past.push_back(offset);
    } else {
      marks[static_cast<std::size_t>((offset - base) / 64)] |= std::uint64_t{1} << ((offset - base) % 64);
    }
  }
  offsets.clear();
  for (std::size_t w = 0; w < marks.size(); ++w) {
    for (std::uint64_t bits = marks[w]; bits != 0; bits &= bits - 1) {
      offsets.push_back(base + w * 64 + static_cast<std::uint64_t>(std::countr_zero(bits)));
    }
  }
  std::sort(past.begin(), past.end());
  past.erase(std::unique(past.begin(), past.end()), past.end());
  offsets.insert(offsets.end(), past.begin(), past.end());
}

// Offsets marked one bit each, from base (a multiple of 64).
struct OffsetMarks {
  std::uint64_t base = 0;
  std::vector<std::uint64_t> words;
};

bool IsMarked(const OffsetMarks& marks, std::uint64_t offset) {
  if (offset < marks.base) return false;
  const std::uint64_t at = offset - marks.base;
  return at / 64 < marks.words.size() && ((marks.words[static_cast<std::size_t>(at / 64)] >> (at % 64)) & 1) != 0;
}

// The offsets at which a slot's 4 bytes would overlap a slot of a pointer-list line that no
// written entry's list begins (an empty entry's, or past the script's last), whose text the
// game may still point to after the run.
OffsetMarks NearKeptSlots(const PointerList& pointers, const ScriptRecord& entries) {
  std::uint64_t lowest = UINT64_MAX;
  std::uint64_t highest = 0;
  const auto forEachKept = [&](auto&& mark) {
    for (std::size_t k = 0; k < pointers.lineStarts.size(); ++k) {
      if (k < entries.spans.size() && !entries.spans[k].empty) continue;
      for (std::size_t s = LineSlotsBegin(pointers, k); s < LineSlotsEnd(pointers, k); ++s) mark(pointers.slots[s].offset);
    }
  };
  forEachKept([&](std::uint64_t offset) {
    lowest = std::min(lowest, offset);
    highest = std::max(highest, offset);
  });
  OffsetMarks marks;
  if (lowest > highest) return marks;
  marks.base = (lowest < 3 ? 0 : lowest - 3) / 64 * 64;
  marks.words.assign(static_cast<std::size_t>((highest + 3 - marks.base) / 64 + 1), 0);
  forEachKept([&](std::uint64_t offset) {
    for (std::uint64_t at = offset < 3 ? 0 : offset - 3; at <= offset + 3; ++at) {
      marks.words[static_cast<std::size_t>((at - marks.base) / 64)] |= std::uint64_t{1} << ((at - marks.base) % 64);
    }
  });
  return marks;
}

// The pointer slots that the script pass sets, as its writes in owners: those of every written
// entry's list that the room and the areas are asked about (in the script area and after it, in
// an area, or over a slot of a line whose text may be kept). The plan asks the record only which
// kind of thing wrote a byte, so slots side by side are recorded as one write.
void RecordSlotWrites(const PointerList& pointers, const ScriptRecord& entries, const std::vector<FreeArea>& areas,
                      WriteOwners& owners) {
  const OffsetMarks nearKept = NearKeptSlots(pointers, entries);
  std::uint64_t lowestAsked = kScriptStart;
  for (const FreeArea& area : areas) lowestAsked = std::min(lowestAsked, area.start);
  const auto askedAbout = [&](std::uint64_t offset) {
    if (IsMarked(nearKept, offset) || offset + 4 > kScriptStart) return true;
    if (offset + 4 <= lowestAsked) return false;
    for (const FreeArea& area : areas) {
      if (offset + 4 > area.start && offset < area.end) return true;
    }
    return false;
  };
  std::vector<std::uint64_t> offsets;
  for (const EntrySpan& span : entries.spans) {
    const std::uint64_t index = IndexOf(entries, span);
    if (span.empty || index >= pointers.lineStarts.size()) continue;
    ForEachListedSlot(pointers, static_cast<std::size_t>(index), [&](std::size_t s) {
      if (askedAbout(pointers.slots[s].offset)) offsets.push_back(pointers.slots[s].offset);
      return true;
    });
  }
  InIncreasingOrder(offsets);
  std::vector<Overwritten> hits;
  for (std::size_t i = 0; i < offsets.size();) {
    const std::uint64_t start = offsets[i];
    std::uint64_t end = start + 4;
    for (++i; i < offsets.size() && offsets[i] <= end; ++i) end = std::max(end, offsets[i] + 4);
    RecordKindWrite(owners, ThingKind::kPointerSlot, start, end, hits);
  }
}

// The areas checked against the room, what the run writes and the original texts; true when
// any has an error (reported).
bool CheckAreas(RomImage& rom, bool opened, const ProjectSettings& project, const RoomTally& room,
                const ScriptRecord& entries, const WriteOwners& owners, const OriginalTexts& texts,
                PointerList& pointers, bool checking, Reporter& report) {
  std::vector<std::uint64_t> lengths;
  lengths.reserve(entries.spans.size());
  for (const EntrySpan& span : entries.spans) lengths.push_back(span.empty ? kSkipped : span.length);
  RomImage clean;
  Reporter quiet;
  quiet.mode = ReportMode::kCheck;
  AreaCheckInput input;
  input.areas = &project.free;
  input.room = &room;
  input.original = OriginalImage(clean, rom, opened, input.originalIsClean, quiet);
  input.pointers = &pointers;
  input.owners = &owners;
  input.lengths = &lengths;
  input.texts = texts.slots.empty() ? nullptr : &texts;
  // A real run reads the list without places: when an area has an error, the list is indexed
  // again with them, for the messages.
  bool errors = CheckFreeAreas(input, checking ? report : quiet) > 0;
  if (errors && !checking) {
    const bool readable = pointers.readable;
    IndexPointerList(pointers, std::move(pointers.text), true);
    pointers.readable = readable;
    CheckFreeAreas(input, report);
  }
  CloseRomImage(clean);
  return errors;
}

// With free areas named, before the script pass: the script's room (the same rule and source as
// the check's), from which entries are empty, the listed slots and what the enemy and menu
// passes write (run here quietly: their files are small), and the areas checked against it.
// Errors go to report. The texts themselves are placed as the script pass converts them.
ScriptPlan PlanScript(const Table& table, const SpacePairText& spacePair, const FileCalls& textFiles,
                      const ProjectSettings& project, bool checking, Reporter& report) {
  ScriptPlan plan;
  if (!std::filesystem::exists(FileName(SourceFile::kScript))) return plan;  // the run itself says so
  ScriptRecord entries;
  PointerList& pointers = plan.pointers;
  TextFile scriptFile;
  if (OpenTextFile(scriptFile, FileName(SourceFile::kScript), textFiles)) {
    LoadPointerList(pointers, FileName(SourceFile::kPointers), checking, textFiles);
    plan.listLoaded = true;
    entries.spans.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(pointers.lineStarts.size(), kMostExpected)));
    ReadEntryKinds(scriptFile, entries);
  }
  Reporter quiet;
  quiet.mode = ReportMode::kCheck;
  RunTally tally;
  RomImage rom;
  WriteOwners owners;
  ImageWrites writes;
  writes.owners = &owners;
  if (OpenImageToCheck(rom, quiet, tally)) writes.imageSize = rom.size;
  SpacePairText ownPair = spacePair;
  bool readFailed = false;
  // The enemy names and menus run as in a real run, which writes what a check records, without
  // the check's own looks at them; their log is dropped.
  Reporter silent;
  std::string dropped;
  HoldLog(silent, dropped);
  InsertEnemies(table, ownPair, writes, silent, textFiles, readFailed, &project);
  InsertMenuStuff2(table, ownPair, writes, silent, textFiles, readFailed, &project);
  DropLog(silent);
  RecordSlotWrites(pointers, entries, project.free, owners);
  OriginalTexts texts;
  tally.scriptStart = tally.scriptEnd = kScriptStart;
  const RoomTally room =
      CheckRoom(rom, tally.imageOpened, pointers, entries, owners, table, tally, true, quiet, &texts);
  const std::vector<FreeArea>& areas = project.free;
  if (room.unknown != RoomUnknown::kNone) {
    FreeAreasWithoutRoom(report, AreaPlace(areas.front()), room);
    plan.errors = true;
    return plan;
  }
  plan.errors =
      CheckAreas(rom, tally.imageOpened, project, room, entries, owners, texts, pointers, checking, report);
  plan.spaces = TextSpaces(room, areas);
  if (plan.errors) return plan;
  for (const FreeArea& area : areas) plan.farthest = std::max(plan.farthest, area.end);
  return plan;
}

// The error of a script that fits nowhere, at the first text that does not fit.
void ReportUnplaced(const Placement& placement, const UnplacedText& unplaced, Reporter& report) {
  if (placement.firstUnplaced == kNoEntry || !unplaced.found) return;
  ScriptOverAreas(report, unplaced.entry, unplaced.length, placement.missing);
}

// For a run that stops before its own script pass: the texts placed as that pass would place
// them, by a pass that writes nothing and says nothing.
void MeasureScript(const Table& table, const SpacePairText& spacePair, const FileCalls& textFiles,
                   const ProjectSettings& project, const PointerList& pointers, const TextPlaces& places) {
  TextFile scriptFile;
  if (!OpenTextFile(scriptFile, FileName(SourceFile::kScript), textFiles)) return;
  Reporter quiet;
  quiet.mode = ReportMode::kCheck;
  ImageWrites writes;
  SpacePairText ownPair = spacePair;
  InsertScript(scriptFile, table, ownPair, writes, pointers, quiet, nullptr, &project, &places);
}

// Where the passes' writes go. A check writes nothing: it records who writes what, against the
// image's size (texts in free areas past its end, up to farthest, grow it, as the project asks).
// A real run opens the image for update; false when it cannot, and must stop.
bool OpenImageOfRun(const RunSettings& settings, std::uint64_t farthest, RomImage& rom, WriteOwners& owners,
                    ImageWrites& writes, RunTally& tally, Reporter& report) {
  if (settings.mode == ReportMode::kCheck) {
    writes.owners = &owners;
    if (OpenImageToCheck(rom, report, tally)) writes.imageSize = std::max(rom.size, farthest);
    return true;
  }
  if (ImageIsTheCleanCopy()) {
    CantOpenImage(report, OpenFailure::kNone, 0);
    ImagesAreOneFile(report);
    return false;
  }
  if (OpenRomImage(rom, kImageFile, *settings.imageFile)) {
    writes.image = &rom;
    return true;
  }
  CantOpenImage(report, OpenFailure::kNone, 0);
  if (rom.failure == OpenFailure::kLocked) ImageLocked(report, SourceFile::kImage);
  return false;
}

// What the run holds for its passes beyond what one attempt at them makes.
struct RunParts {
  const RunSettings& settings;
  const Table& table;
  SpacePairText& spacePair;
  const ProjectSettings& project;
  const ProjectSettings* settingsOfProject;  // when the folder has a project file
  PointerList& pointers;
  bool listLoaded;
  RunTally& tally;
  Reporter& report;
};

// A real run with free areas, once its texts are placed: the log held back is printed, or, when
// a text fits nowhere, dropped for that error alone (false).
bool EndHeldLog(Reporter& report, const TextPlaces* places) {
  if (places == nullptr) return true;
  if (AnyUnplaced(places)) {
    DropLog(report);
    ReportUnplaced(*places->placement, *places->unplaced, report);
    return false;
  }
  ReleaseLog(report);
  return true;
}

// The check's last look, after the passes: the space's pair, the accepts that matched nothing,
// then the findings and the summary.
int FinishCheck(const ImageWrites& writes, SpacePairText& spacePair, RunTally& tally, Reporter& report) {
  CheckSpacePairUse(spacePair, report);
  for (const Acceptance& accept : report.accepts) {
    if (accept.matched == 0) {
      AcceptMatchesNothing(report, {SourceFile::kProject, accept.at, accept.column, accept.text, 1}, accept.name);
    }
  }
  tally.imageAfter = SizeAfterWrites(writes, tally.imageBefore);
  return PrintCheckResult(report, tally);
}

// A check whose texts do not all fit the free areas: the passes are run again without them.
constexpr int kUnplaced = INT_MIN;

// Opens the image, runs the passes (with free areas: placing the texts, places) and finishes the
// run. Returns the exit status, or kUnplaced when a check's texts do not all fit (before it says
// anything of what its passes found).
int RunOnce(RunParts& r, const TextPlaces* places, std::uint64_t farthest) {
  const bool checking = r.settings.mode == ReportMode::kCheck;
  RomImage rom;
  WriteOwners owners;
  ImageWrites writes;
  // A real run's log waits until its texts are placed: when one fits nowhere, the error stands alone.
  std::string held;
  if (!checking && places != nullptr) {
    // About a line of pointers for each line of the list: the log is not copied as it grows.
    held.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(r.pointers.lineStarts.size(), kMostExpected) * 64));
    HoldLog(r.report, held);
  }
  if (!OpenImageOfRun(r.settings, farthest, rom, owners, writes, r.tally, r.report)) {
    if (places != nullptr) MeasureScript(r.table, r.spacePair, *r.settings.textFiles, r.project, r.pointers, *places);
    EndHeldLog(r.report, places);
    return -1;
  }
  ScriptRecord script;  // a check's record of the entries, for the script's room
  Passes passes{r.table,  r.spacePair, *r.settings.textFiles, r.settingsOfProject, writes,   r.report, checking,
                r.pointers, script,    owners,                r.tally,             places,   r.listLoaded};
  const bool ran = RunPasses(passes);
  if (checking && AnyUnplaced(places)) return kUnplaced;
  if (!checking && !EndHeldLog(r.report, places)) return -1;
  if (!ran) return -1;
  if (checking) {
    ForgetThings(owners);  // the room asks only which kind of thing wrote where
    r.tally.room = CheckRoom(rom, r.tally.imageOpened, r.pointers, script, owners, r.table, r.tally,
                             !r.project.free.empty(), r.report);
  }
  const bool closed = CloseRomImage(rom);
  if (checking) return FinishCheck(writes, r.spacePair, r.tally, r.report);
  if (closed) return 0;
  CantWriteImage(r.report);
  return -1;
}

}  // namespace

int RunInsertion(const RunSettings& settings) {
  // The one place where a real run and a check differ: the reporter's kind, and where the
  // passes' writes go.
  const bool checking = settings.mode == ReportMode::kCheck;
  Reporter report;
  report.mode = settings.mode;
  RunTally tally;
  report.folder = settings.folder;
  if (checking) CheckInputNames(report);
  const auto table = std::make_unique<Table>();
  const FileCalls& textFiles = *settings.textFiles;
  // The space's pair that a check looks for in the project's texts, and tells of after the run.
  SpacePairText spacePair = LoadTable(*table, report, textFiles);
  // The project file's errors stop a real run before it opens anything to write.
  const auto project = std::make_unique<ProjectSettings>();
  LoadProjectFile(*project, *table, report, textFiles);
  if (project->errors > 0 && !checking) return -1;
  report.showAccepted = settings.showAccepted;
  if (checking && !project->accepts.empty()) AcceptWarnings(report, std::move(project->accepts));
  if (HasBox(project->box)) tally.box = {true, project->box.width, project->box.lines, project->box.wrap, 0};
  const ProjectSettings* settingsOfProject = project->present ? project.get() : nullptr;

  // Free areas: the room is read and the areas checked before the image is opened to write; the
  // texts are placed as the script pass converts them.
  ScriptPlan plan;
  Placement placement;
  UnplacedText unplaced;  // the first text that fits nowhere
  TextPlaces places;
  if (!project->free.empty()) {
    plan = PlanScript(*table, spacePair, textFiles, *project, checking, report);
    places = {plan.spaces, &placement, !plan.errors && project->errors == 0, &unplaced};
    StartPlacement(placement, plan.spaces);
    if (plan.errors && !checking) {
      // The areas' errors, and whether the script would fit them.
      if (!plan.spaces.empty()) MeasureScript(*table, spacePair, textFiles, *project, plan.pointers, places);
      ReportUnplaced(placement, unplaced, report);
      return -1;
    }
  }
  const TextPlaces* placed = plan.spaces.empty() ? nullptr : &places;
  RunParts parts{settings, *table, spacePair, *project, settingsOfProject, plan.pointers, plan.listLoaded, tally,
                 report};
  // A check whose script fits nowhere says so first, and then runs its passes as without areas.
  Reporter reportBefore;
  SpacePairText pairBefore;
  RunTally tallyBefore;
  if (checking && placed != nullptr) {
    reportBefore = report;
    pairBefore = spacePair;
    tallyBefore = tally;
  }
  const int status = RunOnce(parts, placed, plan.farthest);
  if (status != kUnplaced) return status;
  report = std::move(reportBefore);
  spacePair = std::move(pairBefore);
  tally = std::move(tallyBefore);
  ReportUnplaced(placement, unplaced, report);
  return RunOnce(parts, nullptr, 0);
}
