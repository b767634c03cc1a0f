// The example's clean image: examples/make_example_image makes from examples/clean_game.bytes
// the same image that the tests read from that description (ErasedImage), and refuses a
// description it cannot follow with the line and what is wrong there, making no image.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/tool_run.h"

namespace fs = std::filesystem;

namespace {

// Single quotes keep spaces and other shell characters in a path literal; the text itself must
// hold no single quote, since none is escaped.
std::string Quote(const std::string& text) { return "'" + text + "'"; }

struct Made {
  int status;
  std::string errors;
  bool hasImage;
  std::string image;
};

// Runs the program through the shell in a fresh folder, with its error output sent to a file
// there, and reads back all it left before the folder is removed.
Made MakeImage(const fs::path& description) {
  const fs::path folder = UniqueTempPath("qv_example_image_test");
  fs::create_directories(folder);
  const fs::path image = folder / "clean.gba";
  const fs::path errors = folder / "errors.txt";
  const std::string command = Quote(QV_MAKE_EXAMPLE_IMAGE) + " " + Quote(description.string()) + " " +
                              Quote(image.string()) + " 2> " + Quote(errors.string());
  const int raw = std::system(command.c_str());
  // A normal exit gives 0 to 255; any other ending is moved out of that range by the 1000, so it
  // can't pass for an exit status a test expects.
  Made made{WIFEXITED(raw) ? WEXITSTATUS(raw) : 1000 + raw, ReadFileText(errors), fs::exists(image), ""};
  if (made.hasImage) made.image = ReadFileText(image);
  fs::remove_all(folder);
  return made;
}

TEST(ExampleImage, IsWhatItsDescriptionLists) {
  std::string described;
  std::string error;
  ASSERT_TRUE(ErasedImage(ReadFileText(QV_EXAMPLES "/clean_game.bytes"), described, error)) << error;
  const Made made = MakeImage(QV_EXAMPLES "/clean_game.bytes");
  EXPECT_EQ(made.status, 0);
  EXPECT_EQ(made.errors, "");
  EXPECT_EQ(made.image.size(), 0x800000u);
  // Compared inside EXPECT_TRUE, so that a mismatch prints the message and not two images of 8
  // MiB.
  EXPECT_TRUE(made.image == described) << "make_example_image does not make the image its description lists";
}

TEST(ExampleImage, AMalformedDescriptionMakesNoImage) {
  struct Case {
    const char* what;
    const char* description;
    const char* message;  // after "make_example_image: DESCRIPTION"
  };
  // Sizes and offsets are hex: size 10 is 16 bytes, so 00*8 at 8 just reaches the end and 00*9
  // runs one over. The comment between them counts as a line, hence ":4:".
  const Case cases[] = {
      {"bytes past the end", "size: 10\n8: 00*8\n# the next line runs one byte over\n8: 00*9\n",
       ":4: the bytes run past the image's end"},
      {"a byte that is no hex number", "size: 10\n0: 0G\n", ":2: '0G' is no hex byte (XX, or XX*N for N copies)"},
      {"a repeat without its count", "size: 10\n0: FF*\n", ":2: 'FF*' is no hex byte (XX, or XX*N for N copies)"},
      {"bytes before the size", "1000: EC B4 64 08\nsize: 800000\n", ":1: bytes before the size line"},
      {"a second size", "size: 10\nsize: 20\n", ":2: the size must be given once, in hex, from 1 to 2000000"},
      {"a size larger than any cartridge", "size: 2000001\n", ":1: the size must be given once, in hex, from 1 to 2000000"},
      {"no size at all", "# nothing but a comment\n", ": no size line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path description = UniqueTempPath("qv_example_image_description");
    // The unnamed stream is closed at the end of this statement, so the whole description is on
    // disk before the program reads it.
    std::ofstream(description, std::ios::binary) << c.description;
    const Made made = MakeImage(description);
    fs::remove(description);
    EXPECT_EQ(made.status, 1);
    EXPECT_EQ(made.errors, "make_example_image: " + description.string() + c.message + "\n");
    EXPECT_FALSE(made.hasImage);
  }
}

}  // namespace
