#include "insertion/run.h"

#include <algorithm>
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
#include "insertion/enemy_pass.h"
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
  bool locked = rom.failure == OpenFailure::kLocked;
  if (!locked && (!usable || !RomImageIsWritable(kImageFile, &locked))) {
    if (!locked) CantOpenImage(report);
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

// What the passes work on, in a real run, a check, and the plan of a script with free areas.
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
  const TextPlaces* places;
  bool listLoaded = false;  // pointers is read already (by the plan of a script with free areas)
};

// The script with its pointers, the enemy names and the menus. False when a real run stops: it
// cannot open the script, or a file could not be read to its end (reported; the image, whose
// writes are held in memory until it is closed, is left as it was).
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
      if (scriptFile.failed && !p.checking) return false;
      // A real run with its texts placed in free areas: one line per area used, after the
      // entries' lines.
      if (!p.checking && p.places != nullptr && p.places->starts != nullptr) {
        for (const AreaTally& area : tally.areas) {
          if (area.entries > 0) LogFreeAreaUsed(p.report, area);
        }
      }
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
  bool errors = false;  // an area, the room or the placement is wrong: a real run writes nothing
  bool placed = false;  // every text has its place
  Placement placement;
  std::uint64_t farthest = 0;  // the farthest area's end
  // The pointer list as the plan read it (with places), when it did: the run does not read it again.
  PointerList pointers;
  bool listLoaded = false;
};

// With free areas named: the passes run once as a check runs them, writing nothing and saying
// nothing, for each text's length, what the other passes write and the script's room (the same
// rule and source as the check's); then the areas are checked and the texts placed, and what
// each area receives is noted in runTally. Errors go to report.
ScriptPlan PlanScript(const Table& table, const SpacePairText& spacePair, const FileCalls& textFiles,
                      const ProjectSettings& project, RunTally& runTally, Reporter& report) {
  ScriptPlan plan;
  if (!std::filesystem::exists(FileName(SourceFile::kScript))) return plan;  // the run itself says so
  Reporter quiet;
  quiet.mode = ReportMode::kCheck;
  RunTally tally;
  RomImage rom;
  WriteOwners owners;
  ImageWrites writes;
  writes.owners = &owners;
  if (OpenImageToCheck(rom, quiet, tally)) writes.imageSize = rom.size;
  PointerList& pointers = plan.pointers;
  ScriptRecord script;
  std::vector<std::uint64_t> lengths;
  const TextPlaces noted{nullptr, &lengths};
  SpacePairText ownPair = spacePair;
  Passes passes{table, ownPair, textFiles, &project, writes, quiet, true, pointers, script, owners, tally, &noted};
  RunPasses(passes);
  plan.listLoaded = passes.listLoaded;
  OriginalTexts texts;
  const RoomTally room =
      CheckRoom(rom, tally.imageOpened, pointers, script, owners, table, tally, true, quiet, &texts);
  const std::vector<FreeArea>& areas = project.free;
  if (room.unknown != RoomUnknown::kNone) {
    FreeAreasWithoutRoom(report, AreaPlace(areas.front()), room);
    plan.errors = true;
    CloseRomImage(rom);
    return plan;
  }
  RomImage clean;
  AreaCheckInput input;
  input.areas = &areas;
  input.room = &room;
  input.original = OriginalImage(clean, rom, tally.imageOpened, input.originalIsClean, quiet);
  input.pointers = &pointers;
  input.owners = &owners;
  input.lengths = &lengths;
  input.texts = texts.slots.empty() ? nullptr : &texts;
  plan.errors = CheckFreeAreas(input, report) > 0;
  CloseRomImage(clean);
  CloseRomImage(rom);
  plan.placement = PlaceTexts(lengths, TextSpaces(room, areas));
  const Placement& placement = plan.placement;
  if (placement.firstUnplaced != kNoEntry) {
    const auto k = static_cast<std::size_t>(placement.firstUnplaced);
    std::string line;
    ScriptOverAreas(report, RecordedSubject(script, script.spans[k], line), lengths[k], placement.missing);
    plan.errors = true;
  }
  if (plan.errors) return plan;
  plan.placed = true;
  for (std::size_t a = 0; a < areas.size(); ++a) {
    const SpaceUse& use = placement.spaces[a + 1];
    runTally.areas.push_back({areas[a].start, areas[a].end, areas[a].line, use.used, use.entries,
                              use.firstEntry == kNoEntry ? 0 : use.firstEntry,
                              use.lastEntry == kNoEntry ? 0 : use.lastEntry});
    plan.farthest = std::max(plan.farthest, areas[a].end);
  }
  return plan;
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
    CantOpenImage(report);
    ImagesAreOneFile(report);
    return false;
  }
  if (OpenRomImage(rom, kImageFile, *settings.imageFile)) {
    writes.image = &rom;
    return true;
  }
  CantOpenImage(report);
  if (rom.failure == OpenFailure::kLocked) ImageLocked(report, SourceFile::kImage);
  return false;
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

  // Free areas: the texts are placed, and the areas checked, before the image is opened to write.
  ScriptPlan plan;
  if (!project->free.empty()) {
    plan = PlanScript(*table, spacePair, textFiles, *project, tally, report);
    if (plan.errors && !checking) return -1;
    // A project file with an error writes nothing: nor does the check place anything.
    if (project->errors > 0) {
      plan.placed = false;
      tally.areas.clear();
    }
  }
  const TextPlaces places{plan.placed ? &plan.placement.starts : nullptr, nullptr};

  RomImage rom;
  WriteOwners owners;
  ImageWrites writes;
  if (!OpenImageOfRun(settings, plan.farthest, rom, owners, writes, tally, report)) return -1;
  PointerList pointers;
  if (plan.listLoaded) {
    pointers = std::move(plan.pointers);
    // A real run reads the list without places, as its messages have none.
    if (!checking) {
      pointers.lineNumbers.clear();
      pointers.lineColumns.clear();
    }
  }
  ScriptRecord script;  // a check's record of the entries, for the script's room
  Passes passes{*table, spacePair, textFiles, settingsOfProject, writes, report, checking, pointers, script, owners,
                tally, plan.placed ? &places : nullptr, plan.listLoaded};
  if (!RunPasses(passes)) return -1;
  // Placed: the script's end in the room is where its texts there end.
  if (plan.placed) tally.scriptEnd = plan.placement.spaces.front().next;
  if (checking) {
    ForgetThings(owners);  // the room asks only which kind of thing wrote where
    tally.room =
        CheckRoom(rom, tally.imageOpened, pointers, script, owners, *table, tally, !project->free.empty(), report);
  }
  const bool closed = CloseRomImage(rom);
  if (checking) {
    CheckSpacePairUse(spacePair, report);
    for (const Acceptance& accept : report.accepts) {
      if (accept.matched == 0) {
        AcceptMatchesNothing(report, {SourceFile::kProject, accept.at, accept.column, accept.text, 1}, accept.name);
      }
    }
    tally.imageAfter = SizeAfterWrites(writes, tally.imageBefore);
    return PrintCheckResult(report, tally);
  }
  if (closed) return 0;
  CantWriteImage(report);
  return -1;
}
