#include "encoding/text_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/tool_run.h"

namespace {

struct ReadResult {
  std::vector<std::string> lines;
  bool eofAfterLast = false;  // the read that delivered the last line reached the end
};

ReadResult ReadAll(TextFile& file) {
  ReadResult result;
  Line line;
  for (;;) {
    const bool got = ReadLine(file, line);
    if (!got) {
      EXPECT_TRUE(file.eof);
      EXPECT_EQ(line[0], '\0');
      break;
    }
    result.lines.emplace_back(line.data());
    result.eofAfterLast = file.eof;
    if (file.eof) break;
  }
  return result;
}

ReadResult ReadAllFromMemory(const std::string& text) {
  TextFile file;
  OpenTextMemory(file, text);
  return ReadAll(file);
}

TEST(ReadLine, EndsLinesAtLfAndDropsTheCrOfCrLf) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
    bool eofAfterLast;
  };
  const Case cases[] = {
      {"", {}, false},
      {"a\nb\n", {"a\n", "b\n"}, false},
      {"a\r\nb\r\n", {"a\n", "b\n"}, false},
      {"a\nlast", {"a\n", "last"}, true},         // a last line without newline comes with the end
      {"a\r\r\nb", {"a\r\n", "b"}, true},         // only the CR directly before the LF goes
      {"a\rb\n\r", {"a\rb\n", "\r"}, true},      // a lone CR is a character
      {"\n\n", {"\n", "\n"}, false},
      {"\x1a" "a\n", {"\x1a" "a\n"}, false},     // Ctrl-Z is an ordinary byte
  };
  for (const Case& c : cases) {
    const ReadResult result = ReadAllFromMemory(c.text);
    EXPECT_EQ(result.lines, c.lines);
    EXPECT_EQ(result.eofAfterLast, c.eofAfterLast);
  }
}

TEST(ReadLine, SplitsLongLinesAt4999Characters) {
  const std::string longText(4999, 'x');
  // Exactly 4999 characters before the newline: the newline is read as a line of its own.
  ReadResult result = ReadAllFromMemory(longText + "\n");
  ASSERT_EQ(result.lines.size(), 2u);
  EXPECT_EQ(result.lines[0], longText);
  EXPECT_EQ(result.lines[1], "\n");

  // 4998 characters and CR LF: with the CR dropped the line has 4999 characters.
  result = ReadAllFromMemory(std::string(4998, 'x') + "\r\n" + "next\n");
  ASSERT_EQ(result.lines.size(), 2u);
  EXPECT_EQ(result.lines[0], std::string(4998, 'x') + "\n");
  EXPECT_EQ(result.lines[1], "next\n");

  // 4999 characters and CR LF: the CR is the line's last character, the pair ends the next line.
  result = ReadAllFromMemory(longText + "\r\n");
  ASSERT_EQ(result.lines.size(), 2u);
  EXPECT_EQ(result.lines[0], longText);
  EXPECT_EQ(result.lines[1], "\n");

  // A 12000-character line is three lines; one of exactly 4999 characters at the end of the
  // file does not reach the end: only the next read does.
  result = ReadAllFromMemory(std::string(12000, 'y'));
  ASSERT_EQ(result.lines.size(), 3u);
  EXPECT_EQ(result.lines[2].size(), 12000u - 2 * 4999u);
  result = ReadAllFromMemory(longText);
  ASSERT_EQ(result.lines.size(), 1u);
  EXPECT_FALSE(result.eofAfterLast);
}

TEST(ReadLine, ANulByteEndsTheLinesText) {
  const std::string text("ab\0cd\nef\n", 9);
  const ReadResult result = ReadAllFromMemory(text);
  ASSERT_EQ(result.lines.size(), 2u);
  EXPECT_EQ(result.lines[0], "ab");
  EXPECT_EQ(result.lines[1], "ef\n");
}

class TextFileOnDisk : public testing::Test {
 protected:
  std::filesystem::path path_ = UniqueTempPath("qv_text_file_test");
  void Write(const std::string& text) {
    std::ofstream out(path_, std::ios::binary);
    out << text;
  }
  void TearDown() override { std::filesystem::remove_all(path_); }
};

TEST_F(TextFileOnDisk, CrLfAcrossTheReadBuffersEdgeIsOneLineEnd) {
  // The reader fills its buffer 64 KiB at a time; put a CR LF pair on each side of that edge.
  std::string text;
  for (std::size_t edge : {std::size_t{1} << 16, std::size_t{2} << 16}) {
    while (text.size() < edge - 1) text += (text.size() % 50 == 49) ? '\n' : 'z';
    text += "\r\n";
  }
  text += "end\n";
  Write(text);
  TextFile file;
  ASSERT_TRUE(OpenTextFile(file, path_.string().c_str()));
  const ReadResult fromDisk = ReadAll(file);
  const ReadResult fromMemory = ReadAllFromMemory(text);
  EXPECT_EQ(fromDisk.lines, fromMemory.lines);
  for (const std::string& line : fromDisk.lines) EXPECT_EQ(line.find('\r'), std::string::npos);
}

TEST_F(TextFileOnDisk, AFolderCannotBeOpenedAsAFile) {
  std::filesystem::create_directory(path_);
  TextFile file;
  EXPECT_FALSE(OpenTextFile(file, path_.string().c_str()));
  std::vector<char> text;
  EXPECT_FALSE(ReadWholeFile(path_.string().c_str(), text));
}

TEST_F(TextFileOnDisk, WholeFileIsReadByteForByte) {
  std::string text;
  for (int i = 0; i < 200000; ++i) text += static_cast<char>(i * 7);
  Write(text);
  std::vector<char> read;
  ASSERT_TRUE(ReadWholeFile(path_.string().c_str(), read));
  EXPECT_EQ(std::string(read.begin(), read.end()), text);
}

TEST(ReadWord, ReadsWhitespaceSeparatedWordsLikePercentS) {
  const std::string text = " \t41 H\r\n\v1A2  xyz";
  TextFile file;
  OpenTextMemory(file, text);
  std::vector<std::string> words;
  std::vector<bool> eofAfter;
  for (;;) {
    std::string word;
    if (!ReadWord(file, [&](char c) { word += c; })) break;
    words.push_back(word);
    eofAfter.push_back(file.eof);
  }
  EXPECT_EQ(words, (std::vector<std::string>{"41", "H", "1A2", "xyz"}));
  // Only the last word, which ends the file, reaches the end.
  EXPECT_EQ(eofAfter, (std::vector<bool>{false, false, false, true}));
}

}  // namespace
