// desktop.json: read strictly, written in its exact form.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "log.hpp"
#include "platform/config.hpp"
#include "temp_dir.hpp"

namespace {

using namespace pos_app::platform::config;

// Binary mode writes the bytes unchanged, so newlines and the ill-formed byte in the cases reach
// the loader as written.
void write(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Reads the whole file byte for byte, so the saved form is compared exactly, including the absence
// of a trailing newline.
std::string read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Well-formed objects, even with unknown keys, must log nothing. A wrong type, null, a repeated
// key, trailing text, a second object, non-JSON, an empty file or a non-object must each fall back
// to false and log exactly one warning that names the error and the path.
TEST(DesktopConfig, LoadsStrictly) {
  struct Case {
    const char* name;
    std::string text;
    bool keyboard;
    bool warns;
  };
  const std::vector<Case> cases = {
      {"true and an unknown key", R"({"on_screen_keyboard": true, "theme": "dark"})", true, false},
      {"false", "{\n  \"on_screen_keyboard\": false\n}", false, false},
      {"empty object", "{}", false, false},
      {"white space around", " \n{\"on_screen_keyboard\":true}\n\t", true, false},
      {"a text instead of a boolean", R"({"on_screen_keyboard": "true"})", false, true},
      {"null", R"({"on_screen_keyboard": null})", false, true},
      {"the key twice", R"({"on_screen_keyboard": true, "on_screen_keyboard": true})", false, true},
      {"text after the object", R"({"on_screen_keyboard": true} x)", false, true},
      {"two objects", R"({"on_screen_keyboard": true}{})", false, true},
      {"not JSON", "on_screen_keyboard=true", false, true},
      {"empty file", "", false, true},
      {"an array", "[]", false, true},
  };
  for (const Case& c : cases) {
    // A fresh directory and capture per case keep one case's file or warning from counting in
    // another.
    TempDir dir;
    write(dir.path() / "desktop.json", c.text);
    pos_core::log::Capture capture;
    EXPECT_EQ(load_desktop_config(dir.path()).on_screen_keyboard, c.keyboard) << c.name;
    const auto lines = capture.lines();
    if (c.warns) {
      ASSERT_EQ(lines.size(), 1u) << c.name;
      EXPECT_NE(lines[0].find("WARN pos_app::platform::config: desktop config ignored error="), std::string::npos)
          << lines[0];
      EXPECT_NE(lines[0].find("path=" + (dir.path() / "desktop.json").string()), std::string::npos) << lines[0];
    } else {
      EXPECT_TRUE(lines.empty()) << c.name << ": " << (lines.empty() ? "" : lines[0]);
    }
  }
}

// Unlike malformed JSON, these failures give the default without any warning. The first call
// passes a directory that does not exist, so its desktop.json is missing. The second file is
// rejected because its bytes are not UTF-8. In the third, desktop.json is a directory.
TEST(DesktopConfig, UnreadableFileGivesTheDefaultSilently) {
  TempDir dir;
  pos_core::log::Capture capture;
  EXPECT_EQ(load_desktop_config(dir.path() / "missing"), DesktopConfig{});
  write(dir.path() / "desktop.json", "{\"on_screen_keyboard\": true, \"x\": \"\xff\"}");
  EXPECT_EQ(load_desktop_config(dir.path()), DesktopConfig{});  // not UTF-8
  TempDir other;
  std::filesystem::create_directory(other.path() / "desktop.json");
  EXPECT_EQ(load_desktop_config(other.path()), DesktopConfig{});  // not a file
  EXPECT_TRUE(capture.lines().empty());
}

// The save creates the missing directories a/b and writes two-space-indented JSON with no trailing
// newline. No desktop.json.tmp may remain beside it, and the second save replaces the first.
TEST(DesktopConfig, SavesTheExactFormIntoANewDirectory) {
  TempDir dir;
  const auto config_dir = dir.path() / "a" / "b";
  ASSERT_TRUE(save_desktop_config(DesktopConfig{true}, config_dir));
  EXPECT_EQ(read(config_dir / "desktop.json"), "{\n  \"on_screen_keyboard\": true\n}");
  EXPECT_FALSE(std::filesystem::exists(config_dir / "desktop.json.tmp"));
  EXPECT_TRUE(load_desktop_config(config_dir).on_screen_keyboard);

  ASSERT_TRUE(save_desktop_config(DesktopConfig{false}, config_dir));
  EXPECT_EQ(read(config_dir / "desktop.json"), "{\n  \"on_screen_keyboard\": false\n}");
  EXPECT_FALSE(load_desktop_config(config_dir).on_screen_keyboard);
}

// A regular file inside the directory path makes the save fail. The result converts to false and
// carries an I/O error with a non-empty text.
TEST(DesktopConfig, SaveFailureIsReturned) {
  TempDir dir;
  write(dir.path() / "file", "x");
  auto saved = save_desktop_config(DesktopConfig{true}, dir.path() / "file" / "config");
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().is_io());
  EXPECT_FALSE(saved.error().text().empty());
}

}  // namespace
