/*
 * Table-driven tests pin down how AppCommandFor turns a window message, its wParam and its lParam
 * into one AppCommand. They also check that SizeParam packs a width and a height that
 * SizeParamWidth and SizeParamHeight give back unchanged.
 */
#include "saver/window_proc.h"

#include <gtest/gtest.h>

#include <utility>

namespace tetrabloom {
namespace {

// A destroy, a left click and any key-down other than Return or Space quit, a lone modifier
// included. System key-downs, other mouse input and close go to kDefault. On WM_SYSCHAR the
// kAltHeldBit in lParam decides: with it, Return toggles fullscreen; without it, Return resets as
// a key-down does.
TEST(AppWindowProcCommands, KeysAndMouseAsTheProcedureTableSays) {
  struct Case {
    std::uint32_t message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
    AppCommand command;
  };
  const Case cases[] = {
      {kWmDestroy, 0, 0, AppCommand::kQuit},
      {kWmLButtonDown, 0, 0, AppCommand::kQuit},
      {kWmKeyDown, kVkReturn, 1, AppCommand::kReset},
      {kWmKeyDown, kVkSpace, 1, AppCommand::kFlipCamera},
      {kWmKeyDown, 'A', 1, AppCommand::kQuit},
      {kWmKeyDown, kVkShift, 1, AppCommand::kQuit},  // a modifier alone
      {kWmKeyDown, kVkEscape, 1, AppCommand::kQuit},
      {kWmSysChar, 0x0D, kAltHeldBit | 1, AppCommand::kToggleFullscreen},
      {kWmSysChar, 0x20, kAltHeldBit | 1, AppCommand::kFlipCamera},
      {kWmSysChar, 'x', kAltHeldBit | 1, AppCommand::kQuit},
      {kWmSysChar, 0x0D, 1, AppCommand::kReset},  // without Alt: as a key-down
      {kWmSysChar, 0x20, 1, AppCommand::kFlipCamera},
      {kWmSysChar, 'x', 1, AppCommand::kQuit},
      {kWmSysKeyDown, kVkMenu, kAltHeldBit, AppCommand::kDefault},  // Alt alone
      {kWmSysKeyDown, kVkF10, 0, AppCommand::kDefault},
      {kWmSysKeyDown, kVkF4, kAltHeldBit, AppCommand::kDefault},  // closes by default
      {kWmChar, 'a', 1, AppCommand::kDefault},
      {kWmMouseMove, 0, 0, AppCommand::kDefault},
      {kWmRButtonDown, 0, 0, AppCommand::kDefault},
      {kWmMButtonDown, 0, 0, AppCommand::kDefault},
      {kWmMouseWheel, 0, 0, AppCommand::kDefault},
      {kWmClose, 0, 0, AppCommand::kDefault},
      {kWmSize, 0, SizeParam(1200, 600), AppCommand::kResize},
      {kWmDpiChanged, DpiParam(144), 0, AppCommand::kDpiChange},
  };
  for (const Case& c : cases) {
    // The message and wParam are printed in hex so a failing row can be found in the table.
    EXPECT_EQ(AppCommandFor(c.message, c.wParam, c.lParam), c.command)
        << std::hex << c.message << " " << c.wParam;
  }
}

TEST(AppWindowProcCommands, SizeParamCarriesEverySizeAWindowCanHave) {
  // kMaxWindowSize beside a height of 7 checks that the largest width comes back without spilling
  // into the height.
  for (const auto& [width, height] : {std::pair{1, 1}, {1200, 600}, {kMaxWindowSize, 7}}) {
    EXPECT_EQ(SizeParamWidth(SizeParam(width, height)), width);
    EXPECT_EQ(SizeParamHeight(SizeParam(width, height)), height);
  }
}

}  // namespace
}  // namespace tetrabloom
