// Writes the manual page: the template with its OPTIONS and EXIT STATUS sections made from the
// program's own tables, so that the page lists what the program accepts and returns.
//   make_man_page TEMPLATE FILE
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <utility>

#include "saver/command_line.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_man_page TEMPLATE FILE\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::string page(std::istreambuf_iterator<char>(in), {});
  const std::pair<std::string, std::string> sections[] = {
      {"@OPTIONS@\n", tetrabloom::ManPageOptions()},
      {"@EXIT_STATUS@\n", tetrabloom::ManPageExitStatus()},
  };
  for (const auto& [marker, text] : sections) {
    const std::size_t at = page.find(marker);
    if (!in || at == std::string::npos) {
      std::cerr << "make_man_page: " << argv[1] << " has no " << marker;
      return 1;
    }
    page.replace(at, marker.size(), text);
  }
  std::ofstream out(argv[2], std::ios::binary);
  out << page;
  return out.good() ? 0 : 1;
}
