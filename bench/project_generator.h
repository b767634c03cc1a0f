#pragma once
// Writes a realistic full-size translation project into a folder: table, script, pointer list,
// enemy names, menu blocks and a 16 MiB image that holds the game's original script. The same seed gives the same bytes on every
// platform. Alongside the files it returns what a correct run must leave in the image, built
// from the generated pieces themselves, not by running the encoder.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct ProjectOptions {
  std::uint64_t entries = 12000;
  std::uint64_t enemies = 400;
  std::uint64_t menuBlocks = 60;
  std::uint64_t seed = 1;
  std::uint64_t imageSize = 16u << 20;
  // Where the slots are. As in the game, each entry's first slot is its place in the script's
  // pointer table and any others are references scattered over the code; with scattered set,
  // every slot is scattered (a harder layout for the writer).
  bool scattered = false;
  // Whether the image holds the game's original script: every entry's original text packed from
  // the script's start, each slot holding the game's pointer to it, then FF filler, as a clean
  // copy of the game does. Without it the image is the pattern alone (a blank stand-in).
  bool originalScript = true;
  // The translation's size as a percentage of the original texts' (each original text is about
  // this much shorter than its translation), so that the script is that much over its room.
  std::uint64_t roomPercent = 200;
  // When not 0: the image holds FF from this offset to its end, as a cartridge's unused space does.
  std::uint64_t fillerFrom = 0;
  // Whether the script's entry lines start with the marker ("-E:000Text": the marker, then the
  // rest of the six-character prefix) in place of ending their prefix with it ("000-E:Text").
  bool markerFirst = false;
};

struct ExpectedScriptEntry {
  bool empty = false;                // skipped: nothing written, nothing patched
  std::vector<std::uint8_t> bytes;   // the converted text
  std::vector<std::uint32_t> slots;  // its pointer slots, each unique in the project
};

struct ExpectedRange {
  std::uint64_t offset = 0;
  std::vector<std::uint8_t> bytes;
};

struct GeneratedProject {
  std::vector<ExpectedScriptEntry> script;
  std::vector<ExpectedRange> fields;  // enemy name fields and menu slots that change
  std::uint64_t scriptBytes = 0;
  std::vector<ExpectedRange> original;  // the original script and its pointers, laid into the image
  std::uint64_t originalEnd = 0;        // where the original texts end (0: none)
};

// The image's pattern, under the original script that GenerateProject lays into it
// (GeneratedProject::original).
std::uint8_t GeneratedImageByte(std::uint64_t offset);

// Writes the project's files into dir (which must exist). False when a file cannot be written.
bool GenerateProject(const std::filesystem::path& dir, const ProjectOptions& options, GeneratedProject& expected);
