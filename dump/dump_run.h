#pragma once
// The dump mode, qv_insert --dump[=FILE] [--table=TABLE] [FOLDER]: reads the game's original
// texts from clean.gba in the project folder (or test.gba when there is none; only read) through
// the slots of the pointer list, decodes them with the project's table or TABLE, and writes FILE,
// the script they make (dump/script_dump.h). The dump is written beside FILE under a name of its
// own and moved over it, so that FILE is either the old file or the whole new dump. It never
// takes the name of a file of the project.

#include <filesystem>
#include <string>

constexpr const char* kDefaultDumpFile = "original_script.txt";

struct DumpSettings {
  std::filesystem::path dump;   // where the dump goes: absolute, or in the project folder
  std::string dumpName;         // how messages name it
  bool hasTable = false;        // a table of its own, or the project's
  std::filesystem::path table;  // absolute, when hasTable
  std::string tableName;        // how messages and the dump name it
  std::string folder;           // how messages name the project folder: "" or "FOLDER/"
};

// Where the dump goes and which table it is decoded with, taken before the project folder is
// entered: names (UTF-8) relative to the folder the command was started in.
DumpSettings DumpSettingsFor(bool hasFile, const std::string& file, bool hasTable, const std::string& table,
                             const std::string& folderPrefix);

// Makes the dump in the current folder. Returns the exit status: 0 when the dump is written, 1
// when it is not (the message says why).
int RunDump(const DumpSettings& settings);
