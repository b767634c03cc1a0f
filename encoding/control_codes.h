#pragma once
// The named control codes: the keywords that a bracket group's first word can be, and the bytes
// that the group becomes. The one list of them: the encoder matches groups against it, and the
// help and the README list it.

#include <array>
#include <cstdint>
#include <string_view>

struct Keyword {
  std::string_view word;    // as groups are matched: upper-case
  std::uint8_t first;       // the group's two bytes
  std::uint8_t second;
  bool withValue = false;   // then one byte more: the group's second word, in hex
};

inline constexpr auto kKeywords = std::to_array<Keyword>({
    {"END", 0xFF, 0x00},
    {"WAIT", 0xFF, 0x01},
    {"NEWWIN", 0xFF, 0x02},
    {"BREAK", 0xFF, 0x05},
    {"PAUSE", 0xFF, 0x11, true},
    {"SETPAUSE", 0xFF, 0x12},
    {"SIZE_WIDE", 0xFF, 0x1C},
    {"SIZE_TALL", 0xFF, 0x1D},
    {"SIZE_BIG", 0xFF, 0x1E},
    {"SIZE_NORMAL", 0xFF, 0x1F},
    {"CENTER_H", 0xFF, 0x24},
    {"CENTER_V", 0xFF, 0x25},
    {"CENTER_HV", 0xFF, 0x26},
    {"COLOR_OFF", 0xFF, 0x30},
    {"COLOR_ON", 0xFF, 0x32},
    {"SIMPLEWAIT", 0xFF, 0x40},
    {"MENU1", 0xFF, 0x41},
    {"MENU2", 0xFF, 0x42},
    {"MENU_END", 0xFF, 0x43},
    {"NAME1", 0xFF, 0x81},
    {"NAME2", 0xFF, 0x82},
    {"NAME3", 0xFF, 0x83},
    {"NAME4", 0xFF, 0x84},
    // The symbols.
    {"UP", 0xFE, 0xF0},
    {"RIGHT", 0xFE, 0xF1},
    {"DOWN", 0xFE, 0xF2},
    {"LEFT", 0xFE, 0xF3},
    {"L_BUTTON", 0xFE, 0xF4},
    {"R_BUTTON", 0xFE, 0xF5},
    {"A_BUTTON", 0xFE, 0xF6},
    {"B_BUTTON", 0xFE, 0xF7},
    {"HEART", 0xFE, 0xF8},
    {"NOTE", 0xFE, 0xF9},
    {"STAR", 0xFE, 0xFA},
    {"DOTS", 0xFE, 0xFB},
});
