// Tetrabloom_CodeTest: the interactive console benchmark of the fractal generator.
#include <iostream>

#include "benchmark/console_dialogue.h"
#include "platform/clock.h"
#include "platform/text_encoding.h"

int main() {
  std::ios::sync_with_stdio(false);
  const tetrabloom::TextEncoding encoding = tetrabloom::EncodingOfUserLocale();
  return tetrabloom::RunConsoleDialogue(std::cin, std::cout, std::cerr, tetrabloom::TickCount,
                                        encoding);
}
